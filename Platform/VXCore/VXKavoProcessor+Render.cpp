#include "VXKavoProcessor.h"

#include "ImageIO/ColorSpace.h"
#include "Log.h"
#include "Pipeline/VXPictureDecoder.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "Pipeline/VXStreamedExport.h"
#include "Pipeline/VXWorkerPool.h"
#include "RunLoop.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXDeferredImage.h"
#include "VXImageLayer.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {

gfx::Size fitInside(const gfx::Size& size, double side)
{
    if (size.isEmpty())
        return {};
    double k = std::min(1.0, side / std::max(size.width, size.height));
    return { std::max(1.0, std::round(size.width * k)), std::max(1.0, std::round(size.height * k)) };
}

int pixels(double v)
{
    return std::max(1, static_cast<int>(std::lround(v)));
}

// Renders that are shown (previews, thumbnails, the original): in the screen's colours.
const vxcore::OutputOptions kForDisplay { gfx::PixelFormat::RGBA8Premultiplied, 0, true };

// What identifies a file's contents closely enough to reuse a read of it made moments ago.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};

    static std::optional<FileStamp> of(const std::string& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return FileStamp { info.st_dev, info.st_ino, info.st_size, info.st_mtim };
    }
    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }
};

std::atomic<int> s_picturesRead { 0 };
std::atomic<int> s_rendersInFlight { 0 };
std::atomic<int> s_peakRendersInFlight { 0 };

// Never destroyed: a render still finishing on a worker thread while the process ends
// reads them after static destruction.
std::mutex& deliveryHookLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

VXKavoProcessor::DeliveryHook& deliveryHook()
{
    static auto* hook = new VXKavoProcessor::DeliveryHook;
    return *hook;
}

// Whether a test's hook took the delivery.
bool deliveryTakenByHook(std::function<void()>& delivery)
{
    VXKavoProcessor::DeliveryHook hook;
    {
        std::lock_guard lock(deliveryHookLock());
        hook = deliveryHook();
    }
    return hook && hook(delivery);
}

} // namespace

int VXKavoProcessor::rendersInFlight()
{
    return s_rendersInFlight.load();
}

int VXKavoProcessor::peakRendersInFlight()
{
    return s_peakRendersInFlight.load();
}

void VXKavoProcessor::resetPeakRendersInFlight()
{
    s_peakRendersInFlight.store(s_rendersInFlight.load());
}

void VXKavoProcessor::beginProcessing()
{
    const int now = s_rendersInFlight.fetch_add(1) + 1;
    for (int peak = s_peakRendersInFlight.load(); now > peak && !s_peakRendersInFlight.compare_exchange_weak(peak, now);) {
    }
    if (m_inFlight.fetch_add(1) == 0)
        announce(VXImageProcessorDidStartProcessingNotification);
}

void VXKavoProcessor::endProcessing()
{
    s_rendersInFlight.fetch_sub(1);
    if (m_inFlight.fetch_sub(1) == 1)
        announce(VXImageProcessorDidEndProcessingNotification);
}

template <typename Result>
void VXKavoProcessor::dispatchRender(bool async, std::function<Result()> work, std::function<void(Result)> deliver,
                                     bool endBeforeDelivery)
{
    auto me = self<VXKavoProcessor>();
    beginProcessing();
    if (!async) {
        Result result = work();
        if (endBeforeDelivery)
            endProcessing();
        deliver(std::move(result));
        if (!endBeforeDelivery)
            endProcessing();
        return;
    }
    const bool fromMain = vxcore::isMainThread();
    vxcore::WorkerPool::shared().async(
        [me, work = std::move(work), deliver = std::move(deliver), fromMain, endBeforeDelivery]() mutable {
            auto result = std::make_shared<Result>(work());
            auto finish = [me, deliver = std::move(deliver), result, endBeforeDelivery] {
                if (endBeforeDelivery)
                    me->endProcessing();
                deliver(std::move(*result));
                if (!endBeforeDelivery)
                    me->endProcessing();
            };
            if (fromMain) {
                std::function<void()> delivery = std::move(finish);
                if (!deliveryTakenByHook(delivery))
                    base::RunLoop::main().post(std::move(delivery));
            } else {
                finish();
            }
        });
}

