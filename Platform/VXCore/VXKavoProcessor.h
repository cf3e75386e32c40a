#pragma once

#include "VXImageProcessorProtocol.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vxcore {
class SourceImage;
struct RenderRecipe;
struct FrameGeometry;
} // namespace vxcore

class VXImageLayer;
class VXLayerPixels;

// The engine's processor. The decoded picture and its pyramid are shared, read-only, with
// every copy; the layer stack, crop and orientation are the processor's own. Each change of
// state moves a version counter on, which is how copies know they are stale.
class VXKavoProcessor : public VXImageProcessorProtocol {
public:
    static std::shared_ptr<VXKavoProcessor> create();
    // A processor with the picture at path read on the calling thread; nullptr when
    // unreadable.
    static std::shared_ptr<VXKavoProcessor> initWithURL(const std::string& path);
    ~VXKavoProcessor() override;

    // Rendering
    void loadImageFromURL(const std::string& path, LoadCompletion completionHandler) override;
    std::string loadedImageDamage() const override { return m_loadedImageDamage; }
    void processImageRect(const gfx::Rect& rect, const gfx::Size& fitSize, bool obtainOriginalRoi, bool async,
                          RenderCompletion completionHandler) override;
    void processImageRect(const gfx::Rect& rect, const gfx::Size& fitSize, bool async,
                          RenderCompletion completionHandler) override;
    void processLowResWithCompletionHandler(RenderCompletion completionHandler) override;
    void processLowResWithCompletionHandler(RenderCompletion completionHandler, bool async) override;
    void processOriginalLowResWithCompletionHandler(RenderCompletion completionHandler) override;
    void processFullSizeImageWithColorspace(int colorSpace, const gfx::Size& newSize, int depth, bool disableShowMask,
                                            bool disableHotPixels, bool disableColdPixels, bool disableCache,
                                            FullSizeCompletion completionHandler) override;
    void processFullSizeImageWithColorspace(int colorSpace, const gfx::Size& newSize, int depth, bool disableShowMask,
                                            bool disableHotPixels, bool disableColdPixels, bool disableCache, bool async,
                                            FullSizeCompletion completionHandler) override;
    void processFullSizeImageWithColorspace(int colorSpace, int depth, FullSizeCompletion completionHandler) override;
    void processFullSizeStripsWithColorspace(int colorSpace, const gfx::Size& newSize, int depth, StripSink sink,
                                             StripsCompletion completionHandler) override;
    ImageRef originalTileForRect(const gfx::Rect& rect, const gfx::Size& fitToSize) override;

    // Copies
    void obtainSyncronizedCopy(CopyCompletion completion) override;
    void obtainSyncronizedCopy(CopyCompletion completion, bool workInBackground) override;
    void obtainCopyAndDisableShowMask(bool disableShowMask, CopyCompletion completion) override;
    void obtainCopyAndDisableShowMask(bool disableShowMask, bool useCache, bool workInBackground, bool sync,
                                      CopyCompletion completion) override;
    void obtainCloneAndStampProcessor(CopyCompletion completion) override;
    void obtainProcessorWithRasterizedImage(CopyCompletion completion) override;
    void obtainLuminosityMask(std::function<void(std::shared_ptr<VXLayerMaskProtocol>)> completion) override;
    bool isInvalid() const override;

    // Picture
    ImageRef originalImage() const override;
    ImageRef originalCroppedImage() const override;
    std::shared_ptr<VXExifInfo> exifInfo() const override { return m_exif; }
    int orientation() const override { return m_orientation; }
    // The ICC profile of the picture's own colour space, which full-size renders with
    // colour-space code 0 are in; empty for sRGB.
    std::vector<uint8_t> workingColorProfile() const;
    // The same of any processor: empty (sRGB) for one that is not this engine's.
    static std::vector<uint8_t> workingColorProfileOf(const VXImageProcessorProtocol& processor);
    // The ICC profile of the colour space the engine holds the picture's values in, which
    // the whole-canvas result (getFullResultWithCompletionHandler) is in and an image layer's
    // pixels are converted into; empty for sRGB. It differs from workingColorProfile where
    // an 8-bit picture's values were re-encoded under the sRGB tone curve.
    static std::vector<uint8_t> pixelColorProfileOf(const VXImageProcessorProtocol& processor);
    gfx::Size imageSize() const override;
    gfx::Size canvasSize() const override;
    void rotateFlip(int operation) override;
    std::shared_ptr<VXNCropDescription> cropDescription() const override { return m_crop; }
    void setCropDescription(const std::shared_ptr<VXNCropDescription>& description) override;
    void getTemperature(float& temperature, float& tint, const gfx::Point& originalImagePixelPoint) const override;
    bool getPixelFromOriginalImageX(int x, int y, int& red, int& green, int& blue) const override;
    bool isProcessing() const override { return m_inFlight.load() > 0; }

