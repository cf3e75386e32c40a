#pragma once

#include "VXParamViewController.h"

#include <functional>
#include <memory>
#include <string>

// Picks the control for a parameter: the class the parameter names (when that class is
// registered and makes a control), else a pop-up for a parameter with discrete values,
// else a slider.
class VXParamViewControllersFactory {
public:
    VXParamViewControllersFactory() = delete;

    static VXParamViewControllerPtr controllerForParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter);

    // The classes a parameter may name, by class name. The two general controls are there
    // from the start; hand-made controls add themselves. A maker may refuse (null).
    using Maker = std::function<VXParamViewControllerPtr(const std::shared_ptr<VXEffectParameterProtocol>&)>;
    static void registerControllerClass(const std::string& className, Maker maker);
    static bool isControllerClassRegistered(const std::string& className);
};
