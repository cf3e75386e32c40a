#include "Service/Services/VXExportService.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "Log.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXKavoProcessor.h"
#include "VXSLocalization.h"

#include <cmath>
#include <mutex>

namespace {

constexpr int kOwnColorSpace = 0;
constexpr int kSRGBColorSpace = 1;

} // namespace

VXExportService::VXExportService(const std::shared_ptr<VXMainModelProtocol>& mainModel) : m_mainModel(mainModel) { }

VXExportService::~VXExportService()
{
    // Dropping the cache also ends the observation.
    m_stateToken = {};
}

// --- Inputs: each change drops the cache.

void VXExportService::setImageSize(gfx::Size size)
{
    if (size == m_imageSize)
        return;
    m_imageSize = size;
    setExportImage({});
}

void VXExportService::setDepth(unsigned depth)
{
    if (depth == m_depth)
        return;
    m_depth = depth;
    setExportImage({});
}

void VXExportService::setColorSpace(int colorSpace)
{
    if (colorSpace == m_colorSpace)
        return;
    m_colorSpace = colorSpace;
    setExportImage({});
}

void VXExportService::setSharpenLevel(unsigned level)
{
    if (level == m_sharpenLevel)
        return;
    m_sharpenLevel = level;
    setExportImage({});
}

void VXExportService::setExportImage(const gfx::Image& image)
{
    ++m_generation;
    m_exportImage = image;
    if (image.isEmpty())
        m_exportColorProfile.clear();
}

// --- Tables

std::optional<std::array<double, 3>> VXExportService::sharpenParameters(unsigned level)
{
    switch (level) {
    case 1: return std::array<double, 3> { 64, 38, 33 };
    case 2: return std::array<double, 3> { 79, 49, 30 };
    case 3: return std::array<double, 3> { 100, 54, 37 };
    default: return std::nullopt;
    }
}

int VXExportService::colorSpaceCodeForIndex(int index)
{
    return index >= 0 && index <= 2 ? index + 1 : kOwnColorSpace;
}

std::vector<uint8_t> VXExportService::profileForColorSpaceCode(int code)
{
    using Name = gfx::ColorSpace::Name;
    switch (code) {
    case 1: return gfx::ColorSpace::named(Name::SRGB)->iccProfileData();
    case 2: return gfx::ColorSpace::named(Name::AdobeRGB1998)->iccProfileData();
    case 3: return gfx::ColorSpace::named(Name::ProPhotoRGB)->iccProfileData();
    case 4: return gfx::ColorSpace::named(Name::DisplayP3)->iccProfileData();
    default: return {};
    }
}

std::vector<uint8_t> VXExportService::originalColorProfile() const
{
    auto model = m_mainModel.lock();
    if (!model)
        return {};
    std::string path = model->originalImagePath();
    if (path.empty())
        return {};
    if (auto history = model->historyManager()) {
        std::string cached = history->cachedPathForTextureWithPath(path);
        if (!cached.empty())
            path = cached;
    }
    auto source = gfx::ImageSource::createWithFileHeaders(path);
    if (!source || source->properties().colorModel != gfx::ColorModel::RGB)
        return {};
    const auto& profile = source->iccProfile();
    if (profile.empty() || !gfx::ColorSpace::createWithICCProfile(profile))
        return {};
    return profile;
}

// --- Rendering

std::shared_ptr<VXImageProcessorProtocol> VXExportService::documentProcessor() const
{
    auto model = m_mainModel.lock();
    return model ? model->imageProcessor() : nullptr;
}

void VXExportService::observeProcessor()
{
    auto processor = documentProcessor();
    if (processor.get() == m_observedProcessor)
        return;
    m_observedProcessor = processor.get();
    std::weak_ptr<VXExportService> weak = self<VXExportService>();
    m_stateToken = base::NotificationCenter::defaultCenter().addObserver(
        kVXImageProcessorStateDidChange, processor, [weak](const base::Notification& notification) {
            if (auto service = weak.lock())
                service->processorStateDidChange(notification);
        });
}

void VXExportService::processorStateDidChange(const base::Notification& notification)
{
    if (notification.object && notification.object != documentProcessor())
        return;
    setExportImage({});
}

void VXExportService::endProgress(bool silent) const
{
    if (silent)
        return;
    if (auto model = m_mainModel.lock())
        if (auto state = model->appState())
            VXProgress::endProgressForWindow(state->currentWindow());
}

void VXExportService::generateImageForExport(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth)
{
    generateImageForExport(std::move(completion), newSize, colorSpace, depth, 0, false);
}

void VXExportService::generateImageForExport(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth,
                                             unsigned sharpenLevel)
{
    generateImageForExport(std::move(completion), newSize, colorSpace, depth, sharpenLevel, false);
}

void VXExportService::generateImageForExportSilent(Completion completion, gfx::Size newSize, int colorSpace,
                                                   unsigned depth, bool silent)
{
    generateImageForExport(std::move(completion), newSize, colorSpace, depth, 0, silent);
}

