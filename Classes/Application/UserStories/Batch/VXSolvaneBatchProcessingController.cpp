#include "VXSolvaneBatchProcessingController.h"

#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/VXExportHelper.h"
#include "Service/Services/VXExportService.h"
#include "VXBatchSettings.h"

#include "FileManager.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "VXBatchOptions.h"
#include "VXBatchProcessing.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProtocol.h"
#include "VXImageUtils.h"
#include "VXKavoProcessor.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace {

// The file at path, links followed: device and inode; none when nothing is there.
std::optional<std::pair<uint64_t, uint64_t>> fileIdentity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

// Something (a file, a folder, a dangling link) has this name.
bool nameIsTaken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOfPath(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The colour-space code of the render for the options' colour-space choice.
int colorSpaceCode(uint64_t colorSpaceType)
{
    return colorSpaceType < 3 ? static_cast<int>(colorSpaceType) + 1 : 0;
}

// TIFF Compression tag values to the writer's compressions.
gfx::TiffCompression tiffCompressionForTag(int64_t tag)
{
    switch (tag) {
    case 5: return gfx::TiffCompression::LZW;
    case 8:
    case 32946: return gfx::TiffCompression::ZIP;
    default: return gfx::TiffCompression::None;
    }
}

// What the written file carries over from its source, for the options' type and depth.
gfx::ImageDestinationOptions outputProperties(const gfx::ImageSource& source, const VXBatchOptions& options,
                                              int colorSpace)
{
    const auto& p = source.properties();
    gfx::ImageDestinationOptions o;
    o.exif = p.exif.isDictionary() ? p.exif : base::Value::Dictionary();
    o.exif.mutableDictionary().erase("ColorSpace");
    o.tiff = p.tiff.isDictionary() ? p.tiff : base::Value::Dictionary();
    o.tiff.mutableDictionary().erase("Orientation");
    o.gps = p.gps.isDictionary() ? p.gps : base::Value::Dictionary();
    // The pixels are rendered upright.
    o.orientation = 1;
    // The resolution asked for on the options page, in pixels per inch.
    const double resolution = VXBatchSettings::resolution(options.imageProcessingSettings());
    o.dpi = std::isfinite(resolution) && resolution >= 1 ? std::min(resolution, 100000.0) : 300;
    const std::string& type = options.saveType();
    if (type == gfx::ImageType::TIFF)
        o.tiffCompression = tiffCompressionForTag(options.tiffCompression());
    if (type == gfx::ImageType::JPEG || type == gfx::ImageType::JPEG2000) {
        const double q = options.compressionQuality();
        o.quality = std::isfinite(q) ? std::clamp(q, 0.0, 1.0) : o.quality;
    }
    o.bitsPerSample = options.depth() == 16 ? 16 : 8;
    if (colorSpace != 0) {
        o.iccProfile = VXExportService::profileForColorSpaceCode(colorSpace);
    } else if (p.colorModel == gfx::ColorModel::RGB && !source.iccProfile().empty()
               && gfx::ColorSpace::createWithICCProfile(source.iccProfile())) {
        o.iccProfile = source.iccProfile();
    }
    return o;
}

// The output pixel size for a source of sourceSize under the options' resize settings.
gfx::Size outputSize(gfx::Size sourceSize, const VXBatchOptions& options)
{
    const uint64_t type = options.sizeToFitType();
    gfx::Size constraint = sourceSize;
    if (type == 1)
        constraint = { 0, options.longEdge() };
    else if (type == 2)
        constraint = { 0, options.shortEdge() };
    else if (type == 3)
        constraint = options.dimensions();
    return VXExportHelper::imageSizeFromOriginalSize(sourceSize, constraint, type >= 4 ? 0 : static_cast<int>(type),
                                                     options.doNotEnlarge());
}

// Adds the output sharpening above the processor's active layer and makes it active.
void addSharpening(VXImageProcessorProtocol& processor, int64_t level)
{
    if (level == 0)
        return;
    const auto& layers = processor.layers();
    const auto active = processor.activeLayer();
    const auto it = std::find(layers.begin(), layers.end(), active);
    const size_t index = it == layers.end() ? layers.size() : static_cast<size_t>(it - layers.begin()) + 1;
    auto effect = VXIPEffectsProvider::sharedEffectsProvider()->effectWithIdentifier("KAVOSharpenEffect");
    auto layer = processor.createLayerAtIndex(index);
    if (!effect || !layer) {
        VXLogWarning("the output sharpening could not be set up");
        return;
    }
    const auto& parameters = effect->parameters();
    if (level >= 1 && level <= 3 && parameters.size() >= 3) {
        const auto values = VXExportService::sharpenParameters(static_cast<unsigned>(level));
        for (size_t i = 0; values && i < 3; ++i)
            parameters[i]->setValue((*values)[i]);
    }
    // Any other level keeps the effect's own values.
    layer->addEffect(effect);
    processor.setActiveLayer(layer);
}

} // namespace

