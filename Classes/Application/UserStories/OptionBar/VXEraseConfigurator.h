#pragma once

#include "Application/UserStories/OptionBar/VXToolConfigurator.h"

// The entry set-up of erase mode: asks the document's processor for a rasterized copy;
// when it arrives the copy becomes the app state's working processor with the tool's own
// history ("Erase mode entered") and a new erase layer, the sheet closes and the hold is
// released.
class VXEraseConfigurator : public VXToolConfigurator {
public:
    using VXToolConfigurator::VXToolConfigurator;
    // Starts the set-up; the returned configurator lives until the engine has answered.
    static std::shared_ptr<VXEraseConfigurator> configureWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel,
                                                                       const std::shared_ptr<VXTransitHold>& hold);
};