void VXKavoProcessor::setDeliveryHookForTesting(DeliveryHook hook)
{
    std::lock_guard lock(deliveryHookLock());
    deliveryHook() = std::move(hook);
}

// --- Loading

struct VXKavoProcessor::LoadedPicture {
    std::shared_ptr<vxcore::SourceImage> source;
    gfx::Image original;
    int orientation = 1;
    std::shared_ptr<VXExifInfo> exif;
    gfx::Image thumbnail;
    std::string error;
    std::string damage; // the picture was read, but its file is damaged or cut short
    ImageRef deferredOriginal; // in place of original while the full size waits
};

VXKavoProcessor::LoadedPicture VXKavoProcessor::readPicture(const std::string& path)
{
    s_picturesRead.fetch_add(1);
    LoadedPicture loaded;
    // A large JPEG is decoded at the reduced size the canvas shows; its full size waits
    // until something asks for those pixels.
    // A picture in another colour space than sRGB keeps its own values: renders work on
    // them and convert only where an output asks for another space.
    vxcore::ReducedPicture reduced =
        vxcore::decodePictureReduced(path, kDeferredDecodeSide, kPreviewDecodeSide, true);
    vxcore::DecodedPicture& picture = reduced.picture;
    if (!picture.error.empty()) {
        loaded.error = picture.error;
        return loaded;
    }
    loaded.orientation = picture.orientation;
    loaded.damage = picture.damage;
    loaded.exif = VXExifInfo::fromMetadata(picture.exif, picture.tiff, path, picture.isRaw);
    if (reduced.decodeFull) {
        loaded.source = vxcore::SourceImage::createDeferred(reduced.width, reduced.height, picture.image, std::move(reduced.decodeFull), 96);
        if (!loaded.source->hasFullSize())
            loaded.source->setRowDecoder(std::move(reduced.decodeFullRows));
        // Until then the picture is shown from its reduced decode.
        loaded.deferredOriginal = VXDeferredImage::create(
            reduced.width, reduced.height, [source = loaded.source] { return source->level(0).encoded8; },
            [source = loaded.source, w = picture.image.pixelWidth(), h = picture.image.pixelHeight()] {
                return vxcore::render(*source, vxcore::FrameGeometry {}, nullptr, {}, w, h, kForDisplay);
            });
    } else {
        loaded.source = vxcore::SourceImage::create(picture.image, 96, picture.linear, true, picture.linear16);
        loaded.source->setColorSpace(picture.colorSpace);
        loaded.source->setFileColorSpace(picture.fileColorSpace);
        // The original is shown: a picture in its own colour space is shown converted.
        if (!picture.linear && !picture.colorSpace)
            loaded.original = std::move(picture.image);
    }
    vxcore::FrameGeometry frame;
    frame.orientation = loaded.orientation;
    gfx::Size thumb = fitInside(vxcore::canvasSizeFor(loaded.source->width(), loaded.source->height(), loaded.orientation), kThumbnailSide);
    loaded.thumbnail = vxcore::render(*loaded.source, frame, nullptr, {}, pixels(thumb.width), pixels(thumb.height), kForDisplay);
    if (loaded.original.isEmpty() && !loaded.deferredOriginal) {
        // The stored picture, re-encoded from linear light.
        vxcore::FrameGeometry stored;
        loaded.original = vxcore::render(*loaded.source, stored, nullptr, {}, loaded.source->width(), loaded.source->height(),
                                         { gfx::PixelFormat::RGBA16, 0, true });
    }
    return loaded;
}