std::shared_ptr<VXSolvaneBatchProcessingController> VXSolvaneBatchProcessingController::create()
{
    return std::shared_ptr<VXSolvaneBatchProcessingController>(new VXSolvaneBatchProcessingController());
}

std::shared_ptr<base::DispatchQueue> VXSolvaneBatchProcessingController::cancelQueue()
{
    static const auto queue = base::DispatchQueue::createSerial("com.veltrix.batchCancelQueue");
    return queue;
}

std::shared_ptr<base::DispatchQueue> VXSolvaneBatchProcessingController::processQueue()
{
    static const auto queue = base::DispatchQueue::createSerial("com.veltrix.batchProcessing");
    return queue;
}

std::shared_ptr<base::DispatchQueue> VXSolvaneBatchProcessingController::thumbQueue()
{
    static const auto queue = base::DispatchQueue::createSerial("com.veltrix.thumbnailQueue");
    return queue;
}

void VXSolvaneBatchProcessingController::setImageUrls(const std::vector<std::string>& urls)
{
    processQueue()->sync([&] {
        std::lock_guard lock(m_mutex);
        m_imageUrls = urls;
    });
}

std::vector<std::string> VXSolvaneBatchProcessingController::imageUrls() const
{
    std::lock_guard lock(m_mutex);
    return m_imageUrls;
}

void VXSolvaneBatchProcessingController::setBatchOptions(const std::shared_ptr<VXBatchOptions>& options)
{
    processQueue()->sync([&] {
        std::lock_guard lock(m_mutex);
        m_batchOptions = options;
    });
}

std::shared_ptr<VXBatchOptions> VXSolvaneBatchProcessingController::batchOptions() const
{
    std::lock_guard lock(m_mutex);
    return m_batchOptions;
}

int64_t VXSolvaneBatchProcessingController::currentProcessingImageIndex() const
{
    std::lock_guard lock(m_mutex);
    return m_currentProcessingImageIndex;
}

bool VXSolvaneBatchProcessingController::shouldStop() const
{
    std::lock_guard lock(m_mutex);
    return m_shouldStop;
}

int64_t VXSolvaneBatchProcessingController::modalResultToUse() const
{
    std::lock_guard lock(m_mutex);
    return m_modalResultToUse;
}

std::shared_ptr<VXImageProcessorProtocol> VXSolvaneBatchProcessingController::imageProcessor() const
{
    std::lock_guard lock(m_mutex);
    return m_imageProcessor;
}

void VXSolvaneBatchProcessingController::cancelProcessing()
{
    setCanceled(true);
}

void VXSolvaneBatchProcessingController::setCanceled(bool canceled)
{
    cancelQueue()->sync([&] { m_canceled = canceled; });
}

bool VXSolvaneBatchProcessingController::canceled() const
{
    bool result = false;
    cancelQueue()->sync([&] { result = m_canceled; });
    return result;
}

bool VXSolvaneBatchProcessingController::isCurrentRun(uint64_t run) const
{
    std::lock_guard lock(m_mutex);
    return run == m_run;
}

gfx::Size VXSolvaneBatchProcessingController::sizeForImageSource(const gfx::ImageSource& source)
{
    const auto& p = source.properties();
    if (p.pixelWidth <= 0 || p.pixelHeight <= 0)
        return {};
    if (p.orientation >= 5)
        return { static_cast<double>(p.pixelHeight), static_cast<double>(p.pixelWidth) };
    return { static_cast<double>(p.pixelWidth), static_cast<double>(p.pixelHeight) };
}