    // Layers
    const std::vector<LayerRef>& layers() const override { return m_layers; }
    LayerRef activeLayer() const override { return m_activeLayer.lock(); }
    void setActiveLayer(const LayerRef& layer) override;
    LayerRef editedLayer() const override { return m_editedLayer.lock(); }
    void setEditedLayer(const LayerRef& layer) override;
    LayerRef createLayerAtIndex(size_t index) override;
    LayerRef createLayer() override;
    void removeLayer(const LayerRef& layer) override;
    LayerRef duplicateLayer(const LayerRef& layer) override;
    void moveLayer(const LayerRef& layer, size_t toIndex) override;
    void mergeLayersWithIndexes(const std::vector<size_t>& indexes, bool leaveState, Completion completion) override;
    bool canAddNewLayers() const override;
    bool canAddNewFilters() const override;
    std::shared_ptr<VXIPEffectsProvider> effectsProvider() const override;

    // Display flags
    bool showMask() const override { return m_showMask; }
    void setShowMask(bool show) override;
    bool showHotPixels() const override { return m_showHotPixels; }
    void setShowHotPixels(bool show) override;
    bool showColdPixels() const override { return m_showColdPixels; }
    void setShowColdPixels(bool show) override;

    // Mask clipboard
    bool copyMask() override;
    bool pasteMask() override;
    bool canReadMaskFromPasteboard() const override;

