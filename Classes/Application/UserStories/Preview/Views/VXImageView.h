#pragma once

#include "Animation.h"
#include "Application.h"
#include "Cursor.h"
#include "TrackingArea.h"
#include "Common/VXMouseEventTrackingView.h"
#include "NotificationCenter.h"
#include "Observable.h"
#include "VXImageProtocol.h"
#include "VXNCropDescription.h"

#include "Application/UserStories/Preview/Views/VXImageViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXRestrictedBoundsLayer;
class VXTransformedImageMaskLayer;
class VXImageLayerProtocol;
class VXOriginalImageLayer;
class VXCroppedImageLayer;
class VXPreviewLayer;
class VXCropLayer;

// The editing canvas: a layer-backed view that shows the photograph being edited, zooms and
// pans it, and turns input into messages to its delegate. It processes no pixels: renders
// reach it through the delegate's owner, and it asks the delegate for tiles of the original.
//
// Layer tree, bottom to top: view layer > rotating layer (carries the EXIF orientation) >
// { original image layer (crop mode only); cropped image layer; preview layer (while a
// render is shown); mask preview layer; crop layer (crop mode only) }.
//
// One class over several sources: geometry here, zoom and pan in VXImageView+Zoom.cpp,
// images, region updates and tiles in VXImageView+Preview.cpp.
class VXImageView : public VXMouseEventTrackingView,
                    public ui::LayerDelegate,
                    public ui::AnimationDelegate {
public:
    using ImageRef = std::shared_ptr<VXImageProtocol>;
    using CropRef = std::shared_ptr<VXNCropDescription>;

    // Canvas modes (distinct from the app modes).
    enum Mode : unsigned {
        ModeIdle = 0,
        ModeCrop = 1,
        ModeHand = 2,
        ModeDraw = 3,
        ModePipet = 4,
        ModeLinearGradient = 5,
        ModeRadialGradient = 6,
        ModeVignetteCenter = 7,
    };
    // Animation codes of the transform and position setters.
    enum AnimationCode : uint8_t { NoAnimation = 0, LinearAnimation = 1, DefaultAnimation = 2 };

    static constexpr double kMaxScale = 30;
    static constexpr double kAnimationDuration = 0.2;

    explicit VXImageView(ui::Rect frame = { 0, 0, 100, 100 });
    ~VXImageView() override;
    // initWithFrame: — makes the view and runs commonInit.
    static std::shared_ptr<VXImageView> create(ui::Rect frame = { 0, 0, 100, 100 });
    void commonInit();

    // --- Properties
    std::shared_ptr<VXImageViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXImageViewDelegate>& delegate) { m_delegate = delegate; }
    unsigned mode() const { return m_mode; }
    // Stores the mode (the tool input of each mode comes with its own piece).
    void setMode(unsigned mode);
    unsigned lastMode() const { return m_lastMode; }
    void setLastMode(unsigned mode) { m_lastMode = mode; }
    unsigned orientation() const { return m_orientation; }
    void setOrientation(unsigned orientation);
    double imageScale() const { return m_imageScale; }
    bool isFit() const { return m_isFit.get(); }
    bool isZoomInAvailable() const { return m_isZoomInAvailable.get(); }
    bool isZoomOutAvailable() const { return m_isZoomOutAvailable.get(); }
    // Observes "isFit", "isZoomInAvailable" or "isZoomOutAvailable"; called with the new value.
    [[nodiscard]] base::Observation observe(const std::string& key, std::function<void(bool)> observer);
    bool navigationEnabled() const { return m_navigationEnabled; }
    void setNavigationEnabled(bool enabled) { m_navigationEnabled = enabled; }
    bool isDragging() const { return m_dragging; }
    void setDragging(bool dragging);
    ImageRef croppedPreview() const { return m_croppedPreview; }
    ImageRef previewImage() const { return m_previewImage; }
    uint8_t movingState() const { return m_movingState; }

    ui::Rect croppedImageRegion() const;
    ui::Size croppedImageSize() const;
    double croppedImageLayerSizeScale() const;
    double croppedImageScale() const;

    // --- Crop mode and cursors (VXImageView+Crop.cpp)
    // Built from the crop frame on every read (the description given last before a picture).
    CropRef cropDescription() const;
    // The crop frame takes the description (grown to the smallest crop, kept in the
    // picture); the delegate hears the result on the next turn of the main queue.
    void setCropDescription(const CropRef& description);
    void performCropValidationsAndDisplay();
    ui::CursorPtr cursorForCurrentState();
    // The area where the mode's cursor applies, in the rotating layer.
    ui::Rect currentActionRect();
    ui::Rect frameForOverlayerWithCursorSizeCorrection();
    void validateCursorForLeftMouseDragged(const ui::Event& event);
    void resetCursorRects() override;
    void cursorDidChange();
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    bool ignoresInvalidateCursor() const { return m_ignoresInvalidateCursor; }
    void setIgnoresInvalidateCursor(bool flag) { m_ignoresInvalidateCursor = flag; }

    // --- Layers
    ui::LayerPtr viewLayer() const { return layer(); }
    ui::LayerPtr rotatingLayer() const { return m_rotatingLayer; }
    std::shared_ptr<VXOriginalImageLayer> originalImageLayer() const { return m_originalImageLayer; }
    std::shared_ptr<VXCroppedImageLayer> croppedImageLayer() const { return m_croppedImageLayer; }
    std::shared_ptr<VXPreviewLayer> previewLayer() const { return m_previewLayer; }
    std::shared_ptr<VXPreviewLayer> maskPreviewLayer() const { return m_maskPreviewLayer; }
    std::shared_ptr<VXCropLayer> cropLayer() const { return m_cropLayer; }

    // --- Geometry
    void adjustRotatingLayerGeometry();
    void adjustGeometryForNewBounds(ui::Rect newBounds, ui::Rect oldBounds);
    void viewDidChangeBackingProperties() override;
    void windowWillChangeState();
    void updateShadow();
    void addShadow(ui::Layer& layer, int orientation);
    void addShadowPath(ui::Layer& layer);
    bool acceptsFirstResponder() const override { return true; }

    // --- Coordinates (view points)
    ui::Rect frameForImageVisiblePart() const;
    ui::Point transformPointToCroppedImageCoordinateSystem(ui::Point point) const;
    ui::Point transformPointFromCroppedImageCoordinateSystem(ui::Point point) const;
    ui::Point transformPointToImageCoordinateSystem(ui::Point point) const;
    ui::Point transformPointFromImageCoordinateSystem(ui::Point point) const;
    // The crop's part of transformPointFromImageCoordinateSystem: image pixels to the pixels
    // of the picture as shown (the cropped image's).
    gfx::AffineTransform transformFromImageToCroppedImageCoordinateSystem() const;

    // --- The second canvas mirrors the sending one's navigation.
    std::shared_ptr<VXImageView> syncView() const { return m_syncView.lock(); }
    void setSyncView(const std::shared_ptr<VXImageView>& view) { m_syncView = view; }
    bool isSendingSyncEvents() const { return m_sendingSyncEvents; }
    void becomeSendingSyncView();
    void sendSyncEvent();

    // --- Zoom, fit and pan (VXImageView+Zoom.cpp)
    void zoomIn();
    void zoomOut();
    void zoomToPercentage(double percentage);
    void actualSize();
    void fitToScreenAnimated(bool animated);
    void smartZoom(const ui::Event* event);
    void smartMagnifyWithEvent(const ui::Event& event) override;
    void magnifyWithEvent(const ui::Event& event) override;
    void scrollWheel(const ui::Event& event) override;
    void touchesEndedWithEvent(const ui::Event& event) override;
    void touchesCancelledWithEvent(const ui::Event& event) override;
    void scale(double factor, bool animated, bool anchorPointInCenter);
    void fitToContainerAnimated(bool animated);
    // Points of the image (in its coordinate system, as transformPointFromImageCoordinateSystem
    // takes them) that fitting must bring into view besides the picture: the corners of a
    // layer being transformed that reaches past the picture, with their handles. The picture
    // stays centred; the zoom goes down until they are in too, and zooming out may go that
    // far. Empty fits the picture alone.
    void setPointsToFit(const std::vector<ui::Point>& imagePoints);
    const std::vector<ui::Point>& pointsToFit() const { return m_pointsToFit; }
    void setTransform(const ui::Transform3D& transform, uint8_t animation, const ui::Transform3D& startTransform);
    void setPosition(ui::Point position, uint8_t animation, ui::Point startPosition);
    void updateAnchorPointForZoomingShouldBeInCenter(bool center);
    const std::vector<double>& predefinedScales() const;
    const std::vector<double>& availableScales() const;
    std::vector<double> getAvailableScales() const;
    void adjustAvailableScales();
    double maxScale() const { return kMaxScale; }
    double minScale() const;
    void validateImageScale();
    void setImageScale(double scale);
    void validateZoomInAvailability();
    void validateZoomOutAvailability();
    void animationDidStop(ui::Animation& animation, bool finished) override;
    // The space bar held over the canvas pans (temporary hand mode) where the delegate allows.
    bool isEventSpaceBar(const ui::Event& event, bool* mouseInside) const;
    void keyDown(const ui::Event& event) override;
    void keyUp(const ui::Event& event) override;
    bool moveEnabledBySpacebar() const { return m_moveEnabledBySpacebar; }
    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    void leftMouseUp(const ui::Event& event) override;

    // --- Images, region updates and tiles (VXImageView+Preview.cpp)
    void configureForOriginalImage(const ImageRef& image);
    void configureForImage(const ImageRef& image, ui::Size size, const ImageRef& previewImage, const CropRef& cropDescription,
                           bool display, bool preserveScale);
    void setPreviewImage(const ImageRef& image);
    void setPreviewImage(const ImageRef& image, ui::Rect changedRect);
    void setPreviewLayerImage(const ImageRef& image);
    void setPreviewLayerImage(const ImageRef& image, ui::Rect rect);
    void setProcessedCroppedLowRes(const ImageRef& image);
    void setProcessedCroppedLowRes(const ImageRef& image, bool afterTransform);
    void setProcessedNotCroppedLowResImage(const ImageRef& image);
    // Transform mode's display (+Transform): the background without the layer, and over it
    // the layer's preview placed by the layer's transform and cut by its mask.
    void beginTransformModeForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, const ImageRef& transformedPreview,
                                    const ImageRef& transformedBackground, const ImageRef& transformedMask);
    void endTransformMode();
    std::shared_ptr<VXTransformedImageMaskLayer> transformedImageMaskLayer() const { return m_transformedImageMaskLayer; }
    void setCompareVisible(bool visible);
    void showPreviewLayer();
    void hidePreviewLayer();
    bool previewLayerHidden() const;
    void validateCroppedImageLayer();
    void adjustPreviewLayerGeometry(ui::Layer& layer);
    void regionDidChange();
    void validateCroppedImageLayerContents();
    // Hides the mask overlays until the next mask render (mask rendering comes with its piece).
    void hideMaskPreviewLayer();
    void validateMaskPreviewLayerVisibility();
    void drawLayerInContext(ui::Layer& layer, gfx::GraphicsContext& context) override;
    bool allowsImplicitAnimation(ui::Layer&, const std::string&) override { return false; }
    // A sample of what the view shows around point (view points), sampleSize device pixels;
    // empty when the point is not over the image.
    gfx::Image lensImageForPoint(ui::Point point, ui::Size sampleSize);
    void viewDidMoveToSuperview() override;

    // --- Painting in draw mode and the mask overlay (VXImageView+Drawing.cpp)
    // The point of the event as a fraction of the cropped picture as shown (upright, y up).
    ui::Point relatedPointForEvent(const ui::Event& event) const;
    // The pen pressure of the event where the pointer device reports one, else 1.
    double pressureForEvent(const ui::Event& event) const;
    bool isDrawingStroke() const { return m_drawingStroke; }
    void pressureChangeWithEvent(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;
    bool isShowMask() const { return m_showMask; }
    void setShowMask(bool show);
    ImageRef maskPreview() const { return m_maskPreview; }
    ImageRef lowResMaskPreview() const { return m_lowResMaskPreview; }
    // The mask of the visible region (white covered); nothing with the zero rectangle
    // clears it. Kept only while the mask shows.
    void setMaskPreview(const ImageRef& image, ui::Rect changedRect);
    // The whole mask at low resolution.
    void updateLowResMaskPreviewWithImage(const ImageRef& image, ui::Rect rect);

private:
    // Crop mode (VXImageView+Crop.cpp).
    void setCropMode(unsigned mode);
    void removeCropMonitor();
    void layoutCropLayer();
    void cropHoverUpdate(ui::Point pointInView);
    void cropMouseDown(const ui::Event& event);
    void cropMouseDragged(const ui::Event& event);
    void cropMouseUp(const ui::Event& event);
    double cropHandleCursorAngle(unsigned side) const;
    void observeCursorChanges();
    // Nothing turns the view's frame.
    double frameRotation() const { return 0; }

    void observeLayers();
    void rotatingLayerBoundsDidChange();
    void croppedImageLayerTransformDidChange();
    void keepRelativePosition(ui::Rect newBounds, ui::Rect oldBounds);
    double viewContentsScale() const;
    std::shared_ptr<ui::LayerDelegate> selfAsLayerDelegate();
    std::shared_ptr<ui::AnimationDelegate> selfAsAnimationDelegate();
    void drawLayerSynchronously(ui::Layer& layer);
    void setIsFit(bool fit) { m_isFit.set(fit); }
    // A zoom by factor or to actual size ends the fit of both canvases.
    void clearSyncViewFit();
    void panBy(ui::Point delta);
    // Draw-mode handling of the left button; false when the event is not a painting one.
    bool drawingMouseDown(const ui::Event& event);
    bool drawingMouseDragged(const ui::Event& event);
    bool drawingMouseUp(const ui::Event& event);

    std::weak_ptr<VXImageViewDelegate> m_delegate;
    unsigned m_mode = ModeIdle;
    unsigned m_lastMode = ModeIdle;
    unsigned m_orientation = 1;
    double m_imageScale = 0;
    base::Observable<bool> m_isFit { false };
    base::Observable<bool> m_isZoomInAvailable { false };
    base::Observable<bool> m_isZoomOutAvailable { false };
    bool m_navigationEnabled = true;
    bool m_dragging = false;
    CropRef m_cropDescription;
    // The frame of the description given last (see setCropDescription).
    std::optional<ui::Rect> m_lastGivenCropRect;
    // The description given last and the frame the canvas showed for it.
    CropRef m_lastGivenCropDescription;
    CropRef m_cropShownForLastGiven;

    ui::LayerPtr m_rotatingLayer;
    std::shared_ptr<VXOriginalImageLayer> m_originalImageLayer;
    std::shared_ptr<VXCroppedImageLayer> m_croppedImageLayer;
    std::shared_ptr<VXPreviewLayer> m_previewLayer;
    std::shared_ptr<VXPreviewLayer> m_maskPreviewLayer;
    std::shared_ptr<VXPreviewLayer> m_lowResMaskPreviewLayer;
    std::shared_ptr<VXCropLayer> m_cropLayer;
    std::shared_ptr<VXRestrictedBoundsLayer> m_transformedImageBackgroundLayer;
    std::shared_ptr<VXTransformedImageMaskLayer> m_transformedImageMaskLayer;

    ImageRef m_previewImage;
    ImageRef m_maskPreview;
    ImageRef m_lowResMaskPreview;
    ImageRef m_processedNotCropedLowResImage;
    ImageRef m_croppedPreview;

    std::weak_ptr<VXImageView> m_syncView;
    bool m_sendingSyncEvents = false;
    uint8_t m_movingState = 0;
    bool m_moveEnabledBySpacebar = false;
    double m_pressure = 1.0;
    bool m_drawingStroke = false;
    bool m_showMask = false;

    mutable std::vector<double> m_availableScales;
    std::vector<ui::Point> m_pointsToFit;
    // The zoom (device pixels per image pixel) that fits the picture and pointsToFit.
    double fitScale() const;
    ui::Rect m_lastRotatingBounds;
    ui::Transform3D m_lastCroppedTransform;
    std::vector<base::Observation> m_layerObservations;
    bool m_initialised = false;

    ui::Application::MonitorToken m_cropMonitor;
    ui::CursorPtr m_cachedDragCursor;
    bool m_ignoresInvalidateCursor = false;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
};
