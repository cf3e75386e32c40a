#pragma once

#include "Service/Services/VXAppStateProtocol.h"

#include <functional>
#include <memory>
#include <string>

class VXActionMonitor;

// The per-document app state: current mode and the transit between modes, panel
// visibility, the canvas requests of the top bar, menus and keys, the clipping display and
// the user level. Everything it changes is announced with itself as the notification's
// object (VXAppStateNotifications.h). Main thread only.
//
// A transit runs: the start, then six steps (change check, pre-escape, post-escape,
// pre-enter, post-enter, end), each announced, each run once no hold is open. While it runs
// the current mode is kVXModeTransit and further starts are ignored. A release with no hold
// open is logged and ignored, so the count never drops below zero.
class VXAppStateService : public VXAppStateProtocol {
public:
    // The answer to "You have unapplied changes. Do you want to apply them?": the first
    // button applies, the second does not, anything else (the alert closed otherwise) keeps
    // the earlier decision.
    enum class ChangeCheckAnswer { Apply, DontApply, Dismissed };
    using ChangeCheckReply = std::function<void(ChangeCheckAnswer)>;
    // Shows the question and calls the reply once, at once or later on the main thread; the
    // transit waits at the change check until then.
    using ChangeCheckAlert = std::function<void(VXAppStateService& appState, ChangeCheckReply reply)>;

    VXAppStateService();
    ~VXAppStateService() override;

    // Replaces the change-check question (tests); an empty function restores the alert.
    void setChangeCheckAlert(ChangeCheckAlert alert);
    static ChangeCheckAlert defaultChangeCheckAlert();

    // --- Modes
    unsigned currentMode() const override { return m_currentMode; }
    void setCurrentMode(unsigned mode) override { m_currentMode = mode; }
    unsigned fromMode() const override { return m_fromMode; }
    unsigned toMode() const override { return m_toMode; }
    bool revertToDrawMode() const override { return m_revertToDrawMode; }
    bool isCurrentMode(const base::Value::Array& modes) const override;
    bool isFromMode(const base::Value::Array& modes) const override;
    bool isToMode(const base::Value::Array& modes) const override;
    static bool isMode(unsigned mode, const base::Value::Array& modes);
    bool isApplyingModeChanges() const override { return m_needApply; }

    // --- Transit
    void transitStart(unsigned mode) override;
    void transitRetain(const std::string& tag) override;
    void transitRelease(const std::string& tag) override;
    void transitCancel() override { m_needCancel = true; }
    void onSubbarApplyOrCancel(bool apply) override;
    bool needAlert() const override { return m_needAlert; }
    void setNeedAlert(bool needAlert) override;
    unsigned transitStep() const override { return m_transitStep; }
    std::int64_t transitCount() const override { return m_transitCount; }
    bool allNotificationSended() const { return m_allNotificationSended; }

    // --- Panels
    bool presetsVisible() const override { return m_presetsVisible; }
    void setPresetsVisible(bool visible) override { setPresetsVisible(visible, false); }
    void setPresetsVisible(bool visible, bool saveToDefaults) override;
    bool adjustersVisible() const override { return m_adjustersVisible; }
    void setAdjustersVisible(bool visible) override { setAdjustersVisible(visible, false); }
    void setAdjustersVisible(bool visible, bool saveToDefaults) override;
    bool histogramVisible() const override { return m_histogramVisible; }
    void setHistogramVisible(bool visible) override;
    bool layersVisible() const override { return m_layersVisible; }
    void setLayersVisible(bool visible) override;
    bool savedPresetsVisibility() const override { return m_savedPresetsVisibility; }
    bool savedAdjustersVisibility() const override { return m_savedAdjustersVisibility; }
    std::shared_ptr<VXAppStateHelper> panelsStateManager() const override { return m_panelsStateManager; }
    void setEffectControllerVisible(bool visible) override;
    void createNewPreset() override;
    void focusAreaWithConfiguration(const base::Value& configuration) override;
    void focusAreaDidChange(const base::Value& region) override;

