#pragma once

#include "VXEffectWithOrientationViewController.h"

// The graduated filter panel: the generic outline of the effect's parameters with a row
// below it holding the button that puts the effect's adjustable gradient control on the
// canvas. Pressing the button on a second graduated filter moves the control there (the
// first panel's button unpushes on the app state's announcement).
class VXAdjustableGradientEffectViewController : public VXEffectWithOrientationViewController {
public:
    // The height of the button row under the outline.
    static constexpr double kButtonRowHeight = 42;

    VXAdjustableGradientEffectViewController();

    void viewDidLoad() override;
    // The generic panel's size with the button row added.
    ui::Size preferredContentSize() override;
    // The outline keeps the generic panel's height; the button row lies under it.
    void configureOutlineView() override;

    // Set by the interface: the row holding the button.
    std::weak_ptr<ui::View> buttonRow;
};
