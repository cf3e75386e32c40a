#pragma once

#include "VXCustomEffectViewController.h"

#include <memory>

class VXAbstractButton;

// A hand-made panel with a button that asks the canvas to show the effect's adjustable
// gradient control over the picture. The app state holds the one effect whose control the
// canvas shows (gradientEffectForShownOrientationControl) and announces each change; the
// canvas listens for those announcements. Every mode change hides the control and unpushes
// the button; the button is usable only in main editing and brush mode while the effect's
// filter is (or belongs to) the active layer.
class VXEffectWithOrientationViewController : public VXCustomEffectViewController {
public:
    using VXCustomEffectViewController::VXCustomEffectViewController;
    ~VXEffectWithOrientationViewController() override;

    // Outlet: a push-on/push-off button.
    std::weak_ptr<VXAbstractButton> showOrientationViewButton;

    bool isOrientationControlButtonEnabledForMode(unsigned mode) const;
    void viewDidLoad() override;
    // On the post-escape step of every transit.
    void validateOrientationControlOnTransit(const base::Notification& notification);

    // The button's handling for panels whose button stands for their own effect.
    void showOrientationViewButtonPressed(ui::Control& sender);
    void validateOrientationControlButtonOn(const base::Notification* notification);
    void validateOrientationControlButtonOff(const base::Notification* notification);
    void layerDidChangeSublayers(const base::Notification* notification);
    void validateOrientationControl(const base::Notification* notification);
    // Observes the app state's announcements for this effect, the active layer and the layer
    // stack holding the filter, then gives the button its first state.
    void configureOrientationObserving();

protected:
    unsigned currentMode() const;
};
