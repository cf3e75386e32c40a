#include "Application/Document/VXDocument.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/ExportOptionsView/VXExportOptionsView.h"
#include "Common/QWCommon.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "Document/WindowController.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/ContentType.h"
#include "Modal/SavePanel.h"
#include "Service/Services/VXExportService.h"
#include "Task.h"
#include "VXBatchProcessing.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"
#include "VXStatistics.h"
#include "Common/VXRateWindow.h"
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

const std::string VXDocument::kExportColorProfileKey = "ProfileData";

namespace {

const std::string kPhotoshopType = "com.adobe.photoshop-image";

std::string localized(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string fileNameWithoutExtension(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// The properties of an image file as one dictionary, in the layout the export writes from.
base::Value propertiesDictionary(const gfx::ImageProperties& p)
{
    base::Value d = base::Value::Dictionary();
    d.set("PixelWidth", static_cast<int64_t>(p.pixelWidth));
    d.set("PixelHeight", static_cast<int64_t>(p.pixelHeight));
    d.set("Depth", static_cast<int64_t>(p.depth));
    d.set("Orientation", static_cast<int64_t>(p.orientation));
    d.set("DPIWidth", p.dpiWidth);
    d.set("DPIHeight", p.dpiHeight);
    d.set("ColorModel", std::string(gfx::colorModelName(p.colorModel)));
    d.set("HasAlpha", p.hasAlpha);
    if (!p.profileName.empty())
        d.set("ProfileName", p.profileName);
    if (p.exif.isDictionary() && p.exif.count() > 0)
        d.set("{Exif}", p.exif);
    if (p.tiff.isDictionary() && p.tiff.count() > 0)
        d.set("{TIFF}", p.tiff);
    if (p.gps.isDictionary() && p.gps.count() > 0)
        d.set("{GPS}", p.gps);
    return d;
}

// The path the export writes for the name the user gave: a name that already carries the
// chosen format's extension is kept; a picture extension of another format ("rocket.jpg" with
// PNG chosen) is replaced by the format's; any other name gets the format's added.
std::string exportPathForType(const std::string& path, const std::string& type)
{
    const std::string extension = VXBatchProcessing::preferredFileNameExtensionForType(type);
    if (extension.empty() || ui::ContentType::fileConforms(path, { type }))
        return path;
    const size_t nameStart = path.find_last_of('/') + 1;
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > nameStart && ui::ContentType::fileConforms(path, { "public.image" }))
        return path.substr(0, dot + 1) + extension;
    return path + "." + extension;
}

} // namespace

std::string VXDocument::reasonForWriteFailure(const std::string& error)
{
    auto has = [&](const char* text) { return error.find(text) != std::string::npos; };
    if (has("No space left on device") || has("Disk quota exceeded") || has("File too large"))
        return localized("The disk is full.");
    if (has("Read-only file system"))
        return localized("The disk is read-only.");
    if (has("Permission denied") || has("Operation not permitted"))
        return localized("The folder is read-only: you may not write in it.");
    if (has("No such file or directory") || has("Not a directory"))
        return localized("The folder no longer exists.");
    if (error.empty())
        return {};
    std::string sentence = error;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    if (sentence.back() != '.')
        sentence += '.';
    return sentence;
}

namespace {

void showCannotSaveAlert(const std::string& error = {})
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(localized("Image cannot be saved"));
    alert->setInformativeText(VXDocument::reasonForWriteFailure(error));
    alert->addButtonWithTitle(localized("OK"));
    alert->runModal();
}

// Whether writing `path` would write over the file at `original`: the same resolved path,
// or the same file under another name (a hard link, a bind mount).
bool isSameFile(const std::string& path, const std::string& original)
{
    if (path.empty() || original.empty())
        return false;
    if (base::FileManager::resolvedPath(path) == base::FileManager::resolvedPath(original))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(path, original, error) && !error;
}

void showCannotReplaceOriginalAlert(const std::string& original)
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(VXSLocalization::stringWithFormat(
        localized("The photo \u201c%@\u201d cannot be replaced by its own export."),
        { std::filesystem::path(original).filename().string() }));
    alert->setInformativeText(localized("Choose another name or folder."));
    alert->addButtonWithTitle(localized("OK"));
    alert->runModal();
}

} // namespace

std::shared_ptr<VXExportService> VXDocument::exportService()
{
    if (!m_exportService)
        m_exportService = std::make_shared<VXExportService>(self<VXDocument>());
    return m_exportService;
}

void VXDocument::generateImageForExport(std::function<void(const gfx::Image&)> completion, gfx::Size newSize,
                                        int colorSpace, unsigned depth)
{
    exportService()->generateImageForExport(std::move(completion), newSize, colorSpace, depth);
}