bool VXKavoProcessor::install(LoadedPicture& loaded, const std::string& path)
{
    if (!loaded.error.empty()) {
        VXLogError("cannot read ", path, ": ", loaded.error);
        return false;
    }
    m_source = loaded.source;
    m_original = loaded.deferredOriginal ? loaded.deferredOriginal : VXImage::create(std::move(loaded.original));
    m_orientation = loaded.orientation;
    m_exif = loaded.exif;
    m_loadedImageDamage = loaded.damage;
    if (!m_loadedImageDamage.empty())
        VXLogWarning(path, " is damaged or incomplete: ", m_loadedImageDamage);
    m_crop = nullptr;
    if (m_layers.empty()) {
        auto base = VXImageLayer::createLayer("Layer 1", false);
        attach(base);
        m_layers.push_back(base);
        m_activeLayer = base;
        m_editedLayer = base;
    }
    m_version.fetch_add(1);
    return true;
}

std::shared_ptr<VXKavoProcessor> VXKavoProcessor::initWithURL(const std::string& path)
{
    auto p = create();
    LoadedPicture loaded = readPicture(path);
    if (!p->install(loaded, path))
        return nullptr;
    return p;
}

// --- Reading ahead

struct VXKavoProcessor::Prefetch {
    std::string path;
    FileStamp stamp;
    std::atomic<bool> started { false }; // whoever sets it first reads the picture
    std::mutex mutex;
    std::condition_variable done;
    std::optional<LoadedPicture> picture;

    void read()
    {
        if (started.exchange(true))
            return;
        LoadedPicture read = readPicture(path);
        std::lock_guard<std::mutex> lock(mutex);
        picture = std::move(read);
        done.notify_all();
    }
    // The picture, read here when the pool has not got round to it yet.
    LoadedPicture take()
    {
        read();
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return picture.has_value(); });
        return std::move(*picture);
    }
};

namespace {
std::mutex s_prefetchMutex;
} // namespace

std::shared_ptr<VXKavoProcessor::Prefetch>& VXKavoProcessor::prefetchSlot()
{
    static auto* slot = new std::shared_ptr<Prefetch>(); // outlives a read still running at exit
    return *slot;
}

void VXKavoProcessor::prefetchImageAtURL(const std::string& path)
{
    auto stamp = FileStamp::of(path);
    if (!stamp)
        return; // the load tells what is wrong with it
    auto prefetch = std::make_shared<Prefetch>();
    prefetch->path = path;
    prefetch->stamp = *stamp;
    {
        std::lock_guard<std::mutex> lock(s_prefetchMutex);
        prefetchSlot() = prefetch;
    }
    vxcore::WorkerPool::shared().async([prefetch] { prefetch->read(); });
}

std::optional<VXKavoProcessor::PictureCheck> VXKavoProcessor::checkPrefetchedPicture(const std::string& path)
{
    std::shared_ptr<Prefetch> prefetch;
    {
        std::lock_guard<std::mutex> lock(s_prefetchMutex);
        prefetch = prefetchSlot();
    }
    if (!prefetch || prefetch->path != path)
        return std::nullopt;
    prefetch->read();
    std::unique_lock<std::mutex> lock(prefetch->mutex);
    prefetch->done.wait(lock, [&] { return prefetch->picture.has_value(); });
    const LoadedPicture& picture = *prefetch->picture;
    PictureCheck check;
    check.error = picture.error;
    check.damage = picture.damage;
    if (picture.error.empty() && picture.source) {
        check.width = picture.source->width();
        check.height = picture.source->height();
    } else if (check.error.empty()) {
        check.error = "the picture cannot be decoded";
    }
    return check;
}

std::shared_ptr<VXKavoProcessor::Prefetch> VXKavoProcessor::takePrefetch(const std::string& path)
{
    std::shared_ptr<Prefetch> prefetch;
    {
        std::lock_guard<std::mutex> lock(s_prefetchMutex);
        prefetch = std::move(prefetchSlot());
        prefetchSlot() = nullptr;
    }
    if (!prefetch)
        return nullptr;
    auto stamp = FileStamp::of(path);
    if (!stamp || !(*stamp == prefetch->stamp))
        return nullptr;
    return prefetch;
}

