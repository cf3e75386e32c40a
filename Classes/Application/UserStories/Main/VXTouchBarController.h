#pragma once

#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"
#include "Modal/TouchBar.h"
#include "Object.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXAppStateProtocol;
class VXMainModelProtocol;

namespace base {
class Notification;
}

// Posted by the touch bar on the document's app state (userInfo "flag": integer 0 or 1, or
// "index" for a denoise preset); the top bar and the tool panels act on them.
extern const std::string kVXTouchBarDenoisePresetSelectedNotification;
extern const std::string kVXTouchBarDenoiseApplyNotification;
extern const std::string kVXTouchBarTransformApplyNotification;
extern const std::string kVXTouchBarTransformResetNotification;
extern const std::string kVXTouchBarCropApplyNotification;
extern const std::string kVXTouchBarCropResetNotification;
extern const std::string kVXTouchBarCloneApplyNotification;
extern const std::string kVXTouchBarEraseApplyNotification;
extern const std::string kVXTouchBarEraseEraseNotification;
// Posted by the denoise panel when its strength preset changes (userInfo "index").

// Fills the keyboard touch bar of a document window with the items of the document's
// current mode: the quick before-view, the panel toggles, the tool picker and the add-filter
// button in main editing; the brush size, sub-mode, reset, erase and apply controls or the
// denoise strengths in the tool modes. It writes the tool settings, starts transits and asks
// for the filter picker; everything else is a touch-bar notification the panel concerned
// follows. No desktop here has a touch bar: the bar is the UI layer's model, which the main
// view keeps for its window. Main thread only.
class VXTouchBarController : public base::Object, public ui::TouchBarDelegate {
public:
    static constexpr const char* kHandGroup = "com.Solvane.TouchBar.HandGroup";
    static constexpr const char* kQuickPreview = "com.Solvane.TouchBar.QuickPreview";
    static constexpr const char* kPanelsButtons = "com.Solvane.TouchBar.PanelsButtons";
    static constexpr const char* kModesSegmentedControl = "com.Solvane.TouchBar.ModesSegmentedControl";
    static constexpr const char* kAddFilter = "com.Solvane.TouchBar.AddFilter";
    static constexpr const char* kTransformGroup = "com.Solvane.TouchBar.TransformGroup";
    static constexpr const char* kTransformReset = "com.Solvane.TouchBar.TransformReset";
    static constexpr const char* kTransformApply = "com.Solvane.TouchBar.TransformApply";
    static constexpr const char* kCropformGroup = "com.Solvane.TouchBar.CropformGroup";
    static constexpr const char* kCropReset = "com.Solvane.TouchBar.CropReset";
    static constexpr const char* kCropApply = "com.Solvane.TouchBar.CropApply";
    static constexpr const char* kCloneApply = "com.Solvane.TouchBar.CloneApply";
    static constexpr const char* kEraseApply = "com.Solvane.TouchBar.EraseApply";
    static constexpr const char* kDenoiseApply = "com.Solvane.TouchBar.DenoiseApply";
    static constexpr const char* kDenoiseGroup = "com.Solvane.TouchBar.DenoiseGroup";
    static constexpr const char* kSizeLabel = "com.Solvane.TouchBar.SizeLabel";
    static constexpr const char* kCloneSlider = "com.Solvane.TouchBar.CloneSlider";
    static constexpr const char* kCloneModeButtons = "com.Solvane.TouchBar.CloneModeButtons";
    static constexpr const char* kEraseSlider = "com.Solvane.TouchBar.EraseSlider";
    static constexpr const char* kEraseModeButtons = "com.Solvane.TouchBar.EraseModeButtons";
    static constexpr const char* kEraseErase = "com.Solvane.TouchBar.EraseErase";
    static constexpr const char* kDenoiseScrubber = "com.Solvane.TouchBar.DenoiseScrubber";
    static constexpr const char* kDenoiseScrubberCell = "com.Solvane.TouchBar.DenoiseScrubberCell";

    // initWithMainModel:
    static std::shared_ptr<VXTouchBarController> create(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXTouchBarController() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }

    // A new bar for the current mode, the controller as its delegate.
    ui::TouchBarPtr makeTouchBar();
    ui::TouchBarItemPtr touchBarMakeItemForIdentifier(ui::TouchBar& bar, const std::string& identifier) override;

