#pragma once

#include "Application/UserStories/OptionBar/VXToolConfigurator.h"

// The entry set-up of denoise mode: asks the document's processor for a rasterized copy;
// when it arrives the copy becomes the app state's working processor with the tool's own
// history ("Denoise mode entered"), the canvas zooms to 200 %, the sheet closes and the
// hold is released.
class VXDenoiseConfigurator : public VXToolConfigurator {
public:
    using VXToolConfigurator::VXToolConfigurator;
    void configure(const std::shared_ptr<VXTransitHold>& hold);
};
