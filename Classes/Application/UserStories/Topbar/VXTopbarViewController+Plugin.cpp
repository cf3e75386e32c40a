// Plug-in mode: the top bar's Apply and Cancel, which hand the edit back to the host
// application that started the editor on one of its images.

#include "Application/UserStories/Topbar/VXTopbarViewController.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Application.h"
#include "Document/FileWrapper.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Service/Services/VXExportService.h"
#include "Task.h"
#include "VXExifInfo.h"
#include "VXImageProcessorProtocol.h"
#include "VXKavoProcessor.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Owners whose hosts want upright pixels (Photoshop, Aperture, Photoshop Elements).
bool wantsUprightPixels(int32_t owner)
{
    return owner == VXSPluginOwnerPhotoshop || owner == VXSPluginOwnerAperture || owner == VXSPluginOwnerElements;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool containsIgnoringCase(const std::string& text, const std::string& part)
{
    return lower(text).find(lower(part)) != std::string::npos;
}

// The writable image type an extension names ("jpg", "tiff", ...); empty when none.
std::string writableTypeForExtension(const std::string& extension)
{
    const std::string ext = lower(extension);
    if (ext.empty())
        return {};
    for (const auto* type : { &gfx::ImageType::JPEG, &gfx::ImageType::PNG, &gfx::ImageType::TIFF,
                              &gfx::ImageType::JPEG2000, &gfx::ImageType::WebP }) {
        const std::string preferred = gfx::ImageType::preferredExtension(*type);
        if (ext == preferred || (preferred == "jpg" && (ext == "jpeg" || ext == "jpe"))
            || (preferred == "tif" && ext == "tiff") || (preferred == "jp2" && (ext == "j2k" || ext == "jpf" || ext == "jpx")))
            return *type;
    }
    return {};
}

// The type of the file's present content; empty when it cannot be read or is no image.
std::string contentTypeOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::vector<uint8_t> head(4096);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return gfx::ImageType::detect(head, std::filesystem::path(path).filename().string());
}

int inverseOrientation(int orientation)
{
    switch (orientation) {
    case 6: return 8;
    case 8: return 6;
    default: return orientation;
    }
}

void showCannotSaveAlert()
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(VXSLocalization::localizedStringForKey("Image cannot be saved"));
    alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK"));
    alert->runModal();
}

} // namespace

int VXTopbarViewController::colorSpaceCodeForProfileName(const std::string& profileName)
{
    if (profileName.empty())
        return 0;
    if (containsIgnoringCase(profileName, "Adobe"))
        return 2;
    if (containsIgnoringCase(profileName, "sRGB"))
        return 1;
    if (containsIgnoringCase(profileName, "ProPhoto"))
        return 3;
    if (containsIgnoringCase(profileName, "DCI-P3") || containsIgnoringCase(profileName, "Display P3"))
        return 4;
    return 0;
}

std::string VXTopbarViewController::handOverType(const std::string& savePath, const std::string& engineType,
                                                 bool tiffForced)
{
    if (tiffForced)
        return gfx::ImageType::TIFF;
    // The host reads the file back in the format it handed over: its content decides.
    const std::string content = contentTypeOfFile(savePath);
    if (!content.empty())
        return gfx::ImageType::isWritable(content) ? content : std::string();
    const std::string extension = lower(std::filesystem::path(savePath).extension().string());
    if (engineType.empty() || extension == ".tif" || extension == ".tiff")
        return gfx::ImageType::TIFF;
    if (auto byPath = writableTypeForExtension(extension.empty() ? extension : extension.substr(1)); !byPath.empty())
        return byPath;
    return gfx::ImageType::isWritable(engineType) ? engineType : writableTypeForExtension(engineType);
}

double VXTopbarViewController::handBackResolution(const base::Value& properties)
{
    auto usable = [](double dpi) { return std::isfinite(dpi) && dpi > 0 && dpi < 100000; };
    const base::Value& tiff = properties["{TIFF}"];
    if (tiff.isDictionary() && tiff["XResolution"].isNumber() && tiff["YResolution"].isNumber()) {
        double dpi = tiff["XResolution"].asDouble();
        if (tiff["ResolutionUnit"].isNumber() && tiff["ResolutionUnit"].asInt() == 3)
            dpi *= 2.54;
        if (usable(dpi))
            return dpi;
    }
    const double header = properties["DPIWidth"].asDouble(72);
    return usable(header) ? header : 72;
}