int VXKavoProcessor::picturesRead()
{
    return s_picturesRead.load();
}

void VXKavoProcessor::loadImageFromURL(const std::string& path, LoadCompletion completionHandler)
{
    auto me = self<VXKavoProcessor>();
    auto prefetched = takePrefetch(path);
    dispatchRender<LoadedPicture>(
        true, [path, prefetched]() { return prefetched ? prefetched->take() : readPicture(path); },
        [me, path, completionHandler](LoadedPicture loaded) {
            const bool hadLayers = !me->m_layers.empty();
            if (!me->install(loaded, path)) {
                if (completionHandler)
                    completionHandler(nullptr, nullptr);
                return;
            }
            if (!hadLayers && !me->m_layers.empty()) {
                // The image's base layer is a change of the layer stack like any other:
                // lists of layers and of the active layer's filters follow it.
                me->announce(kVXImageProcessorLayersListDidChange);
                me->announce(kVXImageProcessorActiveLayerDidChange);
                me->announce(kVXImageProcessorEditedLayerDidChange);
            }
            me->announce(kVXImageProcessorImageDidLoad);
            if (completionHandler)
                completionHandler(me->m_original, VXImage::create(std::move(loaded.thumbnail)));
        },
        true);
}

// --- Region renders

void VXKavoProcessor::renderRegion(const gfx::Rect& rect, const gfx::Size& fitSize, bool withOriginal, bool processed,
                                   bool uncropped, bool async, RenderCompletion completion, SourceMaker makeSource)
{
    struct Rendered {
        gfx::Image image, thumbnail, original;
    };
    auto own = m_source;
    auto recipe = processed ? makeRecipe() : nullptr;
    vxcore::FrameGeometry frame = frameGeometry();
    dispatchRender<Rendered>(
        async,
        [own, makeSource, recipe, frame, rect, fitSize, withOriginal, processed, uncropped]() {
            Rendered r;
            auto source = makeSource ? makeSource() : own;
            if (!source)
                return r;
            gfx::Size whole = uncropped ? vxcore::canvasSizeFor(source->width(), source->height(), frame.orientation)
                                        : vxcore::croppedSize(*source, frame);
            gfx::Rect roi = rect.isEmpty() ? gfx::Rect(0, 0, whole.width, whole.height) : rect;
            gfx::Size out = fitSize.isEmpty() ? roi.size : fitSize;
            r.image = vxcore::render(*source, frame, recipe.get(), roi, pixels(out.width), pixels(out.height), kForDisplay,
                                     uncropped);
            if (processed && !uncropped) {
                gfx::Size t = fitInside(whole, kThumbnailSide);
                r.thumbnail = vxcore::render(*source, frame, recipe.get(), {}, pixels(t.width), pixels(t.height), kForDisplay);
            }
            if (withOriginal)
                r.original = vxcore::render(*source, frame, nullptr, roi, pixels(out.width), pixels(out.height), kForDisplay,
                                            uncropped);
            return r;
        },
        [completion, rect, fitSize](Rendered r) {
            if (completion)
                completion(VXImage::create(std::move(r.image)), VXImage::create(std::move(r.thumbnail)),
                           VXImage::create(std::move(r.original)), rect, fitSize);
        });
}

void VXKavoProcessor::processImageRect(const gfx::Rect& rect, const gfx::Size& fitSize, bool obtainOriginalRoi, bool async,
                                       RenderCompletion completionHandler)
{
    renderRegion(rect, fitSize, obtainOriginalRoi, true, false, async, std::move(completionHandler));
}

void VXKavoProcessor::processImageRect(const gfx::Rect& rect, const gfx::Size& fitSize, bool async, RenderCompletion completionHandler)
{
    renderRegion(rect, fitSize, false, true, false, async, std::move(completionHandler));
}

