#pragma once

#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColorSelectionMenu.h"
#include "Application/UserStories/Preview/Controllers/PipetLens/VXPipetLensController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXUpdatePreviewRequestParameters.h"
#include "Application/UserStories/Preview/VXPreviewProtocol.h"
#include "Application/UserStories/Preview/Views/VXCloneAndStampView.h"
#include "Application/UserStories/Preview/Views/VXImageViewDelegate.h"
#include "Common/VXViewController.h"

#include "AffineTransform.h"
#include "NotificationCenter.h"
#include "Observable.h"
#include "Timer.h"
#include "VXImageProcessorProtocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class TextField;
}
class VXAppStateProtocol;
class VXBeginDrawViewController;
class VXContainer;
class VXBlurProgressView;
class VXDenoiseConfigurator;
class VXEraseConfigurator;
class VXEraseModeController;
class VXImageInfoProtocol;
class VXImageView;
class VXSCompareViewController;
class VXTransformConfigurator;
class VXTransformControlView;
class VXTransitHold;
class VXLayerMaskProtocol;
class VXGraduatedNDControlView;
class VXRadialGradientControlView;
class VXAdjustableGradientControlView;
class VXFocusBlurController;
class VXPreviewAdditionalToolbar;

// An angle (radians) and a point (fractions of the picture, y up) of a gradient control.
struct VXGradientValues {
    double angle = 0;
    ui::Point point;
};
// What the engine gets for a linear mask: the half-band size, the point and the angle.
struct VXLinearMaskValues {
    double size = 0;
    ui::Point point;
    double angle = 0;
};
// What the engine gets for a radial mask.
struct VXRadialMaskValues {
    ui::Point point;
    double angle = 0;
    double inner = 0;
    double outer = 0;
};

