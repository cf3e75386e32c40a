#include "VXParamViewControllersFactory.h"

#include "VXContinuousParamViewController.h"
#include "VXDiscreteParamViewController.h"

#include <map>

namespace {

std::map<std::string, VXParamViewControllersFactory::Maker>& registry()
{
    static std::map<std::string, VXParamViewControllersFactory::Maker> classes {
        { "VXContinuousParamViewController",
          [](const std::shared_ptr<VXEffectParameterProtocol>& p) {
              return std::make_shared<VXContinuousParamViewController>(p);
          } },
        { "VXDiscreteParamViewController",
          [](const std::shared_ptr<VXEffectParameterProtocol>& p) {
              return std::make_shared<VXDiscreteParamViewController>(p);
          } },
    };
    return classes;
}

} // namespace

void VXParamViewControllersFactory::registerControllerClass(const std::string& className, Maker maker)
{
    registry()[className] = std::move(maker);
}

bool VXParamViewControllersFactory::isControllerClassRegistered(const std::string& className)
{
    return registry().count(className) != 0;
}

VXParamViewControllerPtr VXParamViewControllersFactory::controllerForParameter(
    const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!parameter)
        return nullptr;
    const std::string& named = parameter->viewControllerType();
    if (!named.empty()) {
        auto found = registry().find(named);
        if (found != registry().end() && found->second)
            if (auto controller = found->second(parameter))
                return controller;
    }
    if (!parameter->discreteValues().empty())
        if (auto controller = std::make_shared<VXDiscreteParamViewController>(parameter))
            return controller;
    return std::make_shared<VXContinuousParamViewController>(parameter);
}
