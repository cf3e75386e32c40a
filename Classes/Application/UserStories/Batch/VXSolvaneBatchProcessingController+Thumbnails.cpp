// Thumbnails of batch processing: aspect-fill thumbnails of image files for the image
// page's grid, and the run page's thumbnail of the image in work with its preset preview.

#include "VXSolvaneBatchProcessingController.h"

#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "VXBatchSettings.h"

#include "FileManager.h"
#include "NewFile.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Screen.h"
#include "VXBatchOptions.h"
#include "VXImageProtocol.h"
#include "VXImageUtils.h"
#include "VXKavoProcessor.h"
#include "VXPresetService.h"

#include <algorithm>
#include <cmath>

namespace {

// A zero-size image: what a thumbnail handler gets when nothing can be made.
gfx::Image emptyImage() { return {}; }

bool isUsableSize(gfx::Size size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1;
}

// A file in the temporary folder removed when the holder goes, whatever path the work took.
// A copy of the user's picture made for one request: a file only this user can read, in a
// folder of its own only this user can enter. Both go when the request is done.
class TemporaryFile {
public:
    TemporaryFile(std::string folder, std::string path) : m_folder(std::move(folder)), m_path(std::move(path)) { }
    ~TemporaryFile()
    {
        if (!m_folder.empty())
            base::FileManager::removeItem(m_folder);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return m_path; }

    // Null, with error, when the folder or the file cannot be made.
    static std::unique_ptr<TemporaryFile> write(const std::vector<std::uint8_t>& bytes, std::string* error)
    {
        const std::string folder = base::FileManager::makeTemporaryDirectory("solvane-batch-preview-", error);
        if (folder.empty())
            return nullptr;
        auto file = std::make_unique<TemporaryFile>(folder, folder + "/source.jpg");
        if (!base::NewFile::write(file->path(), bytes, 0600, error))
            return nullptr;
        return file;
    }

private:
    std::string m_folder;
    std::string m_path;
};

} // namespace

VXSolvaneBatchProcessingController::ThumbnailGeometry
VXSolvaneBatchProcessingController::thumbnailGeometry(gfx::Size pixelSize, gfx::Size pointSize, double scale)
{
    ThumbnailGeometry g;
    if (!std::isfinite(scale) || scale <= 0)
        scale = 1;
    const double W = pixelSize.width, H = pixelSize.height;
    const double a = std::round(pointSize.width * scale), b = std::round(pointSize.height * scale);
    if (!isUsableSize(pixelSize) || !isUsableSize({ a, b }))
        return g;
    g.target = { a, b };
    double d, x, y;
    if (W / H >= a / b) {
        d = H / b;
        x = (W * b / H - a) / 2;
        y = 0;
    } else {
        d = W / a;
        x = 0;
        y = (H * a / W - b) / 2;
    }
    const double l = std::ceil(W / d - 1e-9), m = std::ceil(H / d - 1e-9);
    g.drawn = { l, m };
    g.offset = { std::max(0.0, std::floor(x)), std::max(0.0, std::floor(y)) };
    g.requestedSize = static_cast<int>(std::max(l, m));
    return g;
}

void VXSolvaneBatchProcessingController::thumbnailForPath(const std::string& path, gfx::Size size,
                                                          const ThumbnailHandler& handler)
{
    auto answer = [&](const gfx::Image& image) {
        if (handler)
            handler(image);
    };
    const gfx::Size pixelSize = VXImageUtils::sizeForImageWithPath(path);
    const double scale = ui::Screen::main().backingScaleFactor();
    const ThumbnailGeometry g = thumbnailGeometry(pixelSize, size, scale);
    if (g.requestedSize <= 0) {
        answer(emptyImage());
        return;
    }
    const std::vector<uint8_t> jpeg = VXImageUtils::thumbnailJPEGFromImageAtPath(
        path, { double(g.requestedSize), double(g.requestedSize) });
    if (jpeg.empty()) {
        answer(emptyImage());
        return;
    }
    gfx::Image bitmap = gfx::ImageSource::createWithData(jpeg)->createImage();
    if (bitmap.isEmpty()) {
        answer(emptyImage());
        return;
    }
    const int l = static_cast<int>(g.drawn.width), m = static_cast<int>(g.drawn.height);
    const int a = static_cast<int>(g.target.width), b = static_cast<int>(g.target.height);
    gfx::Image drawn = bitmap.pixelWidth() == l && bitmap.pixelHeight() == m ? bitmap : bitmap.scaled(l, m);
    const int x = std::min(static_cast<int>(g.offset.x), std::max(0, l - a));
    const int y = std::min(static_cast<int>(g.offset.y), std::max(0, m - b));
    gfx::Image thumbnail = drawn.cropped({ x, y, std::min(a, l - x), std::min(b, m - y) });
    if (thumbnail.isEmpty()) {
        answer(emptyImage());
        return;
    }
    thumbnail.setBackingScale(scale);
    answer(thumbnail);
}

