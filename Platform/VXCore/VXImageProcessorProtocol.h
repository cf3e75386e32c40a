#pragma once

#include "Geometry.h"
#include "Object.h"
#include "VXExifInfo.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProtocol.h"
#include "VXNCropDescription.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXHistoryManager;
class VXIPEffectsProvider;
class VXLayerMaskProtocol;

// The image engine's processor: one photograph, its layer stack and crop, and renders of
// it. Model calls are made on the main thread. Renders run on the engine's worker pool;
// each completion is called exactly once — on the main thread for a request made there,
// on the calling thread when asynchronous delivery is off. Requests are never cancelled.
class VXImageProcessorProtocol : public base::Object {
public:
    using ImageRef = std::shared_ptr<VXImageProtocol>;
    using ProcessorRef = std::shared_ptr<VXImageProcessorProtocol>;
    using LayerRef = std::shared_ptr<VXImageLayerProtocol>;
    // Loading: the image (upright for display) and a thumbnail; both nullptr when unreadable.
    using LoadCompletion = std::function<void(ImageRef image, ImageRef thumbnail)>;
    // Region renders: the rendered image, a thumbnail of the whole processed picture, the
    // unprocessed image of the same region (when asked for), and the request's rectangle
    // and size echoed. Images are nullptr when nothing could be rendered.
    using RenderCompletion = std::function<void(ImageRef image, ImageRef thumbnail, ImageRef original,
                                                gfx::Rect rect, gfx::Size size)>;
    // Full-size renders: the image, the rectangle rendered (the whole cropped picture) and
    // the size of the result.
    using FullSizeCompletion = std::function<void(ImageRef image, gfx::Rect rect, gfx::Size size)>;
    using CopyCompletion = std::function<void(ProcessorRef copy)>;
    using Completion = std::function<void()>;

    // --- Loading
    virtual void loadImageFromURL(const std::string& path, LoadCompletion completionHandler) = 0;
    // After a load: empty when the file was whole; otherwise what the decoder said was wrong
    // with it (damaged data, or data that ends early), the picture being what could be read.
    virtual std::string loadedImageDamage() const { return {}; }

    // --- Renders. Rectangles are in pixels of the cropped picture (y up); an empty
    // rectangle means all of it. Sizes are the pixel size of the result.
    virtual void processImageRect(const gfx::Rect& rect, const gfx::Size& fitSize, bool obtainOriginalRoi, bool async,
                                  RenderCompletion completionHandler) = 0;
    virtual void processImageRect(const gfx::Rect& rect, const gfx::Size& fitSize, bool async,
                                  RenderCompletion completionHandler) = 0;
    // The whole cropped picture at preview size (the second image is the thumbnail).
    virtual void processLowResWithCompletionHandler(RenderCompletion completionHandler) = 0;
    virtual void processLowResWithCompletionHandler(RenderCompletion completionHandler, bool async) = 0;
    // The whole uncropped picture with its edits at preview size (what crop mode shows).
    virtual void processOriginalLowResWithCompletionHandler(RenderCompletion completionHandler) = 0;
    // Colour space codes: 0 the image's own, 1 sRGB, 2 Adobe RGB, 3 ProPhoto RGB,
    // 4 Display P3. Depth 8 or 16. An empty newSize renders at the cropped size.
    virtual void processFullSizeImageWithColorspace(int colorSpace, const gfx::Size& newSize, int depth,
                                                    bool disableShowMask, bool disableHotPixels,
                                                    bool disableColdPixels, bool disableCache,
                                                    FullSizeCompletion completionHandler) = 0;
    virtual void processFullSizeImageWithColorspace(int colorSpace, const gfx::Size& newSize, int depth,
                                                    bool disableShowMask, bool disableHotPixels,
                                                    bool disableColdPixels, bool disableCache, bool async,
                                                    FullSizeCompletion completionHandler) = 0;
    virtual void processFullSizeImageWithColorspace(int colorSpace, int depth, FullSizeCompletion completionHandler) = 0;
    // The same full-size render (show mask and clipping marks off), handed over strip by
    // strip from the top as it is finished, so the whole picture is never held: the sink
    // gets each strip (rows y .. y + rows - 1 in the strip's first rows, RGBA8 or RGBA16
    // straight alpha by depth) on a worker thread, one call at a time, and false from it
    // stops the render. The completion is then called once, like a render's, with whether
    // every row was rendered and taken. This form renders the whole picture and hands it
    // over as one strip; the engine's own processor streams.
    using StripSink = std::function<bool(const gfx::Image& strip, int y, int rows)>;
    using StripsCompletion = std::function<void(bool finished)>;
    virtual void processFullSizeStripsWithColorspace(int colorSpace, const gfx::Size& newSize, int depth, StripSink sink,
                                                     StripsCompletion completionHandler)
    {
        processFullSizeImageWithColorspace(colorSpace, newSize, depth, true, true, true, true,
                                           [sink, completionHandler](ImageRef image, gfx::Rect, gfx::Size) {
                                               gfx::Image pixels = image ? image->CGImage() : gfx::Image();
                                               const bool ok = !pixels.isEmpty() && sink
                                                   && sink(pixels, 0, pixels.pixelHeight());
                                               if (completionHandler)
                                                   completionHandler(ok);
                                           });
    }
    // A tile of the unprocessed, uncropped picture (canvas pixels, y up), at once.
    virtual ImageRef originalTileForRect(const gfx::Rect& rect, const gfx::Size& fitToSize) = 0;

