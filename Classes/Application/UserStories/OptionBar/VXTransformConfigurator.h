#pragma once

#include "Application/UserStories/OptionBar/VXToolConfigurator.h"

// The entry set-up of transform mode: picks the texture layer to transform into the
// transform settings and asks the engine for its preview, background and mask images.
// When all three have arrived it starts the document history's temporary mode (one step,
// "Transform: Apply", when the tool applies), gives the document and its processor the
// tool's own history, closes the sheet, releases its hold and posts
// kVXTransformModeConfigurationDidFinish with the transform settings as object.
class VXTransformConfigurator : public VXToolConfigurator {
public:
    using VXToolConfigurator::VXToolConfigurator;
    void configure(const std::shared_ptr<VXTransitHold>& hold);
};

extern const std::string kVXTransformModeConfigurationDidFinish;