void VXSolvaneBatchProcessingController::processImagesWithImageStartProcessBlock(StartProcessBlock start,
                                                                                 EndProcessBlock end,
                                                                                 CompletionHandler completion)
{
    setCanceled(false);
    uint64_t run;
    {
        std::lock_guard lock(m_mutex);
        m_modalResultToUse = kAskUser;
        m_shouldStop = false;
        m_currentProcessingImageIndex = 0;
        m_startProcessBlock = std::move(start);
        m_endProcessBlock = std::move(end);
        m_completionHandler = std::move(completion);
        run = ++m_run;
    }
    std::weak_ptr<VXSolvaneBatchProcessingController> weak = self<VXSolvaneBatchProcessingController>();
    processQueue()->async([weak, run] {
        if (auto me = weak.lock())
            me->processStep(run);
    });
}

void VXSolvaneBatchProcessingController::processStep(uint64_t run)
{
    std::string source;
    uint64_t index = 0;
    bool ended = false;
    std::shared_ptr<VXBatchOptions> options;
    StartProcessBlock start;
    {
        std::lock_guard lock(m_mutex);
        if (run != m_run)
            return;
        ended = m_shouldStop || m_currentProcessingImageIndex < 0
            || static_cast<uint64_t>(m_currentProcessingImageIndex) >= m_imageUrls.size();
        if (!ended) {
            index = static_cast<uint64_t>(m_currentProcessingImageIndex);
            source = m_imageUrls[index];
        }
        options = m_batchOptions;
        if (m_currentProcessingImageIndex == 0) {
            m_sourceFiles.clear();
            m_runOutputs.clear();
        }
        if (!ended && !options) {
            VXLogError("a batch run started without options");
            m_shouldStop = ended = true;
        }
        start = m_startProcessBlock;
    }
    if (ended || canceled()) {
        completeRun(run);
        return;
    }
    if (index == 0)
        collectSourceFiles();
    if (source.empty()) {
        endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotOpen));
        return;
    }

    const OutputPath output = outputPathForSource(source, index, *options);
    if (canceled() || shouldStop()) {
        completeRun(run);
        return;
    }
    if (output.error) {
        endImage(run, source, index, output.error);
        return;
    }
    if (start)
        start(source, output.path);

    const std::string folder = folderOfPath(output.path);
    if (!base::FileManager::fileExists(folder)) {
        std::string error;
        if (!base::FileManager::createDirectory(folder, true, &error)) {
            endImage(run, source, index, VXBatchError::fileSystem(error));
            return;
        }
    }

    gfx::Size size;
    gfx::ImageDestinationOptions properties;
    const int colorSpace = colorSpaceCode(options->colorSpaceType());
    {
        auto imageSource = gfx::ImageSource::createWithFile(source);
        if (!imageSource || imageSource->status() == gfx::ImageSourceStatus::Invalid
            || imageSource->status() == gfx::ImageSourceStatus::UnknownType) {
            endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotOpen));
            return;
        }
        gfx::Size sourceSize = sizeForImageSource(*imageSource);
        if (sourceSize.isEmpty())
            sourceSize = VXImageUtils::sizeForRawImageWithPath(source);
        size = outputSize(sourceSize, *options);
        properties = outputProperties(*imageSource, *options, colorSpace);
    }

    auto processor = VXKavoProcessor::initWithURL(source);
    if (!processor) {
        endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotOpen));
        return;
    }
    // Part of a damaged or cut-short file would come out grey: it is listed as failed.
    if (std::string damage = processor->loadedImageDamage(); !damage.empty()) {
        endImage(run, source, index, VXBatchError::damagedImage(damage));
        return;
    }
    processor->setNotify(false);
    processor->setActiveLayer(processor->createLayer());
    const base::Value& settings = options->imageProcessingSettings();
    const std::string presetUUID = VXBatchSettings::presetUUID(settings);
    if (!presetUUID.empty())
        if (auto preset = VXPresetService::extractPresetWithUUID(presetUUID))
            VXPresetHelpers::installLayersCreatedWithPreset(preset, processor);
    applyPresetOpacity(*processor, settings);
    addSharpening(*processor, VXBatchSettings::sharpeningLevel(settings));
    {
        std::lock_guard lock(m_mutex);
        m_imageProcessor = processor;
    }

    // Never render larger than the picture: a larger output is resized from the full size.
    const gfx::Size whole = processor->imageSize();
    const bool resizeAfter = !size.isEmpty() && (size.width > whole.width || size.height > whole.height);
    const gfx::Size renderSize = size.isEmpty() || resizeAfter ? whole : size;
    const gfx::Size finalSize = size.isEmpty() ? whole : size;

    std::weak_ptr<VXSolvaneBatchProcessingController> weak = self<VXSolvaneBatchProcessingController>();
    processor->processFullSizeImageWithColorspace(colorSpace, renderSize, static_cast<int>(options->depth()), true,
        true, true, true, true,
        [weak, run, source, index, output = output.path, options, properties, resizeAfter,
            finalSize](VXImageProcessorProtocol::ImageRef result, gfx::Rect, gfx::Size) {
            // The engine may finish on a worker; the rest of the image runs on the main queue.
            base::DispatchQueue::main()->async([=] {
                auto me = weak.lock();
                if (!me || !me->isCurrentRun(run))
                    return;
                if (me->canceled()) {
                    me->completeRun(run);
                    return;
                }
                gfx::Image image;
                if (result)
                    image = resizeAfter ? result->resize(finalSize) : result->CGImage();
                me->renderDidFinish(run, source, index, output, options, std::move(image), properties);
            });
        });
    if (canceled())
        completeRun(run);
}

