#pragma once

#include "Object.h"
#include "Observable.h"
#include "Service/Services/VXAppModes.h"
#include "Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Event;
class Window;
}
class VXAppStateHelper;
class VXBrushSettings;
class VXCloneAndStampSettings;
class VXCropModeSettings;
class VXDenoiseSettings;
class VXEraseSettings;
class VXPipetSettings;
class VXTransformSettings;
class VXVignetteSettings;
class VXImageEffectProtocol;
class VXImageProcessorProtocol;
class VXImageProtocol;

// What the top bar asks of the canvas through the app state.
class VXTopBarStateProtocol {
public:
    virtual ~VXTopBarStateProtocol() = default;
    virtual void zoomWithType(int type) = 0;
    virtual void zoomWithType(int type, bool animated) = 0;
    // Type 0 is the compare view, type 1 the quick compare.
    virtual void compareWithType(int type, bool show) = 0;
    virtual void undoManagerWithType(int type) = 0;
};

// What the side panel's tool bar asks through the app state.
class VXToolBarStateProtocol {
public:
    virtual ~VXToolBarStateProtocol() = default;
    virtual void setHistogramVisible(bool visible) = 0;
    virtual void setLayersVisible(bool visible) = 0;
    virtual void setEffectControllerVisible(bool visible) = 0;
    virtual void createNewPreset() = 0;
    virtual void focusAreaWithConfiguration(const base::Value& configuration) = 0;
    virtual void focusAreaDidChange(const base::Value& region) = 0;
};

// What the document tells the canvas through the app state.
class VXPreviewStateProtocol {
public:
    virtual ~VXPreviewStateProtocol() = default;
    virtual void configureWithOriginalImage(const std::shared_ptr<VXImageProtocol>& image) = 0;
};

// The linear gradient tool panel's buttons (both optional).
class VXGradientModeControllerDelegate {
public:
    virtual ~VXGradientModeControllerDelegate() = default;
    virtual void gradientToolAddModeButtonClicked(const base::ObjectPtr& /*sender*/) { }
    virtual void gradientToolSubtractModeButtonClicked(const base::ObjectPtr& /*sender*/) { }
};

// The radial gradient tool panel's invert button.
class VXRadialGradientModeControllerDelegate {
public:
    virtual ~VXRadialGradientModeControllerDelegate() = default;
    virtual void radialGradientToolInvertButtonClicked(const base::ObjectPtr& sender) = 0;
};