void VXKavoProcessor::processLowResWithCompletionHandler(RenderCompletion completionHandler)
{
    processLowResWithCompletionHandler(std::move(completionHandler), true);
}

void VXKavoProcessor::processLowResWithCompletionHandler(RenderCompletion completionHandler, bool async)
{
    gfx::Size whole = imageSize();
    renderRegion({ 0, 0, whole.width, whole.height }, fitInside(whole, kLowResSide), true, true, false, async,
                 std::move(completionHandler));
}

void VXKavoProcessor::processOriginalLowResWithCompletionHandler(RenderCompletion completionHandler)
{
    gfx::Size whole = canvasSize();
    // The picture with the user's edits, before the crop: what crop mode shows.
    renderRegion({ 0, 0, whole.width, whole.height }, fitInside(whole, kLowResSide), false, true, true, true,
                 std::move(completionHandler));
}

VXImageProcessorProtocol::ImageRef VXKavoProcessor::originalTileForRect(const gfx::Rect& rect, const gfx::Size& fitToSize)
{
    if (!m_source || rect.isEmpty())
        return nullptr;
    gfx::Size out = fitToSize.isEmpty() ? rect.size : fitToSize;
    return VXImage::create(
        vxcore::render(*m_source, frameGeometry(), nullptr, rect, pixels(out.width), pixels(out.height), kForDisplay, true));
}

namespace {

// A full-size render made the first time its pixels are asked for. Opening a picture asks
// for the cropped original to learn its size; a canvas a few hundred pixels wide has no use
// for its 24 megapixels, which would cost a render and their memory before the first frame.
class DeferredRender final : public VXImageProtocol {
public:
    DeferredRender(std::shared_ptr<const vxcore::SourceImage> source, const vxcore::FrameGeometry& frame, int width, int height)
        : m_source(std::move(source))
        , m_frame(frame)
        , m_width(width)
        , m_height(height)
    {
    }

    int imageWidth() const override { return m_width; }
    int imageHeight() const override { return m_height; }
    gfx::Size size() const override { return { double(m_width), double(m_height) }; }
    gfx::Image CGImage() const override { return rendered().CGImage(); }
    gfx::Image resize(const gfx::Size& size) const override { return rendered().resize(size); }
    std::shared_ptr<VXImageProtocol> imageWithCropRect(const gfx::Rect& cropRect, double cropAngle) const override
    {
        return rendered().imageWithCropRect(cropRect, cropAngle);
    }
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(int orientation) const override
    {
        return rendered().imageByApplyingOrientation(orientation);
    }
    std::shared_ptr<VXImageProtocol> tileForRect(const gfx::Rect& rect, const gfx::Size& size) const override
    {
        return rendered().tileForRect(rect, size);
    }
    std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                           const gfx::Rect& rect) const override
    {
        return rendered().updatedImageWithImage(image, rect);
    }

private:
    const VXImage& rendered() const
    {
        std::call_once(m_once, [this] {
            m_image = std::make_shared<VXImage>(vxcore::render(*m_source, m_frame, nullptr, {}, m_width, m_height, kForDisplay));
            m_source = nullptr;
        });
        return *m_image;
    }

    mutable std::shared_ptr<const vxcore::SourceImage> m_source;
    vxcore::FrameGeometry m_frame;
    int m_width, m_height;
    mutable std::once_flag m_once;
    mutable std::shared_ptr<VXImage> m_image;
};

} // namespace

std::vector<uint8_t> VXKavoProcessor::workingColorProfile() const
{
    if (!m_source || !m_source->fileColorSpace())
        return {};
    return m_source->fileColorSpace()->iccProfileData();
}

std::vector<uint8_t> VXKavoProcessor::workingColorProfileOf(const VXImageProcessorProtocol& processor)
{
    const auto* engine = dynamic_cast<const VXKavoProcessor*>(&processor);
    return engine ? engine->workingColorProfile() : std::vector<uint8_t>();
}