void VXExportService::generateImageForExport(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth,
                                             unsigned sharpenLevel, bool silent)
{
    observeProcessor();
    setSharpenLevel(sharpenLevel);
    setImageSize(newSize);
    setDepth(depth);
    setColorSpace(colorSpace);

    auto model = m_mainModel.lock();
    if (!silent && model && model->appState())
        VXProgress::beginProgressForWindow(model->appState()->currentWindow(),
                                           VXSLocalization::localizedStringForKey("Processing..."));

    if (!m_exportImage.isEmpty()) {
        if (completion)
            completion(m_exportImage);
        endProgress(silent);
        return;
    }
    render(Request { newSize, colorSpace, depth, sharpenLevel, m_generation }, std::move(completion), silent);
}

VXExportService::ColorPlan VXExportService::colorPlan(int colorSpace, unsigned depth) const
{
    // The engine keeps the picture in its own colour space and renders into the one asked
    // for; its own space (code 0) is written with the profile the original file carried.
    ColorPlan plan;
    plan.engineColorSpace = colorSpace;
    plan.engineDepth = static_cast<int>(depth);
    if (colorSpace >= 1 && colorSpace <= 4) {
        plan.profile = profileForColorSpaceCode(colorSpace);
        return plan;
    }
    plan.engineColorSpace = kOwnColorSpace;
    plan.profile = originalColorProfile();
    if (plan.profile.empty())
        if (auto processor = documentProcessor())
            plan.profile = VXKavoProcessor::workingColorProfileOf(*processor);
    if (plan.profile.empty())
        plan.profile = profileForColorSpaceCode(kSRGBColorSpace);
    return plan;
}

void VXExportService::render(const Request& request, Completion completion, bool silent)
{
    auto processor = documentProcessor();
    if (!processor) {
        VXLogError("no processor to render for export");
        if (completion)
            completion({});
        endProgress(silent);
        return;
    }
    const ColorPlan plan = colorPlan(request.colorSpace, request.depth);
    const std::vector<uint8_t> profile = plan.profile;
    const int engineColorSpace = plan.engineColorSpace;
    const int engineDepth = plan.engineDepth;

    ++m_renderCount;
    std::weak_ptr<VXExportService> weak = self<VXExportService>();
    processor->obtainCopyAndDisableShowMask(false, false, false, false, [weak, request, completion, silent, profile,
                                                                        engineColorSpace, engineDepth](auto copy) {
        auto service = weak.lock();
        if (!service)
            return;
        if (!copy) {
            service->finishRender(request, {}, profile, completion, silent);
            return;
        }
        service->m_exportProcessor = copy;
        // Larger than the picture: render at its own size and scale up afterwards.
        const gfx::Size own = copy->imageSize();
        const bool upscale = request.size.width > own.width || request.size.height > own.height;
        const gfx::Size renderSize = upscale ? own : request.size;
        copy->processFullSizeImageWithColorspace(
            engineColorSpace, renderSize, engineDepth, true, true, true, true,
            [weak, request, completion, silent, profile, upscale](auto image, gfx::Rect, gfx::Size) {
                auto service = weak.lock();
                if (!service)
                    return;
                gfx::Image bitmap;
                if (image)
                    bitmap = upscale ? image->resize(request.size) : image->CGImage();
                if (upscale && !bitmap.isEmpty()) {
                    bitmap = bitmap.converted(request.depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8);
                }
                service->finishRender(request, bitmap, profile, completion, silent);
            });
    });
}

void VXExportService::finishRender(const Request& request, const gfx::Image& image, const std::vector<uint8_t>& profile,
                                   const Completion& completion, bool silent)
{
    // Kept only while it still answers the inputs: no input and no edit changed meanwhile.
    if (!image.isEmpty() && request.generation == m_generation) {
        setExportImage(image);
        m_exportColorProfile = profile;
    } else if (image.isEmpty()) {
        VXLogError("the export render failed");
    }
    if (completion)
        completion(image);
    endProgress(silent);
    if (m_exportProcessor) {
        m_exportProcessor->clearMemory();
        m_exportProcessor.reset();
    }
}

// --- Writing

namespace {

gfx::PixelFormat formatForDepth(unsigned depth)
{
    return depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8;
}

} // namespace

bool VXExportService::writeWholeImage(const gfx::Image& image, const std::string& path, const std::string& type,
                                      const gfx::ImageDestinationOptions& options, std::string& error) const
{
    auto destination = gfx::ImageDestination::createWithFile(path, type);
    if (!destination) {
        error = "cannot write images of type " + type;
        return false;
    }
    destination->addImage(image, options);
    if (!destination->finalize()) {
        error = destination->errorMessage();
        return false;
    }
    return true;
}