    // Tools (erase layers and clone and stamp are not available yet; masks are)
    bool beginStroke() override;
    bool updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity, double softness) override;
    bool endStroke() override;
    gfx::Point clonePoint() const override { return m_clonePoint; }
    void setClonePoint(const gfx::Point& point) override;
    gfx::Point stampPoint() const override { return m_stampPoint; }
    void setStampPoint(const gfx::Point& point) override;
    bool enoughChangesForApply() const override;
    void previewAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                double softness) override;
    bool eraseMode() const override { return m_eraseMode; }
    void setEraseMode(bool erase) override { m_eraseMode = erase; }
    LayerRef makeNewEraseLayer() override;
    void clearEraseLayer() override;
    bool applyEraseCompletion(Completion completion, std::string* error) override;
    void applyErase(EraseSuccess success, EraseFailure failure) override;
    LayerRef getLastTextureLayer() const override;
    bool copyMaskFromLayer(const LayerRef& layer) override;
    bool pasteMaskToLayer(const LayerRef& layer) override;
    void obtainMaskPreviewAtRoi(const gfx::Rect& roi, const gfx::Size& size,
                                std::function<void(ImageRef)> completionHandler) override;
    // The mask of layer over a region of the cropped picture at size pixels: white where it
    // covers, or (coverageAsAlpha) its coverage as the alpha of white; nothing without a mask.
    ImageRef maskPreviewOfLayer(const LayerRef& layer, const gfx::Rect& roi, const gfx::Size& size,
                                bool coverageAsAlpha) const;
    void obtainImageLayerPreviewAndBackgroundProcessors(
        std::function<void(ProcessorRef preview, ProcessorRef background)> completion, const LayerRef& forLayer) override;
    void getFullResultWithCompletionHandler(FullSizeCompletion completionHandler, bool lowRes) override;
    void setRoi(const gfx::Rect& roi) override { m_roi = roi; }
    void cancelPreview() override;
    void setResultCallback(CloneResultHandler handler) override;
    void setOriginalCallback(CloneOriginalHandler handler) override;
    void setPreviewCallback(ClonePreviewHandler handler) override;
    void setSize(const gfx::Size& size) override;
    void startCheckingNeedUpdateStatus() override;
    void stopCheckingNeedUpdateStatus() override { m_checkingNeedUpdate = false; }
    bool isCheckingNeedUpdateStatus() const { return m_checkingNeedUpdate; }

    // Housekeeping
    std::shared_ptr<VXHistoryManager> historyManager() const override { return m_historyManager; }
    // The manager records this processor's changes from then on (its first step is the
    // state at that moment when it has none).
    void setHistoryManager(const std::shared_ptr<VXHistoryManager>& manager) override;
    void setNotify(bool notify) override { m_notify = notify; }
    bool notify() const override { return m_notify; }
    void clearMemory() override;

    // --- Engine side
    static constexpr size_t kMaximumLayers = 10;
    static constexpr size_t kMaximumFilters = 32;
    // Called by layers, effects and parameters after a change: moves the version on, tells
    // the history and announces kVXImageProcessorStateDidChange with the change type.
    // Changes with one coalescing key in a row make one history step (a slider drag);
    // actionName names the step when no name was registered.
    void stateDidChange(const std::string& changeType, const std::string& coalescingKey = {},
                        const std::string& actionName = {});
    // A change renders must see but history must not record yet (a stroke in progress).
    void renderStateDidChange();
    // The whole editable state: orientation, crop, layers with their filters, values and
    // masks, and the active layer. Masks are kept as objects (see VXHistoryManager).
    base::Value stateDictionary() const;
    // Puts a state back and announces it; false (and nothing changed) when it is malformed.
    bool restoreState(const base::Value& state, std::string* error = nullptr);
    // activeLayerUUID: a layer to make active when the restored stack holds it.
    bool restoreState(const base::Value& state, std::string* error, const std::string& activeLayerUUID);
    // The stored picture's size (orientation not applied): the size of masks.
    gfx::Size pictureSize() const;
    const vxcore::SourceImage* source() const { return m_source.get(); }
    uint64_t stateVersion() const { return m_version.load(); }
    // The render snapshot of the current state.
    std::shared_ptr<const vxcore::RenderRecipe> makeRecipe() const;
    // The same for the bottom layerCount layers alone.
    std::shared_ptr<const vxcore::RenderRecipe> makeRecipe(size_t layerCount) const;
    vxcore::FrameGeometry frameGeometry() const;
    gfx::Point croppedRelativeToStoredPixel(const gfx::Point& relative) const override;
    // The cropped frame as it lies on the canvas: its rectangle (canvas pixels, y up) turned
    // about its centre. Points of the frame are pixels from its bottom left corner, y up.
    struct CroppedFrame {
        gfx::Rect crop;
        double cosR = 1, sinR = 0;
        gfx::Point toCanvas(const gfx::Point& framePoint) const;
        gfx::Point fromCanvas(const gfx::Point& canvasPoint) const;
        // The frame's box (whole pixels) around a box of the canvas.
        gfx::Rect canvasBoxToCropped(const gfx::Rect& canvasBox) const;
    };
    CroppedFrame croppedFrame() const;
    // Canvas pixels (upright, uncropped, y up) to pixels of the stored picture (y up).
    gfx::Point canvasPixelToStoredPixel(const gfx::Point& canvasPixel) const;
    // A crop brought inside the picture: the rectangle cut to the canvas, the rotation kept
    // within a turn. nullptr when it cannot be used (not finite, or nothing of it on the
    // picture); without a picture the description is only checked for finite values. The
    // canvas is that of the given orientation (0: the current one).
    std::shared_ptr<VXNCropDescription> checkedCrop(const VXNCropDescription& description, std::string* error,
                                                    int orientation = 0) const;
    bool hasImage() const { return m_source != nullptr; }
    // Low-resolution render size: the longer side of whole-picture previews.
    static constexpr int kLowResSide = 1024;
    static constexpr int kThumbnailSide = 256;
    // A JPEG is decoded first at the smallest reduced size whose longer side still has
    // kPreviewDecodeSide pixels (a first preview of a large window's size, drawn without the
    // full decode) when it is that large, else kDeferredDecodeSide (enough for a canvas on
    // a common screen); its full size on demand.
    static constexpr int kDeferredDecodeSide = 1024;
    static constexpr int kPreviewDecodeSide = 1600;
    // Starts reading the picture at path on a pool thread, ahead of its load (a photo named
    // when the application starts is read while the application builds its window). The
    // next loadImageFromURL takes what was read, waiting for it if need be, when it loads
    // the same, unchanged file; otherwise the read is let go. One picture at a time.
    static void prefetchImageAtURL(const std::string& path);
    // What the read started by prefetchImageAtURL found in the picture at path, once it is
    // done (waiting for it): why it cannot be read, what of it is damaged, its size. The read
    // stays for the load. Nothing when no read of that file was started.
    struct PictureCheck {
        std::string error;  // the picture cannot be read
        std::string damage; // it was read, but its file is damaged or cut short
        int width = 0;
        int height = 0;
    };
    static std::optional<PictureCheck> checkPrefetchedPicture(const std::string& path);
    // How many pictures were read from files so far (each load, each prefetch).
    static int picturesRead();
    // Tests: stands between a finished asynchronous render and its delivery on the main
    // thread. The hook gets the delivery on the render's thread; when it answers true it
    // has taken the delivery and runs it when it likes (on the main thread), otherwise the
    // delivery is posted as always. Empty: no hook.
    using DeliveryHook = std::function<bool(std::function<void()>& delivery)>;
    static void setDeliveryHookForTesting(DeliveryHook hook);
    // Renders (and loads) asked for and not delivered yet, over every processor, and the
    // most there were at once since resetPeakRendersInFlight: what fast input must keep
    // bounded.
    static int rendersInFlight();
    static int peakRendersInFlight();
    static void resetPeakRendersInFlight();