void VXTopbarViewController::layoutPluginContainerWithButton(const std::shared_ptr<VXButton>& button)
{
    if (!m_applyCancelContainer || !m_pluginCancelButton || !button)
        return;
    // Cancel, 8 points, then the button; both as tall as the button and, for Apply, as wide
    // as each other.
    const double height = button->frame().height();
    double width = button->frame().width();
    if (button == m_pluginApplyButton)
        width = std::max(width, m_pluginCancelButton->frame().width());
    const double y = (m_applyCancelContainer->frame().height() - height) / 2;
    m_pluginCancelButton->setFrame({ 0, y, width, height });
    button->setFrame({ width + 8, y, width, height });
    if (!m_pluginCancelButton->superview())
        m_applyCancelContainer->addSubview(m_pluginCancelButton);
    if (!button->superview())
        m_applyCancelContainer->addSubview(button);
    const ui::Rect frame = m_applyCancelContainer->frame();
    m_applyCancelContainer->setFrame({ frame.minX(), frame.minY(), 2 * width + 8, frame.height() });
}

void VXTopbarViewController::documentDidLoad()
{
    auto manager = VXDocument::pluginModeManager();
    if (manager && manager->isPluginMode() && manager->isProcessAutomatically())
        applyPlugin(nullptr);
}

void VXTopbarViewController::cancelPlugin(ui::Control* sender)
{
    if (sender)
        sender->setEnabled(false);
    if (auto manager = VXDocument::pluginModeManager())
        manager->cancelEditImage();
}

void VXTopbarViewController::applyPlugin(ui::Control* sender)
{
    if (sender)
        sender->setEnabled(false);
    const bool automatic = sender == nullptr;
    auto manager = VXDocument::pluginModeManager();
    auto document = std::dynamic_pointer_cast<VXDocument>(mainModel());
    auto processor = document ? document->imageProcessor() : nullptr;
    if (!manager || !manager->isPluginMode() || !processor) {
        VXLogError("nothing to apply: no plug-in hand-over or no loaded image");
        endFailedApply(automatic);
        return;
    }

    // The editing state, for hosts that keep one.
    if (manager->isValidConditionsForPSSmartObject()) {
        std::string error;
        auto wrapper = document->fileWrapperOfType("com.solvane.slvn", false, true, &error);
        std::optional<ui::FileWrapper::Bytes> bytes;
        if (wrapper)
            bytes = wrapper->serializedRepresentation(&error);
        if (bytes)
            manager->storeSmartPressetData(*bytes);
        else
            VXLogError("the editing state could not be built for the host: ", error);
    }

    base::Value properties = document->imageProperties();
    if (!properties.isDictionary())
        properties = base::Value::Dictionary {};
    const std::int64_t depth = properties["Depth"].asInt(0);
    // A picture kept in its own colour space goes back in it, under its own profile.
    const int colorSpace = VXKavoProcessor::workingColorProfileOf(*processor).empty()
        ? colorSpaceCodeForProfileName(properties["ProfileName"].asString())
        : 0;
    if (!wantsUprightPixels(manager->pluginOwner()))
        properties.set("Orientation", base::Value(static_cast<std::int64_t>(processor->orientation())));
    auto exif = processor->exifInfo();
    const std::string engineType = writableTypeForExtension(exif ? exif->extension : std::string());

    std::weak_ptr<VXTopbarViewController> weak = std::static_pointer_cast<VXTopbarViewController>(shared_from_this());
    document->generateImageForExport(
        [weak, engineType, properties, automatic](const gfx::Image& image) {
            if (auto me = weak.lock())
                me->pluginImageRendered(image, engineType, properties, automatic);
        },
        processor->imageSize(), colorSpace, depth < 1 ? 16u : static_cast<unsigned>(std::min<std::int64_t>(depth, 32)));
}