std::vector<uint8_t> VXKavoProcessor::pixelColorProfileOf(const VXImageProcessorProtocol& processor)
{
    const auto* engine = dynamic_cast<const VXKavoProcessor*>(&processor);
    if (!engine || !engine->m_source || !engine->m_source->colorSpace())
        return {};
    return engine->m_source->colorSpace()->iccProfileData();
}

VXImageProcessorProtocol::ImageRef VXKavoProcessor::originalCroppedImage() const
{
    if (!m_source)
        return nullptr;
    gfx::Size size = imageSize();
    return std::make_shared<DeferredRender>(m_source, frameGeometry(), pixels(size.width), pixels(size.height));
}

// --- Full-size renders

namespace {

// The whole render of a picture whose full size has not been decoded, made strip by strip
// while the full size is decoded alongside. Nothing when that does not apply or fails (the
// caller then renders after the full decode, as for any picture).
std::optional<gfx::Image> renderFullSizeDecodingAlongside(const vxcore::SourceImage& source, const vxcore::FrameGeometry& frame,
                                                          const vxcore::RenderRecipe* recipe, int width, int height,
                                                          const vxcore::OutputOptions& options)
{
    if (source.hasFullSize() || width <= 0 || height <= 0)
        return std::nullopt;
    gfx::Image image = gfx::Image::uninitialized(width, height, options.format);
    if (image.isEmpty())
        return std::nullopt;
    // The strips fill the picture in over the whole render. A block kept from an earlier
    // render would be resident from the start: its pages go back first, so the picture
    // takes memory only as its rows are written.
    gfx::discardPixelMemoryPages(image.mutableBytes(), image.byteCount());
    // The tiles are written straight into the picture: no strips are held beside it.
    auto done = vxcore::renderStripsDecodingAlongside(
        source, frame, recipe, width, height, options, [](const gfx::Image&, int, int) { return true; }, &image);
    if (!done || !*done)
        return std::nullopt;
    return image;
}

} // namespace

void VXKavoProcessor::processFullSizeImageWithColorspace(int colorSpace, const gfx::Size& newSize, int depth, bool disableShowMask,
                                                         bool disableHotPixels, bool disableColdPixels, bool disableCache,
                                                         FullSizeCompletion completionHandler)
{
    processFullSizeImageWithColorspace(colorSpace, newSize, depth, disableShowMask, disableHotPixels, disableColdPixels,
                                       disableCache, true, std::move(completionHandler));
}

void VXKavoProcessor::processFullSizeImageWithColorspace(int colorSpace, const gfx::Size& newSize, int depth,
                                                         bool disableShowMask, bool disableHotPixels,
                                                         bool disableColdPixels, bool, bool async,
                                                         FullSizeCompletion completionHandler)
{
    // Renders keep no cache between requests, so disableCache has nothing to switch off.
    auto source = m_source;
    auto recipe = std::make_shared<vxcore::RenderRecipe>(*makeRecipe());
    if (disableShowMask)
        recipe->overlayMask = nullptr;
    recipe->showHotPixels = recipe->showHotPixels && !disableHotPixels;
    recipe->showColdPixels = recipe->showColdPixels && !disableColdPixels;
    vxcore::FrameGeometry frame = frameGeometry();
    gfx::Size whole = imageSize();
    gfx::Size out = newSize.isEmpty() ? whole : newSize;
    vxcore::OutputOptions options;
    options.format = depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8;
    options.colorSpace = colorSpace >= 0 && colorSpace <= 4 ? colorSpace : 0;
    options.inFileColorSpace = true;
    dispatchRender<gfx::Image>(
        async,
        [source, recipe, frame, out, options]() {
            if (!source)
                return gfx::Image();
            // A picture whose full size waits is rendered at its own size from the rows of a
            // decode alongside, which is let go afterwards: no full-size pyramid is built for
            // a one-off render (an apply, an export), so its memory stays low.
            if (auto streamed = renderFullSizeDecodingAlongside(*source, frame, recipe.get(), pixels(out.width),
                                                                pixels(out.height), options))
                return std::move(*streamed);
            // Exports and prints draw from the picture's own pixels at every size.
            source->makeExact();
            return vxcore::render(*source, frame, recipe.get(), {}, pixels(out.width), pixels(out.height), options);
        },
        [completionHandler, whole, out](gfx::Image image) {
            if (completionHandler)
                completionHandler(VXImage::create(std::move(image)), gfx::Rect(0, 0, whole.width, whole.height), out);
        });
}

