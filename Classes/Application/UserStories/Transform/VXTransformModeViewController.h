#pragma once

#include "Application/UserStories/OptionBar/VXTransformModeProtocol.h"
#include "Common/VXViewController.h"
#include "Controls/TextField.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXAppStateProtocol;
class VXFineTuneTextField;
class VXSingleSliderPopoverController;
class VXTransformSettings;
namespace base {
class Notification;
}
namespace ui {
class Control;
}

// The transform tool's option bar panel: the transformed layer's width and height in pixels
// and its angle in degrees, the aspect lock, a fine-tune control for the angle, Reset, Cancel
// and Apply. The panel never transforms the layer: each value typed goes to the canvas as
// VXTransformVCDidChangeParam, and the panel shows the transform settings whenever the canvas
// has written them. Apply keeps what was done in the tool as one history step,
// "Transform: Apply"; Cancel undoes it.
class VXTransformModeViewController : public VXViewController,
                                      public virtual VXTransformModeProtocol,
                                      public ui::TextFieldDelegate {
public:
    static constexpr double kMaximumSide = 99999;
    static constexpr double kMaximumAngle = 179.99999;

    VXTransformModeViewController();
    ~VXTransformModeViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override
    {
        VXViewController::setMainModel(mainModel);
    }
    void viewDidLoad() override;

    // --- Outlets
    std::weak_ptr<ui::TextField> textFieldWidth;
    std::weak_ptr<ui::TextField> textFieldHeight;
    std::weak_ptr<ui::TextField> textFieldAngle;
    std::weak_ptr<VXAbstractButton> lockButton;
    std::weak_ptr<VXAbstractButton> doneButton;
    std::weak_ptr<VXAbstractButton> cancelButton;
    std::weak_ptr<VXFineTuneTextField> angleFineTuneTextField;
    std::shared_ptr<VXSingleSliderPopoverController> angleSliderPopoverController() const { return m_angleSlider; }

    // --- Actions
    void widthChanged(ui::Control& sender);
    void heightChanged(ui::Control& sender);
    void showAngleSlider(ui::Control& sender);
    // The angle field's action (Return, or leaving it changed): a typed angle turns the
    // layer as a drag does; Return on the angle as shown opens the angle slider.
    void angleChanged(ui::Control& sender);
    void onLockButtonClick(ui::Control& sender);
    void btnResetPressed(ui::Control& sender);
    void doneButtonClick(ui::Control& sender);
    void cancelButtonClick(ui::Control& sender);

    // Shows the settings' size (whole pixels) and angle (whole degrees, "°").
    void updateTransformInfo();
    // The size fields' bounds: locked, the side that is longer may not go below the
    // ratio's whole multiple and the shorter one not beyond what keeps the longer at most
    // kMaximumSide; unlocked, any size from 1 to kMaximumSide.
    void adjustTextFieldsMaxValues();
    // Degrees, clamped into ±kMaximumAngle, posted to the canvas.
    void updateAngleWithValue(double degrees);
    // Parses the field's text, clamps it into the field's bounds and shows the result;
    // false when it had to be corrected.
    bool validateField(ui::TextField& field);
    void appTransitChangeCheck(const base::Notification& notification);
    void closeWithApply(bool apply);

    // Text the formatter refuses stays in the field; validateField corrects it.
    bool controlDidFailToFormatString(ui::TextField&, const std::string&, const std::string&) override { return true; }

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    std::shared_ptr<VXTransformSettings> settings() const;
    void registerObservers();
    void post(const base::Value& info);

    std::shared_ptr<VXSingleSliderPopoverController> m_angleSlider;
};
