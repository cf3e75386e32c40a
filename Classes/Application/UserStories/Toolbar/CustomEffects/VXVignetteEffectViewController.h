#pragma once

#include "VXCustomEffectViewController.h"
#include "VXToggleButton.h"

#include <memory>

class VXContainer;

// The vignette panel: the vignette's controls in fixed places (style, amount, size,
// roundness, feather, inner light, crop mode) and a place-centre button. Pressed, it puts
// the document into the vignette-centre mode; the canvas then takes one click on the
// picture and hands it to the app state's vignette settings (setOffset, in the -100...100
// units of the "Offset X" and "Offset Y" parameters, y up), which announces it for the
// effect. The panel writes the centre as one history step and returns to the mode it came
// from. A second press, a change of the layer stack or any other mode change ends the mode
// without a centre; on every way out the button unpushes.
class VXVignetteEffectViewController : public VXCustomEffectViewController {
public:
    static constexpr const char* kCenterAdjustedActionName = "Vignette: Center adjusted";

    VXVignetteEffectViewController();
    ~VXVignetteEffectViewController() override;

    // Outlets.
    std::weak_ptr<VXContainer> styleContainer;
    std::weak_ptr<VXContainer> amountContainer;
    std::weak_ptr<VXContainer> sizeContainer;
    std::weak_ptr<VXContainer> roundnessContainer;
    std::weak_ptr<VXContainer> featherContainer;
    std::weak_ptr<VXContainer> brightnessContainer;
    std::weak_ptr<VXContainer> cropModeContainer;
    std::weak_ptr<VXToggleButton> operationButton;

    void viewDidLoad() override;
    void configureView();

    // The place-centre button's action.
    void onOperation(ui::Control& sender);
    // Back to brush mode when the centre mode was entered from it, else to main editing.
    void closeOperation();

    // Notification handlers.
    void appTransitStart(const base::Notification& notification);
    void willChangeActiveVingette(const base::Notification& notification);
    void validateOffset(const base::Notification& notification);

    ui::Size preferredContentSize() override { return { 1, 224 }; }
};