void VXTopbarViewController::pluginImageRendered(const gfx::Image& image, const std::string& type,
                                                 const base::Value& properties, bool automatic)
{
    auto manager = VXDocument::pluginModeManager();
    if (image.isEmpty()) {
        VXLogError("the edit could not be rendered for the host");
        if (!automatic)
            showCannotSaveAlert();
        endFailedApply(automatic);
        return;
    }
    std::function<void()> failure;
    if (!automatic)
        failure = [] { showCannotSaveAlert(); };
    if (!applyImage(image, type, properties, failure)) {
        endFailedApply(automatic);
        return;
    }
    if (manager)
        manager->applyPluginMode();
    if (auto app = ui::Application::shared())
        app->terminate();
}

void VXTopbarViewController::endFailedApply(bool automatic)
{
    // Nobody waits at the window during automatic processing: the host hears of the failure
    // as a cancelled edit, never as an applied one. Otherwise Cancel stays for the user.
    if (automatic)
        if (auto manager = VXDocument::pluginModeManager())
            manager->cancelEditImage();
}

bool VXTopbarViewController::applyImage(const gfx::Image& image, const std::string& type,
                                        const base::Value& properties, const std::function<void()>& failure)
{
    auto fail = [&failure](const std::string& why) {
        VXLogError(why);
        if (failure)
            failure();
        return false;
    };
    auto manager = VXDocument::pluginModeManager();
    if (!manager || manager->savePath().empty())
        return fail("no hand-over file to write");
    const std::string path = manager->savePath();
    const std::string writeType = handOverType(path, type, manager->lightroomExtrasResPath().has_value());
    auto destination = writeType.empty() ? nullptr : gfx::ImageDestination::createWithFile(path, writeType);
    if (!destination)
        return fail("Can't create an image destination with URL = " + path + ", type = " + writeType);

    gfx::ImageDestinationOptions options;
    options.bitsPerSample
        = image.format() == gfx::PixelFormat::RGBA16 || image.format() == gfx::PixelFormat::RGBAFloat32 ? 16 : 8;
    // The picture goes back with the resolution it came with, as an export of it states it.
    options.dpi = handBackResolution(properties);
    if (properties["{Exif}"].isDictionary())
        options.exif = properties["{Exif}"];
    if (properties["{TIFF}"].isDictionary()) {
        options.tiff = properties["{TIFF}"];
        options.tiff.remove("Orientation");
    }
    if (properties["{GPS}"].isDictionary())
        options.gps = properties["{GPS}"];
    auto document = std::dynamic_pointer_cast<VXDocument>(mainModel());
    if (document && !document->exportService()->exportColorProfile().empty())
        options.iccProfile = document->exportService()->exportColorProfile();
    else
        options.iccProfile = VXExportService::profileForColorSpaceCode(1);

    // The render is upright. An orientation entry other than 1 is recorded in the file, with
    // the pixels turned back into the orientation it describes.
    gfx::Image pixels = image;
    const std::int64_t orientation = properties["Orientation"].asInt(1);
    if (orientation >= 2 && orientation <= 8) {
        options.orientation = static_cast<int>(orientation);
        pixels = gfx::ImageSource::applyOrientation(image, inverseOrientation(static_cast<int>(orientation)));
    }
    destination->addImage(pixels, options);
    if (!destination->finalize())
        return fail("the hand-over file " + path + " could not be written");

    // Lightroom's TIFF hand-overs compressed with Deflate are recompressed by the helper.
    if (manager->pluginOwner() == VXSPluginOwnerLightroom && lower(writeType) == gfx::ImageType::TIFF
        && properties["{TIFF}"]["Compression"].asInt(0) == 8) {
        const std::string helper = QWCommon::tiffHelperLaunchPath();
        if (base::FileManager::fileExists(helper)) {
            base::Task task(std::vector<std::string> { helper, "-z", path });
            std::string error;
            if (task.launch(&error))
                task.waitUntilExit();
            else
                VXLogWarning("the TIFF helper could not be started: ", error);
        }
    }
    return true;
}