base::Value VXDocument::imageProperties() const
{
    if (m_originalImageProperties)
        return *m_originalImageProperties;
    if (m_originalImageURL.empty())
        return {};
    auto source = gfx::ImageSource::createWithFileHeaders(m_originalImageURL);
    if (!source || source->status() == gfx::ImageSourceStatus::Invalid
        || source->status() == gfx::ImageSourceStatus::UnknownType)
        return {};
    base::Value properties = propertiesDictionary(source->properties());
    // The export writes the picture upright; the original's entry would turn it a second time.
    properties.remove("Orientation");
    base::Value tiff = properties["{TIFF}"].isDictionary() ? properties["{TIFF}"] : base::Value::Dictionary();
    tiff.remove("Orientation");
    properties.set("{TIFF}", tiff);
    m_originalImageProperties = properties;
    return properties;
}

void VXDocument::matchPhotoshopProfile(const std::string& path)
{
    // Matches the written file's colour profile to the original's.
    std::string helper = QWCommon::tiffHelperLaunchPath();
    if (helper.empty() || !base::FileManager::fileExists(helper)) {
        VXLogInfo("no TIFF helper at '", helper, "'; the profile of ", path, " is left as written");
        return;
    }
    // The history's copy of the original when it keeps one, else the original itself.
    std::string original = ownHistoryManager()->cachedPathForTextureWithPath(originalImagePath());
    if (original.empty())
        original = originalImagePath();
    auto task = std::make_shared<base::Task>(std::vector<std::string> { helper, "-cm", original, path });
    std::string error;
    if (task->launch(&error))
        task->waitUntilExit();
    else
        VXLogError("the TIFF helper did not start: ", error);
}

gfx::ImageDestinationOptions VXDocument::destinationOptions(const base::Value& properties) const
{
    gfx::ImageDestinationOptions options;
    const base::Value& quality = properties[VXExportOptionsView::kLossyCompressionQualityKey];
    if (quality.isNumber() && std::isfinite(quality.asDouble()))
        options.quality = std::clamp(quality.asDouble(), 0.0, 1.0);
    const double dpi = properties["DPIWidth"].asDouble(72);
    options.dpi = std::isfinite(dpi) && dpi > 0 && dpi < 100000 ? dpi : 72;
    if (properties["{Exif}"].isDictionary())
        options.exif = properties["{Exif}"];
    if (properties["{TIFF}"].isDictionary()) {
        options.tiff = properties["{TIFF}"];
        options.tiff.remove("Orientation");
        // TIFF compression codes: 5 LZW, 8 and 32946 Deflate (ZIP); anything else none.
        const int64_t compression = options.tiff["Compression"].asInt(1);
        options.tiffCompression = compression == 5 ? gfx::TiffCompression::LZW
            : (compression == 8 || compression == 32946) ? gfx::TiffCompression::ZIP
                                                         : gfx::TiffCompression::None;
    }
    if (properties["{GPS}"].isDictionary())
        options.gps = properties["{GPS}"];
    // The render is upright, and the file says so: many programs show a PNG or TIFF as
    // stored, whatever orientation it records.
    options.orientation = 1;
    return options;
}

bool VXDocument::saveImage(const gfx::Image& image, const std::string& path, const std::string& type,
                           const base::Value& properties)
{
    // Nothing to write is a failure the user hears about, never a silent success.
    if (image.isEmpty()) {
        VXLogError("no image to save to ", path);
        showCannotSaveAlert();
        return false;
    }
    const bool photoshopFormat = equalsIgnoringCase(type, kPhotoshopType);
    auto destination = gfx::ImageDestination::createWithFile(path, type);
    if (!destination) {
        VXLogError("cannot write images of type ", type, " to ", path);
        showCannotSaveAlert("images of type " + type + " cannot be written");
        return false;
    }

    gfx::ImageDestinationOptions options = destinationOptions(properties);
    options.bitsPerSample = image.format() == gfx::PixelFormat::RGBA16 || image.format() == gfx::PixelFormat::RGBAFloat32 ? 16 : 8;
    const base::Value& profile = properties[kExportColorProfileKey];
    if (profile.isData() && !profile.asData().empty())
        options.iccProfile = profile.asData();
    else if (m_exportService && !m_exportService->exportColorProfile().empty())
        options.iccProfile = m_exportService->exportColorProfile();
    else
        options.iccProfile = VXExportService::profileForColorSpaceCode(1);

    destination->addImage(image, options);
    const bool written = destination->finalize();

    if (written && photoshopFormat)
        matchPhotoshopProfile(path);

    if (!written) {
        VXLogError("writing ", path, " failed: ", destination->errorMessage());
        showCannotSaveAlert(destination->errorMessage());
        return false;
    }
    return true;
}