void VXExportService::writeImageForExport(const std::string& path, const std::string& type,
                                          const gfx::ImageDestinationOptions& givenOptions, gfx::Size newSize,
                                          int colorSpace, unsigned depth, unsigned sharpenLevel,
                                          WriteCompletion completion, bool silent)
{
    gfx::ImageDestinationOptions options = givenOptions;
    options.bitsPerSample = depth == 16 ? 16 : 8;
    // The render is upright, and so is the file.
    options.orientation = 1;
    if (!gfx::ImageDestination::createWithData(type)) {
        if (completion)
            completion(false, "cannot write images of type " + type);
        return;
    }
    observeProcessor();
    setSharpenLevel(sharpenLevel);
    setImageSize(newSize);
    setDepth(depth);
    setColorSpace(colorSpace);

    auto processor = documentProcessor();
    const gfx::Size own = processor ? processor->imageSize() : gfx::Size();
    const bool upscale = newSize.width > own.width || newSize.height > own.height;
    if (!processor || !m_streamsRows || !m_exportImage.isEmpty() || upscale) {
        // The whole render: cached, or needed whole to be enlarged.
        std::weak_ptr<VXExportService> weak = self<VXExportService>();
        const std::vector<uint8_t> profile = colorPlan(colorSpace, depth).profile;
        generateImageForExport(
            [weak, path, type, options, profile, completion](const gfx::Image& image) mutable {
                auto service = weak.lock();
                std::string error = "the picture could not be rendered";
                bool written = false;
                if (service && !image.isEmpty()) {
                    options.iccProfile = service->m_exportColorProfile.empty() ? profile : service->m_exportColorProfile;
                    written = service->writeWholeImage(image, path, type, options, error);
                }
                if (completion)
                    completion(written, written ? std::string() : error);
            },
            newSize, colorSpace, depth, sharpenLevel, silent);
        return;
    }

    auto model = m_mainModel.lock();
    if (!silent && model && model->appState())
        VXProgress::beginProgressForWindow(model->appState()->currentWindow(),
                                           VXSLocalization::localizedStringForKey("Processing..."));
    writeStreamed(path, type, options, Request { newSize, colorSpace, depth, sharpenLevel, m_generation },
                  std::move(completion), silent);
}

void VXExportService::writeStreamed(const std::string& path, const std::string& type,
                                    gfx::ImageDestinationOptions options, const Request& request,
                                    WriteCompletion completion, bool silent)
{
    auto processor = documentProcessor();
    const ColorPlan plan = colorPlan(request.colorSpace, request.depth);
    options.iccProfile = plan.profile;
    ++m_renderCount;
    ++m_streamedWriteCount;

    // What the strips share: the destination the rows go to. The sink runs on one worker
    // thread at a time; the last strip finalizes the file there, off the main thread.
    struct Writing {
        std::shared_ptr<gfx::ImageDestination> destination;
        gfx::PixelFormat format = gfx::PixelFormat::RGBA8;
        int height = 0;
        bool written = false;
        std::string error;
    };
    auto writing = std::make_shared<Writing>();
    writing->destination = gfx::ImageDestination::createWithFile(path, type);
    writing->format = formatForDepth(request.depth);

    std::weak_ptr<VXExportService> weak = self<VXExportService>();
    auto finish = [weak, writing, completion, silent](bool finished) {
        auto service = weak.lock();
        const bool written = finished && writing->written;
        std::string error = writing->error.empty() ? "the picture could not be rendered" : writing->error;
        if (!written)
            VXLogError("the export could not be written: ", error);
        if (completion)
            completion(written, written ? std::string() : error);
        if (!service)
            return;
        service->endProgress(silent);
        if (service->m_exportProcessor) {
            service->m_exportProcessor->clearMemory();
            service->m_exportProcessor.reset();
        }
    };
    if (!processor || !writing->destination) {
        finish(false);
        return;
    }
    const int engineColorSpace = plan.engineColorSpace, engineDepth = plan.engineDepth;
    processor->obtainCopyAndDisableShowMask(false, false, false, false, [weak, request, options, writing, finish,
                                                                        engineColorSpace, engineDepth](auto copy) {
        auto service = weak.lock();
        if (!service || !copy) {
            finish(false);
            return;
        }
        service->m_exportProcessor = copy;
        const gfx::Size size = request.size.isEmpty() ? copy->imageSize() : request.size;
        const int width = std::max(1, static_cast<int>(std::lround(size.width)));
        writing->height = std::max(1, static_cast<int>(std::lround(size.height)));
        if (!writing->destination->beginImage(width, writing->height, writing->format, options)) {
            writing->error = writing->destination->errorMessage();
            finish(false);
            return;
        }
        auto sink = [writing](const gfx::Image& strip, int y, int rows) {
            auto& destination = *writing->destination;
            bool ok;
            if (strip.format() != writing->format) {
                gfx::Image converted = strip.converted(writing->format);
                ok = destination.addRows(converted.row(0), converted.bytesPerRow(), rows);
            } else {
                ok = destination.addRows(strip.row(0), strip.bytesPerRow(), rows);
            }
            if (ok && y + rows >= writing->height) {
                ok = destination.finalize();
                writing->written = ok;
            }
            if (!ok && writing->error.empty())
                writing->error = destination.errorMessage();
            return ok;
        };
        copy->processFullSizeStripsWithColorspace(engineColorSpace, size, engineDepth, sink, finish);
    });
}