bool VXSolvaneBatchProcessingController::isImageInWork(uint64_t run, int64_t index) const
{
    if (canceled())
        return false;
    std::lock_guard lock(m_mutex);
    return run == m_run && !m_shouldStop && index == m_currentProcessingImageIndex;
}

std::shared_ptr<VXImageProcessorProtocol> VXSolvaneBatchProcessingController::thumbnailImageProcessor() const
{
    std::lock_guard lock(m_mutex);
    return m_thumbnailImageProcessor;
}

void VXSolvaneBatchProcessingController::getThumbnailWithSize(gfx::Size size, ThumbnailHandler originalThumbnailHandler,
                                                              ThumbnailHandler completionHandler)
{
    uint64_t run;
    int64_t index;
    std::string path;
    {
        std::lock_guard lock(m_mutex);
        run = m_run;
        index = m_currentProcessingImageIndex;
        if (index < 0 || static_cast<uint64_t>(index) >= m_imageUrls.size() || m_shouldStop)
            return;
        path = m_imageUrls[static_cast<size_t>(index)];
    }
    if (canceled())
        return;
    std::weak_ptr<VXSolvaneBatchProcessingController> weak = self<VXSolvaneBatchProcessingController>();
    thumbQueue()->async([weak, run, index, path, size, original = std::move(originalThumbnailHandler),
                            completion = std::move(completionHandler)] {
        if (auto me = weak.lock())
            me->makeThumbnails(run, index, path, size, original, completion);
    });
}

void VXSolvaneBatchProcessingController::makeThumbnails(uint64_t run, int64_t index, const std::string& path,
                                                        gfx::Size size, const ThumbnailHandler& originalThumbnailHandler,
                                                        const ThumbnailHandler& completionHandler)
{
    if (!isImageInWork(run, index))
        return;
    // The source thumbnail, kept as a small JPEG that the preset preview is rendered from.
    // The file serves only this request and is removed once it has been read.
    std::unique_ptr<TemporaryFile> file;
    thumbnailForPath(path, size, [&](const gfx::Image& thumbnail) {
        if (!thumbnail.isEmpty()) {
            auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
            gfx::ImageDestinationOptions options;
            options.quality = 1.0;
            if (destination) {
                destination->addImage(thumbnail, options);
                std::string error;
                if (destination->finalize())
                    file = TemporaryFile::write(destination->data(), &error);
                if (!file)
                    VXLogWarning("the batch preview could not be kept: ", error.empty() ? destination->errorMessage() : error);
            }
        }
        if (originalThumbnailHandler)
            originalThumbnailHandler(thumbnail);
    });
    if (!completionHandler || !file || !isImageInWork(run, index))
        return;

    auto source = gfx::ImageSource::createWithFile(file->path());
    gfx::Size whole = sizeForImageSource(*source);
    if (whole.isEmpty())
        whole = VXImageUtils::sizeForRawImageWithPath(file->path());
    auto processor = VXKavoProcessor::initWithURL(file->path());
    file.reset();
    if (!processor || !isUsableSize(whole) || !isUsableSize(size))
        return;
    processor->setNotify(false);
    processor->setActiveLayer(processor->createLayer());
    std::string presetUUID;
    if (auto options = batchOptions())
        presetUUID = VXBatchSettings::presetUUID(options->imageProcessingSettings());
    if (!presetUUID.empty())
        if (auto preset = VXPresetService::extractPresetWithUUID(presetUUID))
            VXPresetHelpers::installLayersCreatedWithPreset(preset, processor);
    if (auto options = batchOptions())
        applyPresetOpacity(*processor, options->imageProcessingSettings());
    {
        std::lock_guard lock(m_mutex);
        m_thumbnailImageProcessor = processor;
    }

    // The region of the picture that fills the requested size.
    const double W = whole.width, H = whole.height, w = size.width, h = size.height;
    const double s = std::max(w / W, h / H);
    const double x = std::min(std::floor(std::max(0.0, (W * s - w) / 2 / s)), W);
    const double y = std::min(std::floor(std::max(0.0, (H * s - h) / 2 / s)), H);
    const double width = std::min(std::floor(w / s), W - x);
    const double height = std::min(std::floor(h / s), H - y);

    std::weak_ptr<VXSolvaneBatchProcessingController> weak = self<VXSolvaneBatchProcessingController>();
    processor->processImageRect({ x, y, width, height }, size, true,
        [weak, run, index, size, completionHandler](VXImageProcessorProtocol::ImageRef image,
                                                    VXImageProcessorProtocol::ImageRef, VXImageProcessorProtocol::ImageRef,
                                                    gfx::Rect, gfx::Size) {
            auto me = weak.lock();
            if (!me || !image || !me->isImageInWork(run, index))
                return;
            gfx::Image bitmap = image->CGImage();
            if (bitmap.isEmpty())
                return;
            if (size.width > 0)
                bitmap.setBackingScale(bitmap.pixelWidth() / size.width);
            completionHandler(bitmap);
        });
}