    // --- Copies: they share the picture and copy the state; the source is never disturbed.
    virtual void obtainSyncronizedCopy(CopyCompletion completion) = 0;
    virtual void obtainSyncronizedCopy(CopyCompletion completion, bool workInBackground) = 0;
    // Also answers the form obtainCopyAndDisableShowMask:completion:.
    virtual void obtainCopyAndDisableShowMask(bool disableShowMask, CopyCompletion completion) = 0;
    virtual void obtainCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground, bool sync,
                                              CopyCompletion completion) = 0;
    virtual void obtainCloneAndStampProcessor(CopyCompletion completion) = 0;
    virtual void obtainProcessorWithRasterizedImage(CopyCompletion completion) = 0;
    virtual void obtainLuminosityMask(std::function<void(std::shared_ptr<VXLayerMaskProtocol>)> completion) = 0;
    // True once the processor this copy came from has changed since.
    virtual bool isInvalid() const = 0;

    // --- Picture
    virtual ImageRef originalImage() const = 0;        // as stored (orientation not applied)
    virtual ImageRef originalCroppedImage() const = 0; // upright and cropped, unprocessed
    virtual std::shared_ptr<VXExifInfo> exifInfo() const = 0;
    virtual int orientation() const = 0;                // 1..8
    virtual gfx::Size imageSize() const = 0;            // the cropped picture's size
    virtual gfx::Size canvasSize() const = 0;           // upright, uncropped
    // 0 turn left, 1 turn right, 2 flip horizontally, 3 flip vertically.
    virtual void rotateFlip(int operation) = 0;
    virtual std::shared_ptr<VXNCropDescription> cropDescription() const = 0;
    virtual void setCropDescription(const std::shared_ptr<VXNCropDescription>& description) = 0;
    // Fractions of the cropped picture as the user sees it (upright, y up) to pixels of the
    // picture as stored (y up), through the crop (its corner and turn) and the orientation.
    virtual gfx::Point croppedRelativeToStoredPixel(const gfx::Point& relative) const = 0;
    // Colour temperature (kelvin) and tint of the colour at a pixel of the original (y up).
    virtual void getTemperature(float& temperature, float& tint, const gfx::Point& originalImagePixelPoint) const = 0;
    // The colour (0..255 per channel, encoded sRGB) of a pixel of the original as stored
    // (y up); false, and the values left as they were, outside the picture.
    virtual bool getPixelFromOriginalImageX(int x, int y, int& red, int& green, int& blue) const = 0;
    virtual bool isProcessing() const = 0;

    // --- Layers (index 0 is the bottom)
    virtual const std::vector<LayerRef>& layers() const = 0;
    virtual LayerRef activeLayer() const = 0;
    virtual void setActiveLayer(const LayerRef& layer) = 0;
    virtual LayerRef editedLayer() const = 0;
    virtual void setEditedLayer(const LayerRef& layer) = 0;
    virtual LayerRef createLayerAtIndex(size_t index) = 0;
    virtual LayerRef createLayer() = 0; // on top
    virtual void removeLayer(const LayerRef& layer) = 0;
    virtual LayerRef duplicateLayer(const LayerRef& layer) = 0;
    virtual void moveLayer(const LayerRef& layer, size_t toIndex) = 0;
    virtual void mergeLayersWithIndexes(const std::vector<size_t>& indexes, bool leaveState, Completion completion) = 0;
    virtual bool canAddNewLayers() const = 0;
    virtual bool canAddNewFilters() const = 0;
    virtual std::shared_ptr<VXIPEffectsProvider> effectsProvider() const = 0;

    // --- Display flags
    virtual bool showMask() const = 0;
    virtual void setShowMask(bool show) = 0;
    virtual bool showHotPixels() const = 0;
    virtual void setShowHotPixels(bool show) = 0;
    virtual bool showColdPixels() const = 0;
    virtual void setShowColdPixels(bool show) = 0;

    // --- Mask clipboard
    virtual bool copyMask() = 0;
    virtual bool pasteMask() = 0;
    virtual bool canReadMaskFromPasteboard() const = 0;

    // --- Tools. Clone and stamp: obtainCloneAndStampProcessor gives a processor over a
    // rasterized copy; its clonePoint (source) and stampPoint (target) are in pixels of the
    // cropped picture (y up); strokes take points relative to its canvasSize and copy the
    // picture from the source offset under soft dabs (erase mode brings the copy's
    // starting pixels back); getFullResultWithCompletionHandler renders the result: the whole
    // picture, upright and uncropped, for any processor.
    // Erasing: makeNewEraseLayer adds a layer whose mask (painted by the erase tool) marks
    // what to remove; applyEraseCompletion fills that area from its surroundings in the
    // processor's own pixels and calls the completion once, on the main thread, whether it
    // succeeds or not (false and the error at once when there is nothing to erase).
    // Image-layer preview processors are not available yet: they log and complete with
    // nothing. The mask clipboard between
    // layers and mask previews (obtainMaskPreviewAtRoi: the edited layer's mask over a
    // region of the cropped picture, white covered) work.
    virtual bool beginStroke() = 0;
    virtual bool updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity, double softness) = 0;
    virtual bool endStroke() = 0;
    virtual gfx::Point clonePoint() const = 0;
    virtual void setClonePoint(const gfx::Point& point) = 0;
    virtual gfx::Point stampPoint() const = 0;
    virtual void setStampPoint(const gfx::Point& point) = 0;
    // Clone and stamp: true once a stroke has changed the picture.
    virtual bool enoughChangesForApply() const = 0;
    // The brush under the pointer before painting (a hover preview); nothing changes.
    virtual void previewAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                        double softness) = 0;
    virtual bool eraseMode() const = 0;
    virtual void setEraseMode(bool erase) = 0;
    virtual LayerRef makeNewEraseLayer() = 0;
    virtual void clearEraseLayer() = 0;
    virtual bool applyEraseCompletion(Completion completion, std::string* error) = 0;
    // The same fill, answered by exactly one of two closures, on the main thread: success
    // with the layer that holds the filled picture (the topmost image layer; its texture is
    // a file in the history's resources when the processor has a history), or failure with
    // a title and a message for the user. Nothing marked is a failure too.
    using EraseSuccess = std::function<void(LayerRef result)>;
    using EraseFailure = std::function<void(const std::string& title, const std::string& message)>;
    virtual void applyErase(EraseSuccess success, EraseFailure failure)
    {
        auto failed = std::make_shared<bool>(false);
        std::string error;
        auto self = shared_from_this();
        const bool started = applyEraseCompletion(
            [self, failed, success] {
                if (!*failed && success)
                    success(std::static_pointer_cast<VXImageProcessorProtocol>(self)->getLastTextureLayer());
            },
            &error);
        if (!started) {
            *failed = true;
            if (failure)
                failure("Erase failed", error);
        }
    }
    virtual LayerRef getLastTextureLayer() const = 0;
    virtual bool copyMaskFromLayer(const LayerRef& layer) = 0;
    virtual bool pasteMaskToLayer(const LayerRef& layer) = 0;
    virtual void obtainMaskPreviewAtRoi(const gfx::Rect& roi, const gfx::Size& size,
                                        std::function<void(ImageRef)> completionHandler) = 0;
    virtual void obtainImageLayerPreviewAndBackgroundProcessors(
        std::function<void(ProcessorRef preview, ProcessorRef background)> completion, const LayerRef& forLayer) = 0;
    virtual void getFullResultWithCompletionHandler(FullSizeCompletion completionHandler, bool lowRes) = 0;
    virtual void setRoi(const gfx::Rect& roi) = 0;
    virtual void cancelPreview() = 0;
    // Clone and stamp: what the processor shows of the region set by setRoi (cropped
    // picture pixels, y up) at the size set by setSize, delivered on the main thread. The
    // result comes whole after the region changes (changed rectangle zero) and in parts
    // after each stroke step (the part's place in the region's image, pixels, y up); with
    // the size and rectangle of the region it belongs to. The original is the region
    // unprocessed; the preview the whole cropped picture at low resolution after each
    // stroke. Setting none clears a callback; other processors ignore them.
    using CloneResultHandler = std::function<void(ImageRef image, gfx::Size size, gfx::Rect rect, gfx::Rect changedRect)>;
    using CloneOriginalHandler = std::function<void(ImageRef image, gfx::Size size, gfx::Rect rect)>;
    using ClonePreviewHandler = std::function<void(ImageRef image)>;
    virtual void setResultCallback(CloneResultHandler) { }
    virtual void setOriginalCallback(CloneOriginalHandler) { }
    virtual void setPreviewCallback(ClonePreviewHandler) { }
    virtual void setSize(const gfx::Size&) { }
    virtual void startCheckingNeedUpdateStatus() = 0;
    // Ends what startCheckingNeedUpdateStatus began (the document asks when it goes away).
    virtual void stopCheckingNeedUpdateStatus() = 0;

    // --- Housekeeping
    virtual std::shared_ptr<VXHistoryManager> historyManager() const = 0;
    virtual void setHistoryManager(const std::shared_ptr<VXHistoryManager>& manager) = 0;
    // Notifications off (false) while a caller builds a state it will not show.
    virtual void setNotify(bool notify) = 0;
    virtual bool notify() const = 0;
    // Drops caches (decoded textures, masks' render coverage); the picture stays.
    virtual void clearMemory() = 0;
};