void VXSolvaneBatchProcessingController::renderDidFinish(uint64_t run, const std::string& source, uint64_t index,
                                                         const std::string& output,
                                                         std::shared_ptr<VXBatchOptions> options, gfx::Image image,
                                                         const gfx::ImageDestinationOptions& properties)
{
    if (canceled()) {
        completeRun(run);
        return;
    }
    if (image.isEmpty()) {
        endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotOpen));
        return;
    }
    auto destination = gfx::ImageDestination::createWithData(options->saveType());
    if (canceled()) {
        completeRun(run);
        return;
    }
    if (!destination) {
        endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotSave));
        return;
    }
    destination->addImage(image, properties);
    if (!destination->finalize()) {
        VXLogWarning("encoding ", output, " failed: ", destination->errorMessage());
        endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotSave));
        return;
    }
    // The name was chosen clear of every source; a source that took it since is still kept.
    if (isSourceFile(output)) {
        VXLogError("batch output ", output, " is a source of the run; not written");
        endImage(run, source, index, VXBatchError::withCode(VXBatchErrorCodeCannotSave));
        return;
    }
    std::string error;
    if (!base::FileManager::writeAtomically(output, destination->data(), &error)) {
        endImage(run, source, index, VXBatchError::fileSystem(error));
        return;
    }
    endImage(run, source, index, std::nullopt);
}

VXSolvaneBatchProcessingController::OutputPath VXSolvaneBatchProcessingController::outputPathForSource(
    const std::string& source, uint64_t index, const VXBatchOptions& options)
{
    const std::filesystem::path sourcePath(source);
    const std::string base = sourcePath.stem().string();
    const std::string folder = options.chooseFolder() ? options.outputFolderPath() : sourcePath.parent_path().string();
    const std::string name = options.properFileNameFromName(base, index);
    const std::string extension = VXBatchProcessing::preferredFileNameExtensionForType(options.saveType());
    // The name comes from the naming options and the source's name: it must stay one file
    // inside the chosen folder.
    if (folder.empty() || extension.empty() || name.empty() || !base::FileManager::isSafeFileName(name + "." + extension))
        return { {}, VXBatchError::withCode(VXBatchErrorCodeCannotSave) };
    std::string path = joinPath(folder, name + "." + extension);
    // A source of the run, or what an earlier image of the run wrote, is never replaced:
    // the output takes the next free name without a question.
    if (isSourceFile(path) || isOutputOfRun(path)) {
        path = nextFreePath(folder, name, extension);
    } else if (options.askForPermission() && nameIsTaken(path)) {
        int64_t answer = modalResultToUse();
        if (answer == kAskUser)
            answer = askForConflict(name);
        if (answer == kKeepBoth) {
            path = nextFreePath(folder, name, extension);
        } else if (answer != kReplace) {
            // Stop, and any answer that is not one of the three: nothing is replaced unasked.
            std::lock_guard lock(m_mutex);
            m_shouldStop = true;
            return { {}, std::nullopt };
        }
    }
    m_runOutputs.insert(std::filesystem::path(path).lexically_normal().string());
    return { path, std::nullopt };
}