    // --- Canvas and view requests
    void zoomWithType(int type) override;
    void zoomWithType(int type, bool animated) override;
    void compareWithType(int type, bool show) override;
    void undoManagerWithType(int) override { }
    void configureWithOriginalImage(const std::shared_ptr<VXImageProtocol>& image) override;
    bool fitToScreen() const override { return m_fitToScreen.get(); }
    void setFitToScreen(bool fit) override { m_fitToScreen.set(fit); }
    bool zoomInAvailable() const override { return m_zoomInAvailable.get(); }
    void setZoomInAvailable(bool available) override { m_zoomInAvailable.set(available); }
    bool zoomOutAvailable() const override { return m_zoomOutAvailable.get(); }
    void setZoomOutAvailable(bool available) override { m_zoomOutAvailable.set(available); }
    bool compareEnabled() const override { return m_compareEnabled; }
    bool quickCompareEnabled() const override { return m_quickCompareEnabled; }
    bool imageFullScreen() const override { return m_imageFullScreen; }
    void setImageFullScreen(bool fullScreen) override;
    bool animating() const override { return m_animating; }
    void setAnimating(bool animating) override;
    bool imageInfoAvailable() const override { return m_imageInfoAvailable; }
    void setImageInfoAvailable(bool available) override;
    bool shouldFitReconfiguredImageToScreen() const override { return m_shouldFitReconfiguredImageToScreen; }
    void setShouldFitReconfiguredImageToScreen(bool flag) override { m_shouldFitReconfiguredImageToScreen = flag; }
    bool needValidatePresetGroup() const override { return m_needValidatePresetGroup; }
    void setNeedValidatePresetGroup(bool flag) override { m_needValidatePresetGroup = flag; }
    bool fileMenuValidationFlag() const override { return m_fileMenuValidationFlag.get(); }
    void setFileMenuValidationFlag(bool flag) override { m_fileMenuValidationFlag.set(flag); }
    base::Observation observe(const std::string& key, std::function<void(bool)> observer) override;
    std::int64_t selectedBackgroundColorIdx() const override { return m_selectedBackgroundColorIdx; }
    void setSelectedBackgroundColorIdx(std::int64_t index) override { m_selectedBackgroundColorIdx = index; }
    void setCroppedLowResShouldBeUpdated(bool flag) override;

    // --- Clipping display
    bool clippedPixelsModeAvailable() const override { return m_clippedPixelsModeAvailable; }
    void setClippedPixelsModeAvailable(bool available) override;
    bool isClippedPixelsShown() const override { return m_coldPixelsShown || m_hotPixelsShown; }
    void setClippedPixelsShown(bool shown) override;
    bool coldPixelsShown() const override { return m_coldPixelsShown; }
    void setColdPixelsShown(bool shown) override;
    bool hotPixelsShown() const override { return m_hotPixelsShown; }
    void setHotPixelsShown(bool shown) override;

    // --- User level
    unsigned userLevel() const override { return m_userLevel; }
    void setUserLevel(unsigned level) override { m_userLevel = level; }
    void adjustPanelsForUserLevels() override;

    // --- Document links
    std::shared_ptr<ui::Window> currentWindow() const override { return m_currentWindow.lock(); }
    void setCurrentWindow(const std::shared_ptr<ui::Window>& window) override { m_currentWindow = window; }
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override { return m_imageProcessor.lock(); }
    void setImageProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) override { m_imageProcessor = processor; }
    std::shared_ptr<VXImageProcessorProtocol> workingProcessor() const override { return m_workingProcessor; }
    void setWorkingProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) override;
    std::shared_ptr<VXImageEffectProtocol> gradientEffectForShownOrientationControl() const override;
    void setGradientEffectForShownOrientationControl(const std::shared_ptr<VXImageEffectProtocol>& effect) override;

    // --- Tool settings
    std::shared_ptr<VXBrushSettings> brushSettings() override;
    std::shared_ptr<VXCloneAndStampSettings> cloneAndStampSettings() override;
    // Made with this app state as its weak back-reference.
    std::shared_ptr<VXEraseSettings> eraseSettings() override;
    std::shared_ptr<VXCropModeSettings> cropModeSettings() override;
    std::shared_ptr<VXTransformSettings> transformSettings() override;
    std::shared_ptr<VXDenoiseSettings> denoiseSettings() override;
    std::shared_ptr<VXPipetSettings> pipetSettings() override;
    std::shared_ptr<VXVignetteSettings> vignetteSettings() override;

    // --- Tool events and the vignette centre mode
    // In the erase mode to the erase settings, in the brush mode to the brush settings,
    // otherwise dropped.
    void flagsChanged(const ui::Event& event) override;
    void proximityChanged(const ui::Event& event) override;
    void plugActionMonitor() override;
    void handleActionMonitor() override;
    void closeActionMonitor() override;
    std::shared_ptr<VXActionMonitor> actionMonitor() const { return m_actionMonitor; }

    // --- Gradient tool buttons
    void gradientToolAddModeButtonClicked(const base::ObjectPtr& sender) override;
    void gradientToolSubtractModeButtonClicked(const base::ObjectPtr& sender) override;
    void radialGradientToolInvertButtonClicked(const base::ObjectPtr& sender) override;