// The controller of a document window's editing canvas. It owns the canvas (and the compare
// canvas), follows the document's processor and app state, asks the engine for renders of
// the visible region and shows what comes back. Notifications of another document's app
// state or processor never reach it.
//
// One class over several sources by concern: set-up and notification wiring here, render
// requests in VXPreviewViewController+Renders.cpp, the working processor and background
// renders in VXPreviewViewController+WorkingProcessor.cpp, before/after compare in
// VXPreviewViewController+Compare.cpp, the steps of a mode change in
// VXPreviewViewController+Transit.cpp, the tools' working processors in
// VXPreviewViewController+ToolProcessors.cpp.
class VXPreviewViewController : public VXViewController,
                                public virtual VXPreviewProtocol,
                                public VXImageViewDelegate,
                                public VXPipetLensControllerDelegate,
                                public VXColorSelectionMenuDelegate,
                                public VXCloneAndStampViewDelegate {
public:
    using ProcessorRef = std::shared_ptr<VXImageProcessorProtocol>;

    // Magnification from which the full render is asked at once after a change.
    static constexpr double kFullRenderMagnification = 3.5;
    static constexpr double kFullRenderDelay = 0.2;
    // Pause after the last scroll or zoom of the canvas before its region is rendered.
    static constexpr double kRegionRenderDelay = 0.1;
    static constexpr double kRegionRenderDelayWithMask = 0.2;
    static constexpr double kLowResQuality = 0.6;
    static constexpr double kProgressInfoDelay = 0.1;
    static constexpr double kCroppedBackgroundDelay = 0.5;
    static constexpr double kNotCroppedBackgroundDelay = 1.0;
    static constexpr const char* kShowImageInfoKey = "VXShowImageInfoKey";

    VXPreviewViewController();
    explicit VXPreviewViewController(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXPreviewViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

    std::shared_ptr<VXImageView> imageView() const { return m_imageView; }
    std::shared_ptr<VXImageView> compareImageView() const { return m_compareImageView; }
    std::shared_ptr<VXSCompareViewController> compareViewController() const { return m_compareViewController; }
    std::shared_ptr<VXAppStateProtocol> appState() const;
    uint64_t segmentMode() const { return m_segmentMode; }
    bool shiftPressed() const { return m_shiftPressed; }
    void setShiftPressed(bool pressed);

    // --- Notification handlers (set-up)
    void documentDidLoad(const base::Notification& notification);
    void previewConfigureOriginalImageNotification(const base::Notification& notification);
    void previewDidSelectedZoomNotification(const base::Notification& notification);
    void brushSettingsStateDidChange(const base::Notification& notification);
    void eraseSettingsModeDidChangeNotification(const base::Notification& notification);
    void appStateShowIndoDidChange(const base::Notification& notification);
    void frameDidChangeNotification(const base::Notification& notification);

    // --- Mode changes (+Transit). Every hold taken on the transit is released exactly
    // once: by the step itself, or by the tool set-up or engine delivery it waits for.
    // A transit into transform mode with no image layer to transform is cancelled at its
    // start, and the user is told why.
    void appTransitStart(const base::Notification& notification);
    void appTransitPreEscape(const base::Notification& notification);
    void appTransitPreEnter(const base::Notification& notification);
    void appTransitPostEnter(const base::Notification& notification);
    void appTransitEnd(const base::Notification& notification);
    // The hint shown over the canvas before a tool's first action; made on first use.
    std::shared_ptr<VXBeginDrawViewController> beginDrawController();
    // Whether the hint shows, and its text.
    bool isBeginDrawHintVisible() const;
    std::string beginDrawHint() const;
    std::shared_ptr<VXBlurProgressView> blurView() const { return m_blurView; }

    // --- Tools' working processors (+ToolProcessors)
    ProcessorRef cloneAndStampProcessor() const { return m_cloneAndStampProcessor; }
    void setCloneAndStampProcessor(const ProcessorRef& processor);
    std::shared_ptr<VXImageProtocol> cloneAndStampPreviewImage() const { return m_cloneAndStampPreviewImage; }
    void appStateWorkingProcessorDidChange(const base::Notification& notification);
    void erasingDidEnd(const base::Notification& notification);
    // The last cropped background rendered for the document's canvas.
    std::shared_ptr<VXImageProtocol> savedCroppedBackground() const { return m_savedCroppedBackground; }
    void transformModeConfigurationDidFinish(const base::Notification& notification);
    bool transformModeConfigured() const { return m_transformModeConfigured; }
    std::shared_ptr<VXTransformConfigurator> transformConfigurator() const { return m_transformConfigurator; }
    // The erase tool's lasso while erase mode is open.
    std::shared_ptr<VXEraseModeController> eraseModeController() const { return m_eraseModeController; }
    std::shared_ptr<VXDenoiseConfigurator> denoiseConfigurator() const { return m_denoiseConfigurator; }
    // The colour picker of the shown effect turns the canvas to picking and back.
    void pipetModeOnNotification(const base::Notification& notification);

    // --- Transform on the canvas (+Transform)
    std::shared_ptr<VXTransformControlView> transformView() const { return m_transformView; }
    const gfx::AffineTransform& affineTransform() const { return m_affineTransform; }
    void configureTransformView();
    void validateTransformViewVisibility();
    ui::Point convertPointFromTransformImageCoordinatesToTransformViewCoordinates(ui::Point point) const;
    void adjustTransformView();
    // The overlay's top-left, bottom-left and bottom-right corners in canvas pixels.
    std::vector<ui::Point> newTransformPoints() const;
    void updateTransformWithNewPoints(const std::vector<ui::Point>& points);
    void updateTransform();
    gfx::Size computeTransformedSize() const;
    void updateTransformSettings();
    void layerAffinTransformDidChange(const base::Notification& notification);
    void transformLockStatusDidChange(const base::Notification& notification);
    void transformVCDidChangeParam(const base::Notification& notification);

    // --- Render requests (+Renders)
    // Empty when the canvas shows nothing to render (no image, empty region).
    std::optional<VXUpdatePreviewRequestParameters> obtainPreviewRequestParametersForScale(double quality) const;
    void updatePreview();
    void updatePreviewAndCompare();
    void updatePreviewWithQualityScale(double quality, bool updateCompareImage, const ProcessorRef& processor);
    void updateLowResPreview();
    bool takesPreviewRender(uint64_t number);
    void numberStrokePreviews(VXLayerMaskProtocol& mask);
    void updateImagesWithInfo(const base::Value& userInfo);
    void stateChanged(const base::Notification& notification);
    void imageProcessorDidStartProcessing(const base::Notification& notification);
    void imageProcessorDidEndProcessing(const base::Notification& notification);
    bool processing() const { return m_processing; }
    void setProcessing(bool processing);
    void validateProgressInfoVisibility();
    bool progressInfoVisible() const { return m_progressInfoVisible; }
    void setProgressInfoVisible(bool visible);
    const std::string& updateLowResRequestID() const { return m_updateLowResRequestID; }
    ProcessorRef lowResPreviewProcessor() const { return m_lowResPreviewProcessor; }
    // Whether a render of the canvas's new region waits for the end of a scroll or zoom.
    bool regionRenderPending() const { return m_regionRenderTimer && m_regionRenderTimer->isValid(); }
    // Whether the full render that follows a reduced one after an edit is still to be asked for.
    bool fullRenderPending() const { return m_delayedUpdatePreviewTimer && m_delayedUpdatePreviewTimer->isValid(); }

    // --- Working processor and backgrounds (+WorkingProcessor)
    ProcessorRef workingProcessor() const { return m_workingProcessor; }
    // Whether the processor edits its active layer or a filter of it: the mask tools edit
    // nothing else.
    static bool editsActiveLayer(const VXImageProcessorProtocol& processor);
    void setWorkingProcessor(const ProcessorRef& processor);
    void configureWithProcessor(const ProcessorRef& processor);
    void processorDidChange(const base::Notification& notification);
    void updateCroppedBackground();
    void updateCroppedBackgroundWithCallback(std::function<void(std::shared_ptr<VXImageProtocol>)> callback);
    void updateNotCroppedBackground();
    void updateNotCroppedBackgroundTimerFunction();
    void cropDescriptionWillChange(const base::Notification& notification);
    void cropDescriptionDidChange(const base::Notification& notification);
    void croppedLowResShouldBeUpdatedASAP(const base::Notification& notification);
    void orientationDidChange(const base::Notification& notification);
    bool uncroppedBackgroundReady() const { return m_uncroppedBackgroundReady; }
    // Background renders asked for and not answered yet (copies included).
    int pendingBackgroundRenders() const { return m_pendingBackgroundRenders; }
    // While set, the entry into crop mode waits for the uncropped background.
    void setNeedToFinishTransitionToCrop(bool flag) { m_needToFinishTransitionToCrop = flag; }
    std::shared_ptr<VXImageProtocol> comparePreviewImage() const { return m_comparePreviewImage; }
    void setComparePreviewImage(const std::shared_ptr<VXImageProtocol>& image);
    void setCompareCroppedBackgroundImage(const std::shared_ptr<VXImageProtocol>& image);

    // --- Crop mode (+Crop)
    // Entering: the canvas edits the crop settings' description; the transit waits for the
    // uncropped background with the user's edits when it is not ready yet.
    bool enterCropMode(const std::shared_ptr<VXTransitHold>& hold);
    // Leaving: the canvas keeps the edited crop and stops following the panel.
    void leaveCropMode();
    bool needToFinishTransitionToCrop() const { return m_needToFinishTransitionToCrop; }
    // The crop panel changed the size, the angle, the ratio or reset the crop.
    void cropDescParamDidChange(const base::Notification& notification);
    // A dragged crop is taken when it differs from the settings' one and is valid.
    bool imageViewDidModifyCropDescription(VXImageView& view, const std::shared_ptr<VXNCropDescription>& description) override;

    // --- Compare (+Compare)
    void configureCompareViewController();
    // Shows the latest compare render on the second canvas while split compare is on.
    void updateCompareViewImage();
    void compareDidClick(const base::Notification& notification);
    void quickCompareDidClick(const base::Notification& notification);
    // Tidies the canvas for the mode about to be entered (compare is switched off for the
    // tools that edit on the canvas).
    void validateSegmentMode(uint64_t mode);

    // --- Image information: the host of its panel, shown while the app state says it is
    // available; the user's last choice is kept in the defaults (hidden when never made).
    std::shared_ptr<VXContainer> imageInfoContainer() const { return m_imageInfoContainer; }
    void configImageInfo();
    static bool showImageInfoFromDefaults();

    // --- Canvas chrome (+Chrome): the image information panel in its container, and the
    // background colour behind the picture on both canvases.
    std::shared_ptr<VXImageInfoProtocol> imageInfoController() const { return m_imageInfoController; }
    void updateImageInfo();
    // Takes the remembered colour as the app state's choice and paints both canvases with it.
    void applySavedBackgroundColor();
    void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable& menu,
                                         const std::shared_ptr<VXColorSelectionMenuItem>& item, int64_t index) override;
    // A right click outside the picture offers the background colours.
    void imageViewDidReceiveRightClick(VXImageView& view, const ui::Event& event, bool insidePreview) override;
    // The colour menu shown by the last right click, while it lives.
    std::shared_ptr<VXColorSelectionMenuRepresentable> shownBackgroundMenu() const { return m_backgroundMenu; }

    // --- Zoom-scale label: shows the canvas's scale and fades out kScaleLabelDuration later.
    static constexpr double kScaleLabelDuration = 2.0;
    void showImageScale(double scale);
    void hideImageScale();
    // The label's text while it shows; empty while hidden.
    std::string shownImageScale() const;
    // The zoom as the label says it, "Zoom: 150%" (the label looked up in the localization
    // when asked), for the given scale or, with 0, the main canvas's.
    std::string imageScaleForVisualizationLocalized(bool localized, double scale = 0) const;

    // --- VXImageViewDelegate
    void imageViewDidChangeImageScale(VXImageView& view, double scale) override;
    bool respondsToDidChangeImageScale() const override { return true; }
    void imageViewDidEndAnimation(VXImageView& view) override;
    void imageViewDidUpdateRegion(VXImageView& view, ui::Rect region, double scale) override;
    ImageRef imageViewTileForRect(VXImageView& view, ui::Rect rect, ui::Size size, bool originalSource) override;
    ImageRef originalPreviewImageForImageView(VXImageView& view) override;
    bool isImageViewPassMouseEvent(VXImageView& view) override;

    // --- Painting and the mask overlay (+Brush)
    static constexpr double kMaskPreviewDelay = 0.1;
    // One step of a stroke on the edited layer's mask: point as a fraction of the cropped
    // picture, canvas scale, pen pressure (0-1), state 0 begin, 1 continue, 2 end.
    void drawAtPoint(ui::Point point, double scale, double pressure, int drawingState, bool pressureSensitiveStroke);
    bool strokeInProgress() const { return m_strokeInProgress; }
    double lastPressure() const { return m_lastPressure; }
    void imageViewDidBeginDrawing(VXImageView& view) override;
    void imageViewDidDrawAtRelatedPoint(VXImageView& view, ui::Point point, double pressure,
                                        bool pressureSensitiveStroke) override;
    void imageViewDidEndDrawing(VXImageView& view) override;
    double brushRadiusForDrawingInImageView(VXImageView& view) override;
    ui::CursorPtr cursorForDrawingInImageView(VXImageView& view) override;
    ui::CursorPtr cursorForIdleModeInImageView(VXImageView& view) override;
    bool isImageViewActionRectEqualToImage(VXImageView& view) override;
    bool imageViewShouldNavigateWithSpaceBar(VXImageView& view) override;
    void imageViewDidEventSpaceBar(VXImageView& view, const ui::Event& event) override;
    // The canvas's background colour menu, opened by a right click beside the picture.
    void showBackgroundColorMenu(VXImageView& view, const ui::Event& event);
    // Requests (after a short pause) or clears the mask overlay.
    void shouldUpdateMaskPreview();
    void updateMaskPreview();
    bool maskPreviewPending() const { return m_maskPreviewTimer && m_maskPreviewTimer->isValid(); }
    void maskVisibilityDidChange(const base::Notification& notification);
    void editedLayerDidChange(const base::Notification& notification);
    // The brush settings popover shown by a right click while painting; none before.
    std::shared_ptr<base::Object> brushControlPopover() const { return m_brushControlPopover; }

    // --- Colour picker and its lens (+PipetLens)
    void imageViewDidChangePipetMode(VXImageView& view, bool showLens) override;
    void imageViewDidPipetClickAtPoint(VXImageView& view, ui::Point point) override;
    void imageViewDidVignetteClickWithPostCropOffset(VXImageView& view, ui::Point postCrop, ui::Point preCrop) override;
    gfx::Image lensImageForPoint(ui::Point screenPoint, ui::Size sampleSize) override;
    void getColorForPoint(ui::Point screenPoint, float& red, float& green, float& blue) override;
    std::shared_ptr<VXPipetLensController> pipetLensController() const { return m_pipetLensController; }

    // --- Clone and stamp on the canvas (+Clone): the overlay over the canvas, whose
    // points the controller turns into the clone processor's (cropped picture pixels), the
    // clone settings it follows, and the apply that makes the result a new layer.
    std::shared_ptr<VXCloneAndStampView> cloneAndStampView() const { return m_cloneAndStampView; }
    void configureCloneAndStampView();
    void observeNotificationsFromCloneAndStampSettings(const std::shared_ptr<base::Object>& settings);
    void stopObservingNotificationsFromCloneAndStampSettings(const std::shared_ptr<base::Object>& settings);
    void validateCloneAndStampViewVisibility();
    void adjustCloneAndStampView();
    // adjustCloneAndStampView a moment after the last change of the canvas's region.
    void scheduleAdjustCloneAndStampView();
    void cloneAndStampModeDidEnter();
    void cloneAndStampModeWillExit();
    void viewChooseClonePoint(VXCloneAndStampView& view, ui::Point point) override;
    void viewChooseStampPoint(VXCloneAndStampView& view, ui::Point point) override;
    void viewBeginDrawAtPoint(VXCloneAndStampView& view, ui::Point point) override;
    void viewDrawToPoint(VXCloneAndStampView& view, ui::Point point, double pressure) override;
    void viewEndDrawAtPoint(VXCloneAndStampView& view, ui::Point point) override;
    void viewMoveToPoint(VXCloneAndStampView& view, ui::Point point) override;
    void viewOptionFlagDidChange(VXCloneAndStampView& view, bool pressed) override;
    void viewPointerDidLeave(VXCloneAndStampView& view) override;
    void viewSmartZoom(VXCloneAndStampView& view, const ui::Event& event) override;
    void clonePointUpdated(const base::Notification& notification);
    void stampPointUpdated(const base::Notification& notification);
    void cloneHistoryUpdated(const base::Notification& notification);
    void beginDrawInCloneAndStamp(const base::Notification& notification);
    void cloneAndStampDidApply(const base::Notification& notification);
    // Overlay points to the clone processor's (cropped picture pixels, y up) and back.
    ui::Point clonePointFromOverlay(ui::Point point) const;
    ui::Point overlayPointFromClone(ui::Point point) const;

private:
    void addNotificationsObserver();
    void startKVOOfImageView();
    void observeNotificationsFromImageProcessor(const ProcessorRef& processor);
    void stopObservingNotificationsFromImageProcessor(const ProcessorRef& processor);
    void dropAuxiliaryProcessors(bool onlyInvalid);
    void scheduleDelayedUpdatePreview();
    bool isMainCanvas(const VXImageView& view) const { return &view == m_imageView.get(); }
    base::ObjectPtr documentObject() const;

    std::shared_ptr<VXImageView> m_imageView;
    std::shared_ptr<VXImageView> m_compareImageView;
    std::shared_ptr<VXSCompareViewController> m_compareViewController;
    ui::ViewPtr m_compareContainer;
    ui::ViewPtr m_imageViewsContainer;
    ui::ViewPtr m_progressInfoView;
    std::weak_ptr<VXAppStateProtocol> m_appState;
    std::vector<base::Observation> m_kvo;
    std::shared_ptr<base::Object> m_keyEventsMonitor;
    bool m_documentDidLoadObserved = false;

    uint64_t m_segmentMode = 0;
    ProcessorRef m_workingProcessor;
    ProcessorRef m_lowResPreviewProcessor;
    ProcessorRef m_croppedBackgroundProcessor;
    ProcessorRef m_notCroppedBackgroundProcessor;
    std::string m_updateLowResRequestID;
    // Preview renders run side by side and may finish out of order: each is numbered, and the
    // document's processed thumbnail (the histogram's picture) is taken only from a render
    // newer than the one it came from, so a late older render never puts back a stale one.
    uint64_t m_previewRenders = 0;
    uint64_t m_thumbnailFromRender = 0;
    // The number of the render the canvas shows: an older one finishing later is dropped.
    uint64_t m_shownPreviewRender = 0;
    // One render of each quality is on its way at a time. A change while it is asks for
    // nothing yet: it marks that another render is wanted, and that one is asked for, of the
    // state as it is then, when the render on its way arrives. Fast input (a slider dragged,
    // undo held down) so renders its newest state instead of queueing one render per event.
    struct PreviewRenderSlot {
        bool inFlight = false;
        bool wanted = false;
        bool updateCompareImage = false;
    };
    PreviewRenderSlot m_fullRenderSlot;
    PreviewRenderSlot m_lowResRenderSlot;
    void previewRenderArrived(bool lowRes);
    std::string m_updateCroppedBackgroundRequestID;
    std::string m_updateNotCroppedBackgroundRequestID;
    std::shared_ptr<base::Timer> m_updateCroppedBackgroundTimer;
    std::shared_ptr<base::Timer> m_updateNotCroppedBackgroundTimer;
    std::shared_ptr<base::Timer> m_delayedUpdatePreviewTimer;
    std::shared_ptr<base::Timer> m_regionRenderTimer;
    std::shared_ptr<base::Timer> m_progressInfoTimer;
    bool m_uncroppedBackgroundReady = false;
    int m_pendingBackgroundRenders = 0;
    bool m_needToFinishTransitionToCrop = false;
    std::shared_ptr<VXImageProtocol> m_notCroppedLowResImage;
    std::shared_ptr<VXImageProtocol> m_savedCroppedBackground;
    std::shared_ptr<VXImageProtocol> m_comparePreviewImage;
    std::shared_ptr<VXImageProtocol> m_compareCroppedBackgroundImage;
    bool m_strokeInProgress = false;
    // Compare switched the mask overlay off; switching compare off shows it again.
    bool m_maskHiddenByCompare = false;
    bool m_processing = false;
    bool m_progressInfoVisible = false;
    bool m_shiftPressed = false;
    std::shared_ptr<VXPipetLensController> m_pipetLensController;

    std::shared_ptr<VXContainer> m_imageInfoContainer;
    std::shared_ptr<VXImageInfoProtocol> m_imageInfoController;
    std::vector<base::ObservationToken> m_chromeObservations;
    std::shared_ptr<VXColorSelectionMenuRepresentable> m_backgroundMenu;
    void setUpImageInfoPanel();
    void setCanvasBackgroundColor(const std::shared_ptr<VXColorSelectionMenuItem>& item);
    ui::ViewPtr m_scaleLabelBackground;
    std::shared_ptr<ui::TextField> m_scaleTextField;
    std::shared_ptr<base::Timer> m_hideImageScaleTimer;

    // Mode changes and tools.
    std::shared_ptr<VXBlurProgressView> m_blurView;
    ui::ViewPtr m_additionalContainer;
    std::shared_ptr<VXBeginDrawViewController> m_beginDrawController;
    std::shared_ptr<VXTransformConfigurator> m_transformConfigurator;
    std::shared_ptr<VXDenoiseConfigurator> m_denoiseConfigurator;
    std::shared_ptr<VXEraseConfigurator> m_eraseConfigurator;
    // The entry into crop mode waits for the uncropped background with this hold.
    std::shared_ptr<VXTransitHold> m_cropEntryHold;
    // An applied erase waits for the document canvas's new background with these.
    std::vector<std::shared_ptr<VXTransitHold>> m_eraseApplyHolds;
    ProcessorRef m_cloneAndStampProcessor;
    std::shared_ptr<VXImageProtocol> m_cloneAndStampPreviewImage;
    bool m_transformModeConfigured = false;
    std::shared_ptr<VXImageLayerProtocol> m_transformLayer;
    gfx::AffineTransform m_affineTransform;
    gfx::Size m_transformImageSize;
    gfx::Size m_canvasSize;
    std::shared_ptr<VXTransformControlView> m_transformView;
    std::shared_ptr<base::Timer> m_adjustTransformViewTimer;
    // Transform mode's fit took in its layer; the next mode fits the picture alone.
    bool m_fitPictureAfterTransform = false;
    // Transform mode's display on the canvas, begun once its set-up is done.
    void beginTransformDisplay();
    void endTransformDisplay();
    // The layer's four corners become the canvas's points to fit: fitting shows the whole
    // layer with its handles, and zooming out reaches it.
    void updateTransformPointsToFit();
    // The overlay hides while the region changes and shows again, fitted, a moment later.
    void transformRegionDidChange();
    void setHintVisible(bool visible);
    void showHint(const std::string& key);
    // The edited layer of the working processor ends its running drawing.
    void finishDrawing();
    void stopObservingTransformNotifications();
    std::shared_ptr<VXLayerMaskProtocol> editedMask() const;
    void followMaskVisibilityOfWorkingProcessor();
    void observeBrushNotifications(const ProcessorRef& processor);
    void stopObservingBrushNotifications(const ProcessorRef& processor);
    void showBrushControlPopover(const ui::Event& event);
    double m_lastPressure = 1.0;
    std::shared_ptr<base::Timer> m_maskPreviewTimer;
    std::shared_ptr<base::Object> m_brushControlPopover;
    // An applied erase: the erased picture becomes the background, then the transit goes on.
    void renderBackgroundAfterErase();
    // The erase lasso (+Erase): opened and closed with erase mode, told of region changes.
    std::shared_ptr<VXEraseModeController> m_eraseModeController;
    void openEraseMode();
    void closeEraseMode();
    void updateEraseRegion();
    // The erase tool's copy of the picture shows what is marked over its renders.
    void showEraseMarksOf(const ProcessorRef& processor);

    // --- Gradient controls and the focus area (+Gradient)
public:
    // The controls of the gradient mask modes, made on first use.
    std::shared_ptr<VXGraduatedNDControlView> gradientControlView();
    std::shared_ptr<VXRadialGradientControlView> radialGradientControlView();
    // The controls as they are now (none before their first use).
    std::shared_ptr<VXGraduatedNDControlView> shownGradientControlView() const { return m_gradientControlView; }
    std::shared_ptr<VXRadialGradientControlView> shownRadialGradientControlView() const { return m_radialGradientControlView; }
    std::shared_ptr<VXAdjustableGradientControlView> adjustableGradientControlView() const { return m_adjustableGradientControlView; }
    // A control's values turned into the stored picture's orientation (EXIF values 1-8).
    static VXGradientValues convertGradientValues(int orientation, VXGradientValues values);
    // The engine's values for a control's report: the final (full resolution) report over a
    // crop is placed on the uncropped picture.
    static VXLinearMaskValues linearMaskValues(const VXImageProcessorProtocol& processor, double tilt, double relativeHeight,
                                               ui::Point origin, bool lowRes);
    static VXRadialMaskValues radialMaskValues(const VXImageProcessorProtocol& processor, double tilt, double inner,
                                               double outer, ui::Point origin, bool lowRes);
    void linearGradientDidChange(double tilt, double height, ui::Point origin, bool mode, bool lowRes);
    void radialGradientDidChange(double tilt, double inner, double outer, double aspect, ui::Point origin, bool inverted,
                                 bool lowRes);
    void renderStagedGradient();
    void layoutGradientView();
    void layoutRadialGradientView();
    void layoutAdjustableGradientControlView();
    void layoutGradientControlForMode();
    // Drops both mask controls for any mode but the gradient ones.
    void validateGradientsMode(uint64_t mode);
    // Puts the mode's control over the canvas, laid out and reset.
    void enterGradientMode(uint64_t mode);
    // Another layer became the edited one while a gradient mode is open: the gradient drawn
    // on the layer left went with it, so the control starts over and the prompt shows again.
    void updateEditedMask();
    void gradientTransitStart(const base::Notification& notification);
    void maskChangeModeNotification(const base::Notification& notification);
    void radialGradientToolDidInvert(const base::Notification& notification);
    // The engine inverted a mask. When it is the edited layer's and a gradient drawn with
    // the control of the linear or radial mode is on it, the control turns over with it
    // (silently) and carries the inversion from then on: the gradient is staged again from
    // the turned control and the mask's own inversion is taken back, so that the next drag
    // keeps the mask inverted instead of inverting it twice. Another mask is not this
    // canvas's concern.
    void layerMaskDidInvert(const base::Notification& notification);
    void gradientFrameDidChange();
    void prepareAndShowAdjustableGradientControlView();
    void configureAdjustableGradientViewParameters();
    void hideAdjustableGradientControlView();
    void gradientEffectOrientationControlShow(const base::Notification& notification);
    void gradientEffectOrientationControlHide(const base::Notification& notification);
    void historyCurrentLevelDidChange();
    VXPreviewAdditionalToolbar& previewAdditionalToolbar();
    std::shared_ptr<VXFocusBlurController> focusBlurController();
    void focusAreaDidClick(const base::Notification& notification);
    void showFocusToolbar();
    void hideFocusToolbarIfShown();

private:
    void addGradientObservers();
    std::shared_ptr<VXGraduatedNDControlView> m_gradientControlView;
    std::shared_ptr<VXRadialGradientControlView> m_radialGradientControlView;
    std::shared_ptr<VXAdjustableGradientControlView> m_adjustableGradientControlView;
    std::shared_ptr<VXFocusBlurController> m_focusBlurController;
    std::shared_ptr<VXPreviewAdditionalToolbar> m_previewAdditionalToolbar;
    // Clone and stamp (+Clone).
    void wireCloneAndStampProcessor(const ProcessorRef& old, const ProcessorRef& processor);
    void cloneDrawStep(ui::Point point, double pressure);
    std::shared_ptr<VXCloneAndStampView> m_cloneAndStampView;
    std::shared_ptr<base::Timer> m_adjustCloneAndStampTimer;
    // The mask whose stroke stays open after a press, for a press with Shift held to go on
    // with it (+Brush); whether the step of the press painting now has its name yet.
    void endHeldStroke();
    std::weak_ptr<VXLayerMaskProtocol> m_heldStrokeMask;
    bool m_strokeStepNamed = false;
};