void VXDocument::exportDocument(const base::ObjectPtr&)
{
    if (!m_imageProcessor)
        return;
    const base::Value properties = imageProperties();
    auto panel = ui::SavePanel::savePanel();
    if (auto controller = VXDocumentController::sharedController()) {
        std::string folder = controller->lastSavedFileDirectoryURL();
        if (!folder.empty())
            panel->setDirectory(folder);
    }
    panel->setNameFieldStringValue(m_originalImageURL.empty() ? localized("Untitled")
                                                              : fileNameWithoutExtension(m_originalImageURL));

    const gfx::Size size = m_imageProcessor->imageSize();
    auto optionsView = VXExportOptionsView::exportOptionsViewWithMetadata(
        properties, std::nullopt, 16, static_cast<int>(size.width), static_cast<int>(size.height));
    optionsView->addViewToSavePanel(panel);

    ui::WindowPtr window;
    if (!windowControllers().empty())
        window = windowControllers().front()->window();
    // The panel asks before replacing the file the export writes, its format's extension in place.
    std::weak_ptr<VXExportOptionsView> weakOptions = optionsView;
    panel->pathForWriting = [weakOptions](const std::string& chosen) {
        auto options = weakOptions.lock();
        return options ? exportPathForType(chosen, options->type()) : chosen;
    };
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    panel->beginSheetModalForWindow(window, [weak, panel, optionsView](int response) {
        if (response != ui::ModalResponse::OK)
            return;
        optionsView->saveButtonPushed();
        const int colorSpace = VXExportService::colorSpaceCodeForIndex(optionsView->colorSpaceIndex());
        const unsigned depth = optionsView->depth();
        base::DispatchQueue::main()->async([weak, panel, optionsView, colorSpace, depth] {
            auto doc = weak.lock();
            if (!doc)
                return;
            const std::string type = optionsView->type();
            const std::string path = exportPathForType(panel->url(), type);
            doc->continueExport(optionsView->sharpenLevel(), type, optionsView->imageProperties(), path,
                                optionsView->newSize(), colorSpace, depth);
        });
    });
}

void VXDocument::continueExport(unsigned sharpenLevel, const std::string& type, const base::Value& properties,
                                const std::string& path, gfx::Size newSize, int colorSpace, unsigned depth)
{
    auto processor = m_imageProcessor;
    if (!processor)
        return;
    // The picture the document was opened from is never written over, whatever was answered.
    if (isSameFile(path, m_originalImageURL)) {
        VXLogError("export to ", path, " refused: it is the document's original picture");
        showCannotReplaceOriginalAlert(m_originalImageURL);
        return;
    }
    // A sharpening layer that lives only for this export: neither the history nor the
    // panels see it.
    std::shared_ptr<VXImageLayerProtocol> sharpenLayer;
    if (sharpenLevel != 0) {
        processor->setNotify(false);
        if (auto history = processor->historyManager())
            history->setDisableHistoryRegistration(true);
        size_t index = processor->layers().size();
        const auto& layers = processor->layers();
        if (auto active = processor->activeLayer())
            if (auto it = std::find(layers.begin(), layers.end(), active); it != layers.end())
                index = static_cast<size_t>(it - layers.begin()) + 1;
        sharpenLayer = processor->createLayerAtIndex(index);
        auto provider = processor->effectsProvider() ? processor->effectsProvider()
                                                     : VXIPEffectsProvider::sharedEffectsProvider();
        auto effect = provider ? provider->effectWithIdentifier("KAVOSharpenEffect") : nullptr;
        if (effect && sharpenLayer) {
            if (auto values = VXExportService::sharpenParameters(sharpenLevel))
                for (size_t i = 0; i < values->size() && i < effect->parameters().size(); ++i)
                    effect->parameters()[i]->setValue((*values)[i]);
            sharpenLayer->addEffect(effect);
        } else {
            VXLogError("the export sharpening could not be added");
        }
    }

    // The rows go to the file as they are rendered; the export service turns or enlarges
    // the whole render where the file needs it.
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    const std::string target = path;
    exportService()->writeImageForExport(
        path, type, destinationOptions(properties), newSize, colorSpace, depth, sharpenLevel,
        [weak, processor, sharpenLevel, sharpenLayer, type, target](bool written, const std::string& error) {
            if (sharpenLevel != 0) {
                if (sharpenLayer)
                    processor->removeLayer(sharpenLayer);
                if (auto history = processor->historyManager())
                    history->setDisableHistoryRegistration(false);
            }
            processor->setNotify(true);
            auto doc = weak.lock();
            if (!doc)
                return;
            if (!written) {
                VXLogError("writing ", target, " failed: ", error);
                showCannotSaveAlert(error);
                return;
            }
            if (equalsIgnoringCase(type, kPhotoshopType))
                doc->matchPhotoshopProfile(target);
            VXStatistics::exportedToImage();
            QWCommon::sendEditImageGAEventExportWithLabel("Exported To Image");
            VXRateWindow::runWindowIfNeeded();
        });
    if (auto controller = VXDocumentController::sharedController())
        controller->setLastSavedFileDirectoryURL(folderOf(path));
}
