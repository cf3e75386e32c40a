#pragma once

#include "Application/UserStories/OptionBar/VXDenoiseModeProtocol.h"
#include "Common/VXViewController.h"
#include "Value.h"
#include "VXQSuperMenuItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;
class VXAppStateProtocol;
class VXQSuperMenu;
class VXSSliderView;
namespace base {
class Notification;
}
namespace ui {
class Control;
class MenuItem;
}

// Posted by the panel (object: the app state) when another strength preset was chosen;
// userInfo "index": its position in the panel's list.
extern const std::string kVXDenoisePresetChangedNotification;

// One strength of the denoise tool, read from a row of BundleDenoisePresetInfo.plist.
class VXDenoisePreset : public base::Object {
public:
    // initWithInfo:; integers read as their integer value, a missing key as 0.
    explicit VXDenoisePreset(const base::Value& info);

    std::string name;
    std::string identifier;
    int64_t iSOMinValue = 0, iSOMaxValue = 0;
    int64_t iSOAppleMinValue = 0, iSOAppleMaxValue = 0;
    int64_t discreteValue = 0;
    base::Value effectsInfo; // handed to the strength parameter as its optional data
};

// A row of the strength menu.
class VXDenoiseStrengthMenuItem : public VXQSuperMenuItem {
public:
    using VXQSuperMenuItem::VXQSuperMenuItem;
};

// The denoise tool's option bar panel: the strength preset menu, the amount slider and
// Apply. On Apply the working copy is rendered at full size and the result is added to the
// document as a new image layer, "Denoise Layer", above the active layer, in one history
// step "Denoise: Apply"; Cancel (the button or Escape) leaves the document as it was.
class VXDenoiseModeViewController : public VXViewController, public virtual VXDenoiseModeProtocol {
public:
    VXDenoiseModeViewController();
    ~VXDenoiseModeViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override
    {
        VXViewController::setMainModel(mainModel);
    }
    void loadView() override;
    void viewDidLoad() override;

    // The presets of BundleDenoisePresetInfo.plist in the application's resources, in file
    // order; empty when the file is missing or unreadable.
    static std::vector<std::shared_ptr<VXDenoisePreset>> allStrengthPresets();
    static std::vector<std::shared_ptr<VXDenoisePreset>> strengthPresetsFromFile(const std::string& path);

    // --- Outlets
    std::weak_ptr<VXAbstractButton> btnDone;
    std::weak_ptr<VXAbstractButton> btnCancel; // Cancel, also Escape
    std::weak_ptr<VXAbstractButton> btnStrenthPresets;
    std::weak_ptr<VXSSliderView> sliderView;

    // The panel's list, loaded once.
    const std::vector<std::shared_ptr<VXDenoisePreset>>& strengthPresets();
    void setStrengthPresets(std::vector<std::shared_ptr<VXDenoisePreset>> presets);
    std::shared_ptr<VXDenoisePreset> selectedStrengthPreset() const { return m_selected; }
    bool tuned() const { return m_tuned; }

    // The first preset whose ISO range (the Apple one for Apple cameras) holds the photo's
    // ISO speed, both ends included, a range with equal ends never matching; else the first.
    std::shared_ptr<VXDenoisePreset> strengthPresetForCurrentISO();
    void applyStrengthPreset(const std::shared_ptr<VXDenoisePreset>& preset);
    // The amount slider's change: v of 100 becomes the denoise layer's amount.
    void sliderDidChangeValue(double value);

    // --- Actions
    void btnStrengthPressed(ui::Control& sender);
    void denoiseTypeDidChange(ui::MenuItem& item);
    void btnDonePressed(ui::Control& sender);
    void cancelButtonClick(ui::Control& sender);
    // The strength menu while it is built (each press makes a new one).
    std::shared_ptr<VXQSuperMenu> strengthMenu() const { return m_menu; }

    void tune();
    void refresh();
    void appTransitChangeCheck(const base::Notification& notification);
    void closeWithApply(bool apply);

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    void registerObservers();
    void apply();

    std::vector<std::shared_ptr<VXDenoisePreset>> m_presets;
    bool m_presetsLoaded = false;
    std::shared_ptr<VXDenoisePreset> m_selected;
    bool m_tuned = false;
    std::shared_ptr<VXQSuperMenu> m_menu;
};
