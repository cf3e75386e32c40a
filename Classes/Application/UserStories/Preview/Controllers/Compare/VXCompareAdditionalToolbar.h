#pragma once

#include "Common/VXViewController.h"

#include "Controls/Control.h"

#include <memory>

class VXButton;

// Told which way the before/after compare is split; each call carries the pressed state
// of the button that asks for it.
class VXCompareAdditionalToolbarDelegate {
public:
    virtual ~VXCompareAdditionalToolbarDelegate() = default;
    virtual void curtainModeDidClick(bool pushed) = 0;
    virtual void verticalModeDidClick(bool pushed) = 0;
};

// The compare's two-button toolbar: a curtain (one picture, the before side uncovered up
// to the split line) or a vertical split (before and after side by side). The buttons act
// as a pair of radio buttons: the active mode's button is pressed and disabled, the other
// released and enabled.
class VXCompareAdditionalToolbar : public VXViewController {
public:
    static constexpr double kWidth = 232;
    static constexpr double kHeight = 36;

    VXCompareAdditionalToolbar();

    void loadView() override;
    void viewWillAppear() override;

    // Tells the delegate the mode the buttons show (the curtain when neither is pressed).
    void update();
    void showCurtainSender(ui::Control& sender);
    void showVerticalModeSender(ui::Control& sender);

    std::weak_ptr<VXButton> curtainButton;
    std::weak_ptr<VXButton> verticalModeButton;
    std::weak_ptr<VXCompareAdditionalToolbarDelegate> delegate;
};