void VXKavoProcessor::processWholeCanvas(const gfx::Size& size, FullSizeCompletion completionHandler)
{
    auto source = m_source;
    auto recipe = std::make_shared<vxcore::RenderRecipe>(*makeRecipe());
    recipe->overlayMask = nullptr;
    recipe->showHotPixels = recipe->showColdPixels = false;
    vxcore::FrameGeometry frame = frameGeometry();
    const gfx::Size canvas = canvasSize();
    const gfx::Size out = size.isEmpty() ? canvas : size;
    vxcore::OutputOptions options;
    options.format = gfx::PixelFormat::RGBA16;
    dispatchRender<gfx::Image>(
        true,
        [source, recipe, frame, canvas, out, options]() {
            if (!source || canvas.isEmpty())
                return gfx::Image();
            source->makeExact();
            return vxcore::render(*source, frame, recipe.get(), { 0, 0, canvas.width, canvas.height }, pixels(out.width),
                                  pixels(out.height), options, true);
        },
        [completionHandler, canvas](gfx::Image image) {
            if (!completionHandler)
                return;
            auto result = image.isEmpty() ? nullptr : VXImage::create(std::move(image));
            completionHandler(result, gfx::Rect(0, 0, canvas.width, canvas.height), result ? result->size() : gfx::Size());
        });
}

void VXKavoProcessor::processFullSizeImageWithColorspace(int colorSpace, int depth, FullSizeCompletion completionHandler)
{
    processFullSizeImageWithColorspace(colorSpace, {}, depth, true, true, true, true, true, std::move(completionHandler));
}

void VXKavoProcessor::processFullSizeStripsWithColorspace(int colorSpace, const gfx::Size& newSize, int depth,
                                                          StripSink sink, StripsCompletion completionHandler)
{
    auto source = m_source;
    auto recipe = std::make_shared<vxcore::RenderRecipe>(*makeRecipe());
    recipe->overlayMask = nullptr;
    recipe->showHotPixels = false;
    recipe->showColdPixels = false;
    vxcore::FrameGeometry frame = frameGeometry();
    gfx::Size out = newSize.isEmpty() ? imageSize() : newSize;
    vxcore::OutputOptions options;
    options.format = depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8;
    options.colorSpace = colorSpace >= 0 && colorSpace <= 4 ? colorSpace : 0;
    options.inFileColorSpace = true;
    dispatchRender<bool>(
        true,
        [source, recipe, frame, out, options, sink = std::move(sink)]() {
            if (!source || !sink)
                return false;
            if (auto decoded = vxcore::renderStripsDecodingAlongside(*source, frame, recipe.get(), pixels(out.width),
                                                                     pixels(out.height), options, sink))
                return *decoded;
            return vxcore::renderStrips(*source, frame, recipe.get(), {}, pixels(out.width), pixels(out.height), options,
                                        sink);
        },
        [completionHandler](bool finished) {
            if (completionHandler)
                completionHandler(finished);
        });
}

// --- Copies

