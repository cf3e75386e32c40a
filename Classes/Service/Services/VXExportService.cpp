#include "Service/Services/VXExportService.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"
#include "Log.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"

#include <cmath>

namespace {

constexpr int kOwnColorSpace = 0;
constexpr int kSRGBColorSpace = 1;

// Whether a profile description names an sRGB profile, which the engine renders into as is.
bool isSRGBProfile(const std::vector<uint8_t>& profile)
{
    return gfx::ColorSpace::profileDescription(profile).find("sRGB") != std::string::npos;
}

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
    auto source = gfx::ImageSource::createWithFile(path);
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
    // The picture's own profile: the engine renders sRGB, which is then converted into the
    // profile the original file carried.
    std::vector<uint8_t> profile;
    int engineColorSpace = request.colorSpace;
    if (request.colorSpace >= 1 && request.colorSpace <= 4) {
        profile = profileForColorSpaceCode(request.colorSpace);
    } else {
        engineColorSpace = kSRGBColorSpace;
        profile = originalColorProfile();
        if (profile.empty())
            profile = profileForColorSpaceCode(kSRGBColorSpace);
    }
    const bool convertToOwn = request.colorSpace != engineColorSpace && !isSRGBProfile(profile);
    const int engineDepth = convertToOwn ? 16 : static_cast<int>(request.depth);

    ++m_renderCount;
    std::weak_ptr<VXExportService> weak = self<VXExportService>();
    processor->obtainCopyAndDisableShowMask(false, false, false, false, [weak, request, completion, silent, profile,
                                                                        engineColorSpace, engineDepth,
                                                                        convertToOwn](auto copy) {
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
            [weak, request, completion, silent, profile, upscale, convertToOwn](auto image, gfx::Rect, gfx::Size) {
                auto service = weak.lock();
                if (!service)
                    return;
                gfx::Image bitmap;
                if (image)
                    bitmap = upscale ? image->resize(request.size) : image->CGImage();
                if (convertToOwn && !bitmap.isEmpty()) {
                    auto own = gfx::ColorSpace::createWithICCProfile(profile);
                    auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
                    gfx::Image converted = own ? srgb->convert(bitmap, *own) : gfx::Image();
                    bitmap = converted.isEmpty() ? gfx::Image()
                                                 : converted.converted(request.depth == 16 ? gfx::PixelFormat::RGBA16
                                                                                           : gfx::PixelFormat::RGBA8);
                } else if (upscale && !bitmap.isEmpty()) {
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