// A document window's user-interface state and its mode state machine. Changes are
// announced on the default notification centre with the app state as object.
//
// A mode change is a transit: transitStart(m), then transitRelease() once right after it
// returns. Observers that need time during a step take transitRetain() while handling the
// step's announcement and transitRelease() when done; the transit waits until every hold is
// released. Tags name the caller ("[file method]:line") and are not used for counting.
class VXAppStateProtocol : public base::Object,
                           public VXTopBarStateProtocol,
                           public VXToolBarStateProtocol,
                           public VXPreviewStateProtocol,
                           public VXGradientModeControllerDelegate,
                           public VXRadialGradientModeControllerDelegate {
public:
    // --- Modes
    virtual unsigned currentMode() const = 0;
    virtual void setCurrentMode(unsigned mode) = 0;
    virtual unsigned fromMode() const = 0;
    virtual unsigned toMode() const = 0;
    virtual bool revertToDrawMode() const = 0;
    // Whether the mode equals one of the numbers (built with modeArray).
    virtual bool isCurrentMode(const base::Value::Array& modes) const = 0;
    virtual bool isFromMode(const base::Value::Array& modes) const = 0;
    virtual bool isToMode(const base::Value::Array& modes) const = 0;
    virtual bool isApplyingModeChanges() const = 0;

    // --- Transit
    virtual void transitStart(unsigned mode) = 0;
    virtual void transitRetain(const std::string& tag) = 0;
    virtual void transitRelease(const std::string& tag) = 0;
    virtual void transitCancel() = 0;
    // A tool panel's Apply (true) or Cancel (false): back to brush or main editing.
    virtual void onSubbarApplyOrCancel(bool apply) = 0;
    virtual bool needAlert() const = 0;
    virtual void setNeedAlert(bool needAlert) = 0;
    virtual unsigned transitStep() const = 0;
    virtual std::int64_t transitCount() const = 0;

    // --- Panels
    virtual bool presetsVisible() const = 0;
    virtual void setPresetsVisible(bool visible) = 0;
    virtual void setPresetsVisible(bool visible, bool saveToDefaults) = 0;
    virtual bool adjustersVisible() const = 0;
    virtual void setAdjustersVisible(bool visible) = 0;
    virtual void setAdjustersVisible(bool visible, bool saveToDefaults) = 0;
    virtual bool histogramVisible() const = 0;
    virtual bool layersVisible() const = 0;
    virtual bool savedPresetsVisibility() const = 0;
    virtual bool savedAdjustersVisibility() const = 0;
    virtual std::shared_ptr<VXAppStateHelper> panelsStateManager() const = 0;

    // --- Canvas and view requests
    virtual bool fitToScreen() const = 0;
    virtual void setFitToScreen(bool fit) = 0;
    virtual bool zoomInAvailable() const = 0;
    virtual void setZoomInAvailable(bool available) = 0;
    virtual bool zoomOutAvailable() const = 0;
    virtual void setZoomOutAvailable(bool available) = 0;
    virtual bool compareEnabled() const = 0;
    virtual bool quickCompareEnabled() const = 0;
    virtual bool imageFullScreen() const = 0;
    virtual void setImageFullScreen(bool fullScreen) = 0;
    virtual bool animating() const = 0;
    virtual void setAnimating(bool animating) = 0;
    virtual bool imageInfoAvailable() const = 0;
    virtual void setImageInfoAvailable(bool available) = 0;
    virtual bool shouldFitReconfiguredImageToScreen() const = 0;
    virtual void setShouldFitReconfiguredImageToScreen(bool flag) = 0;
    virtual bool needValidatePresetGroup() const = 0;
    virtual void setNeedValidatePresetGroup(bool flag) = 0;
    virtual bool fileMenuValidationFlag() const = 0;
    virtual void setFileMenuValidationFlag(bool flag) = 0;
    // Key-value observation of "fitToScreen", "zoomInAvailable", "zoomOutAvailable" and
    // "fileMenuValidationFlag": the observer hears every change with the new value, never the
    // value it starts with. An unknown key gives an empty observation.
    [[nodiscard]] virtual base::Observation observe(const std::string& key, std::function<void(bool)> observer) = 0;
    virtual std::int64_t selectedBackgroundColorIdx() const = 0;
    virtual void setSelectedBackgroundColorIdx(std::int64_t index) = 0;
    // The argument is not used; asks the canvas to renew its cropped low-resolution image.
    virtual void setCroppedLowResShouldBeUpdated(bool flag) = 0;

    // --- Clipping display (cold: shadows, hot: highlights)
    virtual bool clippedPixelsModeAvailable() const = 0;
    virtual void setClippedPixelsModeAvailable(bool available) = 0;
    virtual bool isClippedPixelsShown() const = 0;
    virtual void setClippedPixelsShown(bool shown) = 0;
    virtual bool coldPixelsShown() const = 0;
    virtual void setColdPixelsShown(bool shown) = 0;
    virtual bool hotPixelsShown() const = 0;
    virtual void setHotPixelsShown(bool shown) = 0;

    // --- User level (0 none, 1 to 3 chosen at first run)
    virtual unsigned userLevel() const = 0;
    virtual void setUserLevel(unsigned level) = 0;
    virtual void adjustPanelsForUserLevels() = 0;

    // --- Document links
    virtual std::shared_ptr<ui::Window> currentWindow() const = 0;
    virtual void setCurrentWindow(const std::shared_ptr<ui::Window>& window) = 0;
    // The document's own engine processor (held weakly); layer changes of other documents'
    // processors do not concern this app state.
    virtual std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const = 0;
    virtual void setImageProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) = 0;
    virtual std::shared_ptr<VXImageProcessorProtocol> workingProcessor() const = 0;
    virtual void setWorkingProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) = 0;
    virtual std::shared_ptr<VXImageEffectProtocol> gradientEffectForShownOrientationControl() const = 0;
    virtual void setGradientEffectForShownOrientationControl(const std::shared_ptr<VXImageEffectProtocol>& effect) = 0;

    // --- Tool settings, each made on first use and kept for the document's life
    virtual std::shared_ptr<VXBrushSettings> brushSettings() = 0;
    virtual std::shared_ptr<VXCloneAndStampSettings> cloneAndStampSettings() = 0;
    virtual std::shared_ptr<VXEraseSettings> eraseSettings() = 0;
    virtual std::shared_ptr<VXCropModeSettings> cropModeSettings() = 0;
    virtual std::shared_ptr<VXTransformSettings> transformSettings() = 0;
    virtual std::shared_ptr<VXDenoiseSettings> denoiseSettings() = 0;
    virtual std::shared_ptr<VXPipetSettings> pipetSettings() = 0;
    virtual std::shared_ptr<VXVignetteSettings> vignetteSettings() = 0;

    // --- Tool events and the vignette centre mode
    // Modifier and tablet-proximity events, passed to the running tool's settings.
    virtual void flagsChanged(const ui::Event& event) = 0;
    virtual void proximityChanged(const ui::Event& event) = 0;
    virtual void plugActionMonitor() = 0;
    virtual void handleActionMonitor() = 0;
    virtual void closeActionMonitor() = 0;
};
