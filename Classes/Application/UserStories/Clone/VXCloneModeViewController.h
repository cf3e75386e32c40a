#pragma once

#include "Application/UserStories/OptionBar/VXCloneModeProtocol.h"
#include "Common/VXViewController.h"

#include "Controls/Control.h"
#include "NotificationCenter.h"

#include <cmath>
#include <memory>
#include <string>

class VXAbstractButton;
class VXAppStateProtocol;
class VXCloneAndStampSettings;
class VXFineTuneTextField;
class VXSingleSliderPopoverController;

// The clone and stamp tool's option bar panel: the brush diameter, opacity and softness on
// value buttons that open one-slider popovers, each with a fine-tune field beside it; the
// brush picture that opens the brush settings popover; hand (move the picture) and brush
// (stamp) buttons; Cancel and Apply. It keeps no values of its own: it writes and mirrors
// the app state's clone and stamp settings. On Apply the canvas turns the strokes into a
// new layer and gives back the hold the panel takes on the mode change.
class VXCloneModeViewController : public VXViewController, public virtual VXCloneModeProtocol {
public:
    VXCloneModeViewController();
    ~VXCloneModeViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }
    void loadView() override;
    void viewDidLoad() override;

    // Outlets.
    std::weak_ptr<VXAbstractButton> diameterButton;
    std::weak_ptr<VXAbstractButton> opacityButton;
    std::weak_ptr<VXAbstractButton> softnessButton;
    std::weak_ptr<VXFineTuneTextField> sizeFineTuneTextField;
    std::weak_ptr<VXFineTuneTextField> opacityFineTuneTextField;
    std::weak_ptr<VXFineTuneTextField> softnessFineTuneTextField;
    std::weak_ptr<VXAbstractButton> btnBrushSettings;
    std::weak_ptr<VXAbstractButton> handButton;
    std::weak_ptr<VXAbstractButton> eraseButton;
    std::weak_ptr<VXAbstractButton> applyButton;
    std::weak_ptr<VXAbstractButton> cancelButton;

    // Open while their popover shows.
    std::shared_ptr<VXSingleSliderPopoverController> sizeSliderPopoverController;
    std::shared_ptr<VXSingleSliderPopoverController> opacitySliderPopoverController;
    std::shared_ptr<VXSingleSliderPopoverController> softnessSliderPopoverController;
    // The brush settings popover opened last (kept by its controller while it shows).
    std::weak_ptr<base::Object> lastBrushControlPopover;

    // Actions.
    void btnDiametrPressed(ui::Control& sender);
    void btnOpacityPressed(ui::Control& sender);
    void btnSoftnessPressed(ui::Control& sender);
    void showBrushControl(ui::Control& sender);
    void onHandMode(ui::Control& sender);
    void onEraseMode(ui::Control& sender);
    void onApply(ui::Control& sender);
    void cancelButtonClick(ui::Control& sender);

    void appTransitChangeCheck(const base::Notification& notification);
    void updateDiameter();
    void updateOpacity();
    void updateSoftness();
    void updateModeButtons();
    void updateBrushPicture();

    // "100" for a radius of 50, "25" for 12.4; "38%" for 37.5.
    static std::string diameterTitle(double radius);
    static std::string percentTitle(double value);
    // The whole numbers the bar's buttons and the popovers show: the diameter of a radius,
    // and a percentage (halves away from zero).
    static double shownDiameter(double radius) { return std::round(2 * radius); }
    static double shownPercent(double value) { return std::round(value); }

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    std::shared_ptr<VXCloneAndStampSettings> settings() const;
    // Shows a value's slider popover from the sender. After every change the popover's value
    // is set back from the settings (by follow, which also titles the bar's button), so the
    // popover and the bar show the one stored value with the one rounding.
    void presentSlider(ui::Control& sender, double min, double max, double def, double initial,
                       std::function<void(double)> change,
                       std::shared_ptr<VXSingleSliderPopoverController> VXCloneModeViewController::*slot,
                       void (VXCloneModeViewController::*follow)());
    void fineTuneChanged(const std::weak_ptr<VXFineTuneTextField>& field, void (VXCloneAndStampSettings::*set)(double),
                         double (VXCloneAndStampSettings::*get)() const, double change);
    void setFineTuneCursorsEnabled(bool enabled);
    ui::CursorPtr adjustingBrushCursor() const;
};
