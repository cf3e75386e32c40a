#pragma once

#include "Object.h"

#include <memory>
#include <string>

class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetCreationWindow;

// Making a preset from a layer's filters: asks for the name with the name sheet (on the
// sender's window when the sender is a button, else on the main window) and, once a name
// is given, has the engine's preset service store the layer's filters under it; the layer
// then carries the new preset's identifier.
class VXPresetHelpers {
public:
    // Returns the sheet shown (null when there is no window to show it on).
    static std::shared_ptr<VXPresetCreationWindow> create(const base::ObjectPtr& sender,
                                                          const std::shared_ptr<VXImageLayerProtocol>& layer,
                                                          const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // The preset made from the layer under name; the new identifier, empty on failure.
    static std::string createPresetNamed(const std::string& name, const std::shared_ptr<VXImageLayerProtocol>& layer);
};