std::shared_ptr<VXKavoProcessor> VXKavoProcessor::makeCopy(bool disableShowMask) const
{
    auto copy = create();
    copy->m_source = m_source;
    copy->m_original = m_original;
    copy->m_exif = m_exif;
    copy->m_orientation = m_orientation;
    copy->m_crop = m_crop ? m_crop->copy() : nullptr;
    copy->m_showMask = disableShowMask ? false : m_showMask;
    copy->m_showHotPixels = m_showHotPixels;
    copy->m_showColdPixels = m_showColdPixels;
    auto active = activeLayer();
    auto edited = editedLayer();
    for (const auto& layer : m_layers) {
        auto c = std::static_pointer_cast<VXImageLayer>(layer)->clone();
        copy->attach(c);
        copy->m_layers.push_back(c);
        if (layer == active)
            copy->m_activeLayer = c;
        if (layer == edited)
            copy->m_editedLayer = c;
    }
    copy->m_origin = std::static_pointer_cast<const VXKavoProcessor>(shared_from_this());
    copy->m_originVersion = m_version.load();
    copy->m_isCopy = true;
    return copy;
}

bool VXKavoProcessor::isInvalid() const
{
    if (!m_isCopy)
        return false;
    auto origin = m_origin.lock();
    return !origin || origin->stateVersion() != m_originVersion;
}

void VXKavoProcessor::obtainSyncronizedCopy(CopyCompletion completion)
{
    obtainSyncronizedCopy(std::move(completion), false);
}

void VXKavoProcessor::obtainSyncronizedCopy(CopyCompletion completion, bool workInBackground)
{
    obtainCopyAndDisableShowMask(false, true, workInBackground, false, std::move(completion));
}

void VXKavoProcessor::obtainCopyAndDisableShowMask(bool disableShowMask, CopyCompletion completion)
{
    obtainCopyAndDisableShowMask(disableShowMask, true, false, false, std::move(completion));
}

void VXKavoProcessor::obtainCopyAndDisableShowMask(bool disableShowMask, bool, bool, bool sync, CopyCompletion completion)
{
    // The copy is made here, from the state as it is now; only its delivery waits.
    auto copy = makeCopy(disableShowMask);
    if (!completion)
        return;
    if (sync) {
        completion(copy);
        return;
    }
    base::RunLoop::main().post([copy, completion] { completion(copy); });
}


void VXKavoProcessor::obtainProcessorWithRasterizedImage(CopyCompletion completion)
{
    // A processor whose picture is this one's render: the whole canvas (upright, uncropped)
    // with every layer applied, at full size, and one empty layer over it. The crop stays,
    // so it shows what this one shows. Rendered on the pool; delivered on the main thread.
    if (!m_source) {
        if (completion)
            vxcore::runOnMain([completion] { completion(nullptr); });
        return;
    }
    auto source = m_source;
    auto recipe = std::make_shared<vxcore::RenderRecipe>(*makeRecipe());
    recipe->overlayMask = nullptr;
    recipe->showHotPixels = recipe->showColdPixels = false;
    vxcore::FrameGeometry frame = frameGeometry();
    auto exif = m_exif;
    auto crop = m_crop ? m_crop->copy() : nullptr;
    const gfx::Size canvas = canvasSize();
    dispatchRender<std::shared_ptr<VXKavoProcessor>>(
        true,
        [source, recipe, frame, exif, crop, canvas]() -> std::shared_ptr<VXKavoProcessor> {
            if (!source)
                return nullptr;
            vxcore::OutputOptions options;
            options.format = gfx::PixelFormat::RGBA16;
            gfx::Image rendered = vxcore::render(*source, frame, recipe.get(), { 0, 0, canvas.width, canvas.height },
                                                 pixels(canvas.width), pixels(canvas.height), options, true);
            if (rendered.isEmpty())
                return nullptr;
            LoadedPicture loaded;
            loaded.source = vxcore::SourceImage::create(rendered, 96, false);
            loaded.source->setColorSpace(source->colorSpace());
            loaded.source->setFileColorSpace(source->fileColorSpace());
            // The tools start from these pixels: they stay in the picture's colour space.
            loaded.original = std::move(rendered);
            loaded.exif = exif;
            auto raster = create();
            if (!raster->install(loaded, {}))
                return nullptr;
            raster->m_crop = crop;
            return raster;
        },
        [completion](std::shared_ptr<VXKavoProcessor> raster) {
            if (completion)
                completion(raster);
        });
}