void VXSolvaneBatchProcessingController::collectSourceFiles()
{
    std::vector<std::string> urls = imageUrls();
    m_sourceFiles.clear();
    for (const auto& url : urls)
        if (auto id = fileIdentity(url))
            m_sourceFiles.insert(*id);
}

bool VXSolvaneBatchProcessingController::isSourceFile(const std::string& path) const
{
    auto id = fileIdentity(path);
    return id && m_sourceFiles.count(*id) > 0;
}

bool VXSolvaneBatchProcessingController::isOutputOfRun(const std::string& path) const
{
    return m_runOutputs.count(std::filesystem::path(path).lexically_normal().string()) > 0;
}

std::string VXSolvaneBatchProcessingController::nextFreePath(const std::string& folder, const std::string& name,
                                                             const std::string& extension) const
{
    for (uint64_t n = 2;; ++n) {
        std::string path = joinPath(folder, name + " " + std::to_string(n) + "." + extension);
        if (!nameIsTaken(path) && !isOutputOfRun(path) && !isSourceFile(path))
            return path;
    }
}

int64_t VXSolvaneBatchProcessingController::askForConflict(const std::string& name)
{
    int64_t response = kStop;
    bool applyToAll = false;
    base::DispatchQueue::main()->sync([&] {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(VXSLocalization::localizedStringWithFormat(
            "An item named \"%@\" already exists in this location. Do you want to replace it with the one you’re moving?",
            { name }));
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("Replace"));
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("Stop"));
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("Keep both"));
        alert->setShowsSuppressionButton(true);
        alert->suppressionButton()->setTitle(VXSLocalization::localizedStringForKey("Apply to all"));
        response = alert->runModal();
        applyToAll = alert->isSuppressed();
    });
    if (response != kReplace && response != kKeepBoth)
        response = kStop;
    if (applyToAll) {
        std::lock_guard lock(m_mutex);
        m_modalResultToUse = response;
    }
    return response;
}

void VXSolvaneBatchProcessingController::endImage(uint64_t run, const std::string& source, uint64_t index,
                                                  std::optional<VXBatchError> error)
{
    if (error)
        VXLogInfo("batch image ", source, " failed: ", error->localizedDescription);
    std::weak_ptr<VXSolvaneBatchProcessingController> weak = self<VXSolvaneBatchProcessingController>();
    base::DispatchQueue::main()->async([weak, run, source, index, error] {
        auto me = weak.lock();
        if (!me || !me->isCurrentRun(run))
            return;
        EndProcessBlock end;
        bool stop;
        {
            std::lock_guard lock(me->m_mutex);
            end = me->m_endProcessBlock;
            stop = me->m_shouldStop;
        }
        if (end) {
            end(source, static_cast<int64_t>(index), !error.has_value(), error, &stop);
            std::lock_guard lock(me->m_mutex);
            me->m_shouldStop = stop;
        }
        {
            std::lock_guard lock(me->m_mutex);
            ++me->m_currentProcessingImageIndex;
        }
        processQueue()->async([weak, run] {
            if (auto me = weak.lock())
                me->processStep(run);
        });
    });
}

void VXSolvaneBatchProcessingController::completeRun(uint64_t run)
{
    CompletionHandler completion;
    bool finished;
    {
        std::lock_guard lock(m_mutex);
        // A cancel can be seen by more than one check; the run ends once.
        if (run != m_run || m_completedRun == run)
            return;
        m_completedRun = run;
        completion = m_completionHandler;
        finished = !m_shouldStop;
    }
    finished = finished && !canceled();
    std::weak_ptr<VXSolvaneBatchProcessingController> weak = self<VXSolvaneBatchProcessingController>();
    base::DispatchQueue::main()->async([weak, completion, finished] {
        if (weak.lock() && completion)
            completion(finished);
    });
}

void VXSolvaneBatchProcessingController::applyPresetOpacity(VXImageProcessorProtocol& processor,
                                                            const base::Value& settings)
{
    const double opacity = VXBatchSettings::presetOpacity(settings);
    if (auto layer = processor.activeLayer(); layer && std::isfinite(opacity) && opacity < 1.0)
        layer->setAmount(std::clamp(opacity, 0.0, 1.0));
}