    // The names of the denoise strength presets, asked once (the denoise tool's bundled list).
    static void setDenoisePresetsProvider(std::function<std::vector<std::string>()> provider);

    // --- Kept controls
    std::shared_ptr<ui::ButtonTouchBarItem> quickPreviewButton();
    std::shared_ptr<ui::ButtonTouchBarItem> presetsButton();
    std::shared_ptr<ui::ButtonTouchBarItem> adjustersButton();
    std::shared_ptr<ui::ButtonTouchBarItem> addFilterButton();
    std::shared_ptr<ui::ButtonTouchBarItem> cloneDrawButton();
    std::shared_ptr<ui::ButtonTouchBarItem> cloneHandButton();
    std::shared_ptr<ui::ButtonTouchBarItem> eraseModeDrawButton();
    std::shared_ptr<ui::ButtonTouchBarItem> eraseModeEraseButton();
    std::shared_ptr<ui::SliderTouchBarItem> cloneSlider() const { return m_cloneSlider; }
    std::shared_ptr<ui::SliderTouchBarItem> eraseSlider() const { return m_eraseSlider; }
    std::shared_ptr<ui::ScrubberTouchBarItem> denoiseScrubber();
    const std::vector<std::string>& denoisePresets();

    // --- Actions
    void quickComparePressed(ui::ButtonTouchBarItem& sender);
    void presetsButtonPressed(ui::ButtonTouchBarItem& sender);
    void adjustersButtonPressed(ui::ButtonTouchBarItem& sender);
    void addFilterPressed();
    void changeModePressed(ui::SegmentedControlTouchBarItem& sender, size_t segment);
    void cloneDrawPressed();
    void cloneHandPressed();
    void cloneSliderDidChangeValue(ui::SliderTouchBarItem& sender);
    void eraseModeDrawPressed();
    void eraseModeErasePressed();
    void eraseSliderDidChangeValue(ui::SliderTouchBarItem& sender);
    void post(const std::string& name, const base::Value& userInfo);

    // --- Validation
    void validateQuickPreviewButton();
    void validatePanelsSegmentedControl();
    void validateAddFilterButton(const base::Notification& notification);
    void validateCloneModeButtons();
    void validateEraseModeButtons();
    void validateCloneSlider();
    void validateEraseSlider();
    void validateDenoiseScrubber(const base::Notification& notification);

private:
    VXTouchBarController() = default;
    void registerObservers();
    std::shared_ptr<VXAppStateProtocol> appState() const;
    std::shared_ptr<VXTouchBarController> self();
    std::shared_ptr<ui::ButtonTouchBarItem> makeButton(std::shared_ptr<ui::ButtonTouchBarItem>& slot,
                                                       const std::string& identifier, const std::string& image,
                                                       const std::string& title, ui::TouchBarButtonType type,
                                                       double width, void (VXTouchBarController::*action)());
    std::shared_ptr<ui::ButtonTouchBarItem> applyButtonWithSelector(const std::string& identifier,
                                                                    const std::string& notification);
    std::shared_ptr<ui::ButtonTouchBarItem> resetButton(const std::string& identifier, const std::string& notification);
    ui::TouchBarItemPtr groupItem(const std::string& identifier, const std::vector<std::string>& items);
    ui::TouchBarItemPtr pairItem(const std::string& identifier, const std::vector<ui::TouchBarItemPtr>& buttons);
    ui::TouchBarItemPtr modesSegmentedControl();
    ui::TouchBarItemPtr sizeLabel();

    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    std::shared_ptr<ui::ButtonTouchBarItem> m_quickPreviewButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_presetsButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_adjustersButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_addFilterButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_cloneDrawButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_cloneHandButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_eraseModeDrawButton;
    std::shared_ptr<ui::ButtonTouchBarItem> m_eraseModeEraseButton;
    std::shared_ptr<ui::SliderTouchBarItem> m_cloneSlider;
    std::shared_ptr<ui::SliderTouchBarItem> m_eraseSlider;
    std::shared_ptr<ui::ScrubberTouchBarItem> m_denoiseScrubber;
    std::vector<std::string> m_denoisePresets;
    bool m_denoisePresetsFetched = false;
};