private:
    void nextStep();
    void runStep(unsigned step);
    void askChangeCheck();
    void announceChangeCheck();
    void announceTransit(const std::string& name);
    base::Value transitInfo() const;
    void applyUserLevel();
    void post(const std::string& name, const base::Value& userInfo = {});
    void postOnMainThread(const std::string& name, const base::ObjectPtr& object, const base::Value& userInfo = {});
    base::ObjectPtr notificationObject();
    void installEventMonitors();
    void removeEventMonitors();

    // Transit
    unsigned m_currentMode = kVXModeNone;
    unsigned m_fromMode = kVXModeNone;
    unsigned m_toMode = kVXModeNone;
    unsigned m_transitStep = 0;
    std::int64_t m_transitCount = 0;
    bool m_allNotificationSended = true;
    bool m_needAlert = false;
    bool m_needApply = false;
    bool m_needCancel = false;
    bool m_revertToDrawMode = false;
    bool m_awaitingChangeCheckAnswer = false;
    ChangeCheckAlert m_changeCheckAlert;

    // Panels and view
    bool m_presetsVisible = false;
    bool m_adjustersVisible = false;
    bool m_histogramVisible = false;
    bool m_layersVisible = false;
    bool m_savedPresetsVisibility = false;
    bool m_savedAdjustersVisibility = false;
    base::Observable<bool> m_fitToScreen { false };
    base::Observable<bool> m_zoomInAvailable { false };
    base::Observable<bool> m_zoomOutAvailable { false };
    bool m_compareEnabled = false;
    bool m_quickCompareEnabled = false;
    bool m_imageFullScreen = false;
    bool m_animating = false;
    bool m_imageInfoAvailable = true;
    bool m_clippedPixelsModeAvailable = false;
    bool m_coldPixelsShown = false;
    bool m_hotPixelsShown = false;
    bool m_savedColdPixelsShown = false;
    bool m_savedHotPixelsShown = false;
    bool m_shouldFitReconfiguredImageToScreen = false;
    bool m_needValidatePresetGroup = false;
    base::Observable<bool> m_fileMenuValidationFlag { false };
    std::int64_t m_selectedBackgroundColorIdx = INT64_MAX;
    unsigned m_userLevel = 0;

    std::weak_ptr<ui::Window> m_currentWindow;
    std::weak_ptr<VXImageProcessorProtocol> m_imageProcessor;
    std::shared_ptr<VXImageProcessorProtocol> m_workingProcessor;
    std::weak_ptr<VXImageEffectProtocol> m_gradientEffectForShownOrientationControl;

    std::shared_ptr<VXAppStateHelper> m_panelsStateManager;
    std::shared_ptr<VXBrushSettings> m_brushSettings;
    std::shared_ptr<VXCloneAndStampSettings> m_cloneAndStampSettings;
    std::shared_ptr<VXEraseSettings> m_eraseSettings;
    std::shared_ptr<VXCropModeSettings> m_cropModeSettings;
    std::shared_ptr<VXTransformSettings> m_transformSettings;
    std::shared_ptr<VXDenoiseSettings> m_denoiseSettings;
    std::shared_ptr<VXPipetSettings> m_pipetSettings;
    std::shared_ptr<VXVignetteSettings> m_vignetteSettings;
    std::shared_ptr<VXActionMonitor> m_actionMonitor;
    std::weak_ptr<base::Object> m_eventMonitorApplication;
    std::shared_ptr<base::Object> m_flagsMonitor;
    std::shared_ptr<base::Object> m_proximityMonitor;
    // Lets a late change-check reply see that this app state is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