private:
    struct LoadedPicture;
    struct Prefetch;
    // The prefetched read if it is of the file at path as it is now; the slot empties
    // either way.
    static std::shared_ptr<Prefetch> takePrefetch(const std::string& path);
    static std::shared_ptr<Prefetch>& prefetchSlot();
    VXKavoProcessor() = default;
    static LoadedPicture readPicture(const std::string& path);
    bool install(LoadedPicture& loaded, const std::string& path);
    std::shared_ptr<VXKavoProcessor> makeCopy(bool disableShowMask) const;
    void announce(const std::string& name, const base::Value& userInfo = {});
    void attach(const std::shared_ptr<VXImageLayer>& layer);
    // A layer or filter named by the UUIDs from its top-level layer down to itself, which
    // finds it again among layers made anew from a history step.
    LayerRef layerAtIdentityPath(const std::vector<std::string>& path) const;
    // The UUIDs that lead to the layer or filter (empty when it is not in the stack).
    std::vector<std::string> identityPathOf(const LayerRef& layer) const;
    void beginProcessing();
    void endProcessing();
    // Runs work on the pool (or here when async is off) and delivers its result once, on
    // the main thread for a main-thread request. The processor counts as processing until
    // the delivery is done, or until the work is done with endBeforeDelivery (a load, whose
    // delivery is the document setting itself up, not the engine's work).
    template <typename Result>
    void dispatchRender(bool async, std::function<Result()> work, std::function<void(Result)> deliver,
                        bool endBeforeDelivery = false);
    // The whole canvas (upright, uncropped) with every layer, 16 bits, at size (empty: the
    // canvas's own); delivered on the main thread with the canvas rectangle and the size.
    void processWholeCanvas(const gfx::Size& size, FullSizeCompletion completionHandler);
    // makeSource (run on the render's thread) gives the picture to render in place of the
    // processor's own (a clone preview's pixels); none: the processor's picture.
    using SourceMaker = std::function<std::shared_ptr<const vxcore::SourceImage>()>;
    void renderRegion(const gfx::Rect& rect, const gfx::Size& fitSize, bool withOriginal, bool processed,
                      bool uncropped, bool async, RenderCompletion completion, SourceMaker makeSource = {});

    std::shared_ptr<const vxcore::SourceImage> m_source;
    ImageRef m_original;
    std::shared_ptr<VXExifInfo> m_exif;
    std::string m_loadedImageDamage;
    int m_orientation = 1;
    std::shared_ptr<VXNCropDescription> m_crop;
    std::vector<LayerRef> m_layers;
    std::weak_ptr<VXImageLayerProtocol> m_activeLayer;
    std::weak_ptr<VXImageLayerProtocol> m_editedLayer;
    std::shared_ptr<VXHistoryManager> m_historyManager;
    bool m_notify = true;
    bool m_showMask = false;
    bool m_showHotPixels = false;
    bool m_showColdPixels = false;
    std::atomic<uint64_t> m_version { 0 };
    std::atomic<int> m_inFlight { 0 };
    // A copy remembers its source and the source's version when it was made.
    std::weak_ptr<const VXKavoProcessor> m_origin;
    uint64_t m_originVersion = 0;
    bool m_isCopy = false;
    gfx::Point m_clonePoint;
    gfx::Point m_stampPoint;
    bool m_eraseMode = false;
    gfx::Rect m_roi;
    bool m_checkingNeedUpdate = false;
    // Clone and stamp: the processor's own pixels (a rasterized copy) that strokes change.
    struct CloneCanvas;
    std::shared_ptr<CloneCanvas> m_clone;
    // The layer whose mask marks what erasing fills (makeNewEraseLayer).
    std::weak_ptr<VXImageLayerProtocol> m_eraseLayer;
    bool m_eraseInProgress = false;
    // The layer that holds the last fill's picture (one at a time: a new fill replaces it).
    std::weak_ptr<VXImageLayerProtocol> m_eraseResultLayer;
    // Runs the fill; done(success, title, message) once on the main thread.
    void runErase(std::function<void(bool, const std::string&, const std::string&)> done);
    void rebuildCloneSource();
    // Clone and stamp renders for the callbacks: the whole region (coalesced to one per turn
    // of the main queue), a part of it that strokes changed (cropped pixels, y up), the
    // low-resolution preview. Renders finish in any order: one of a picture older than
    // what the canvas was last given is not shown, and the whole region is rendered anew.
    void scheduleCloneRegionRender();
    void renderCloneRegion();
    void renderCloneRegionPart(const gfx::Rect& changedCropped);
    void renderClonePreview();
    // A part of the region (cropped pixels, y up) grown to whole pixels of the region's
    // image: the part's place in that image and the region it covers. False: nothing of it.
    bool cloneRegionPart(const gfx::Rect& changedCropped, gfx::Rect& changed, gfx::Rect& partRoi) const;
    // The hover preview: what a dab under the pointer would place, shown over the part of
    // the region it reaches and never put into the picture. One render at a time; the
    // latest request is rendered next, together with the part the previous one covered.
    void renderHoverPreview();
    void hoverPreviewDidEnd(bool dropped);
    // The picture's own pixels as a tool changed them (clone strokes, erasing); the states
    // the history keeps carry it, so undo inside a tool session brings pixels back.
    struct EditedPicture : base::Object {
        std::shared_ptr<const vxcore::SourceImage> source;
        ImageRef original;
    };
    std::shared_ptr<EditedPicture> m_editedPicture; // nullptr: the picture as loaded
    std::shared_ptr<EditedPicture> m_loadedPicture; // kept from the first tool change on
    // Around a tool's change of the pixels: keeps the loaded picture (before the first
    // change), then records the pixels now in m_source / m_original as the edited picture.
    void pictureWillChange();
    void pictureDidChange();
    // The clone canvas follows pixels a restore put back.
    void cloneCanvasDidRestore();
    // The source and the target a restore put back, both told to the canvas.
    void restoreClonePoints(const gfx::Point& clone, const gfx::Point& stamp);
    void installMerge(const std::shared_ptr<VXLayerPixels>& pixels, const std::vector<LayerRef>& merged, bool leaveState);
};
