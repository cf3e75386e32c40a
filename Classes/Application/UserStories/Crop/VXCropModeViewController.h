#pragma once

#include "Application/UserStories/OptionBar/VXCropModeProtocol.h"
#include "Common/VXViewController.h"
#include "Controls/TextField.h"
#include "NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXAbstractButton;
class VXCropCustomRatioWindow;
class VXFineTuneTextField;
class VXQSuperMenu;
namespace ui {
class MenuItem;
}
class VXAppStateProtocol;
class VXCropModeSettings;
class VXNCropDescription;
class VXSingleSliderPopoverController;


// Posted (object: the crop settings) after the panel changed the crop's size or angle or
// reset it, so the canvas takes the settings' crop into its frame. userInfo {"param":
// "width"} or {"param": "height"} after a size field, none otherwise.
extern const std::string VXCropDescParamDidChangeNotification;

// The crop tool's option bar panel: crop width and height, straightening angle, aspect
// lock, guides, Reset, Cancel and Apply. It edits the crop settings' description, which
// the canvas shares; nothing reaches the image before Apply. At the change check it hands
// the description to the processor (apply with changes; the canvas then releases the
// transit once the cropped image is shown) or puts back the description it found when it
// was shown.
class VXCropModeViewController : public VXViewController,
                                 public virtual VXCropModeProtocol,
                                 public ui::TextFieldDelegate {
public:
    static constexpr double kMinimumCropSide = 50;
    static constexpr double kMaximumAngle = 45;

    VXCropModeViewController();
    ~VXCropModeViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override
    {
        VXViewController::setMainModel(mainModel);
    }
    void viewDidAppear() override;
    void viewDidDisappear() override;

    // --- Outlets (made by the panel's interface)
    std::weak_ptr<ui::TextField> widthTextField;
    std::weak_ptr<ui::TextField> heightTextField;
    std::weak_ptr<ui::TextField> angleTextField;
    std::weak_ptr<VXFineTuneTextField> angleFineTuneTextField;
    std::weak_ptr<VXAbstractButton> btnRatio;
    std::weak_ptr<VXAbstractButton> ruleOfThirdsButton;
    std::weak_ptr<VXAbstractButton> goldenRationButton;
    std::weak_ptr<VXAbstractButton> lockButton;
    std::weak_ptr<VXAbstractButton> applyButton;

    // The angle popover while it is open.
    std::shared_ptr<VXSingleSliderPopoverController> angleSliderPopoverController() const { return m_angleSliderPopoverController; }

    // --- Actions
    void widthChanged(ui::Control& sender);
    void heightChanged(ui::Control& sender);
    // The angle field's action (Return, or leaving it changed): a typed angle turns the crop;
    // Return on the angle as shown opens the angle slider popover under the field.
    void showAngleSlider(ui::Control& sender);
    void toggleLockButton(ui::Control& sender);
    void toggleGuides(ui::Control& sender);
    void btnResetPressed(ui::Control& sender);
    void applyButtonClick(ui::Control& sender);
    void cancelButtonClick(ui::Control& sender);

    // The angle's drag control reports a signed change; each step turns by half a degree.
    void angleFineTuneDidChange(double change);
    // Clamps to ±45°, shows it and installs a turned copy of the crop in the settings.
    void updateAngleWithValue(double degrees);

    // --- Size field editing
    // Return ends the field's editing (its action runs) and leaves the field; Tab goes on
    // to the next field as usual.
    bool controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor& editor,
                                            const std::string& command) override;
    // Typed text is always taken; the field's action checks and clamps it.
    bool controlDidFailToFormatString(ui::TextField&, const std::string&, const std::string&) override { return true; }

    // The touch bar's Apply and Reset: what the panel's Apply and Reset do.
    void touchBarApplyPressed(const base::Notification& notification);
    void touchBarResetPressed(const base::Notification& notification);

    // --- Refresh from the settings' description
    void update();
    void updateWithDescription(const std::shared_ptr<VXNCropDescription>& description);

    // --- Transit
    void appTransitChangeCheck(const base::Notification& notification);
    void closeWithApply(bool apply);

    // --- Ratios (VXCropModeViewController+Ratio.cpp)
    // Menu tags: 1 to 20 the built-in ratios, 22 "Enter Custom...", 23 to 27 the custom ones.
    static constexpr unsigned kEnterCustomType = 22;
    static constexpr unsigned kCustomRatioFirstType = 23;
    static constexpr unsigned kCustomRatioLastType = 27;
    static constexpr size_t kMaximumCustomRatios = 5;
    // The zero size (with a log line for 0, 21 and 22) for a type without a ratio.
    gfx::Size aspectRatioForButtonType(unsigned type);
    // "Custom" unless a built-in or stored custom ratio equals it.
    std::string ratioButtonTitleForAspectRatio(gfx::Size ratio);
    void configureRatioButtonWithRatio(gfx::Size ratio);
    static bool isFacebookAspectRatio(gfx::Size ratio);
    // "%@:%@" of the sides as the custom ratio fields write them ("4.5:3").
    static std::string customRatioTitle(gfx::Size ratio);
    // A stored entry ("{4.5, 3}"); the zero size when it cannot be read.
    static gfx::Size customRatioFromString(const std::string& text);
    void btnRatioPressed(ui::Control& sender);
    void cropRatioMenuItemSelected(ui::MenuItem& item);
    void enterCustomAspectRatioPressed();
    // What the custom ratio window's OK hands over: stored when new, applied unlocked.
    void customRatioEntered(gfx::Size ratio);
    void applyAspectRatio(gfx::Size ratio);
    std::shared_ptr<VXQSuperMenu> cropRatioMenu();
    void updateCropRatioMenu();
    void validateMenuSelection();
    std::shared_ptr<VXCropCustomRatioWindow> cropRatioWindow() const { return m_cropRatioWindow; }
    // Newest first, at most five; read from the container's file on first use.
    const std::vector<std::string>& customRatios();
    void setCustomRatios(const std::vector<std::string>& list);
    static std::string customRatiosPlistPath();

    // Radians to degrees in (-180, 180] (180 and -180 stay as they are); degrees to radians.
    static double degreesValueFromRadialValue(double radians);
    static double radiansFromDegree(double degrees);
    // "%.02f°"
    static std::string angleText(double degrees);

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    std::shared_ptr<VXCropModeSettings> settings() const;
    void sizeFieldChanged(ui::TextField& field, bool width);
    void presentAngleSlider();
    void setGuidesButtons(unsigned guidesType);
    void registerObservers();
    void postParamDidChange(const std::string& param);

    static std::vector<std::string> readCustomRatios();

    std::shared_ptr<VXSingleSliderPopoverController> m_angleSliderPopoverController;
    std::shared_ptr<VXQSuperMenu> m_cropRatioMenu;
    std::shared_ptr<VXCropCustomRatioWindow> m_cropRatioWindow;
    std::optional<std::vector<std::string>> m_customRatios;
};
