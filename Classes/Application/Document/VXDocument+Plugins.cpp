// The Plug-ins menu: runs a sibling product's filter plug-in on the edited picture and brings
// its result back as a new image layer; and the host plug-in installation window.

#include "Application/Document/VXDocument.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/PluginInstallWindow/VXSolvanePluginsInstallWindow.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXExportService.h"
#include "VXPSPluginLauncher.h"

#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "UUID.h"
#include "VXAbstractMenuItem.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXSLocalization.h"
#include "VXServiceUtils.h"
#include "VXShareManager.h"

#include <filesystem>
#include <unistd.h>

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

std::string fillFormat(std::string format, const std::string& argument)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

// The products in menu order; 0 stands for the separator.
constexpr unsigned long kPluginMenuOrder[] = { 1301, 0, 1302, 1306, 1307, 1303, 1304, 1305 };

} // namespace

ui::MenuPtr VXDocument::pluginsMenuWithType(int type)
{
    ui::MenuPtr menu;
    if (type == 0) {
        menu = VXMenu::create();
    } else if (type == 1) {
        auto popover = std::make_shared<VXQSuperMenu>();
        QWCommon::setupMenuWithBrightStyle(popover);
        // The title row: the menu's name, not choosable.
        auto title = std::make_shared<VXQSuperMenuItem>(localized("Plugins"), "", "");
        title->setEnabled(false);
        popover->addItem(title);
        popover->addItem(VXSuperMenuItem::separatorItem());
        menu = popover;
    } else {
        VXLogError("Could you please implement other cases");
        return nullptr;
    }
    for (unsigned long tag : kPluginMenuOrder) {
        if (tag == 0)
            menu->addItem(type == 0 ? ui::MenuItem::separatorItem() : VXSuperMenuItem::separatorItem());
        else if (auto item = pluginsMenuItemForTag(tag, type))
            menu->addItem(item);
    }
    return menu;
}

ui::MenuItemPtr VXDocument::pluginsMenuItemForTag(unsigned long tag, int type)
{
    const auto name = VXPSPluginLauncher::appNameForUIWhenMenuItem(tag);
    if (!name)
        return nullptr;
    ui::MenuItemPtr item;
    if (type == 0) {
        auto abstract = VXAbstractMenuItem::create({}, "launchPlugin:", "");
        abstract->setTitle(*name); // a product's name is not translated
        item = abstract;
    } else {
        item = std::make_shared<VXQSuperMenuItem>(*name, "launchPlugin:", "");
    }
    item->setTarget(self<VXDocument>());
    item->setTag(int64_t(tag));
    if (auto identifier = exportToAppIdForPluginMenuItemTag(tag))
        item->setImage(VXShareManager::imageForExportToID(*identifier));
    return item;
}

std::optional<int> VXDocument::exportToAppIdForPluginMenuItemTag(unsigned long tag)
{
    if (tag >= VXExportToHalcyon2017 && tag <= VXExportToMendix)
        return int(tag);
    VXLogWarning("There is no app id for menu item's tag ", tag);
    return std::nullopt;
}

void VXDocument::launchPlugin(ui::MenuItem& sender)
{
    if (sender.tag() > 0)
        launchPluginForMenuItem(static_cast<unsigned long>(sender.tag()));
}

void VXDocument::launchPluginForMenuItem(unsigned long tag)
{
    const auto pluginPath = VXPSPluginLauncher::pluginPathForMenuItem(tag);
    if (!pluginPath || !m_imageProcessor)
        return;
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    const std::string layerName = VXPSPluginLauncher::newTextureLayerNameForMenuItem(tag);
    generateImageForExport(
        [weak, path = *pluginPath, layerName](const gfx::Image& image) {
            auto document = weak.lock();
            if (image.isEmpty() || !document)
                return;
            // The render is in the picture's own colour space, which the file has to name.
            PluginHandOff handOff { image, path, layerName, document->exportService()->exportColorProfile() };
            base::RunLoop::main().post([weak, handOff] {
                if (auto document = weak.lock(); document && !document->isClosed())
                    document->launchPSPlugin(handOff);
            });
        },
        m_imageProcessor->imageSize(), 0, 8);
}

void VXDocument::launchPSPlugin(const PluginHandOff& handOff)
{
    launchPluginAtPath(handOff.pluginPath, handOff.image, handOff.newTextureName, handOff.iccProfile);
}

void VXDocument::launchPluginAtPath(const std::string& pluginPath, const gfx::Image& image, const std::string& newLayerName,
                                    const std::vector<uint8_t>& iccProfile)
{
    // The hand-off file lives in a private folder (mode 0700) with an unpredictable name.
    std::string error;
    const std::string folder = base::FileManager::makeTemporaryDirectory("solvane-plugin-", &error);
    if (folder.empty()) {
        VXLogWarning("no private folder for the plug-in hand-off: ", error);
        return;
    }
    const std::string path = folder + "/VelTrixPlugin-" + base::makeUUIDString() + ".tiff";
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
    if (!destination) {
        VXLogWarning("!CGImageDestinationCreateWithURL(", path, ", kUTTypeTIFF, 1, NULL)");
        removeTempPluginImgAtPath(path);
        return;
    }
    gfx::ImageDestinationOptions options;
    options.iccProfile = iccProfile;
    destination->addImage(image, options);
    if (!destination->finalize()) {
        VXLogWarning("!CGImageDestinationFinalize(", path, "): ", destination->errorMessage());
        removeTempPluginImgAtPath(path);
        return;
    }

    // The plug-in runs in a process of its own while the window waits under a progress sheet
    // whose Cancel ends it; the window goes on drawing and answering meanwhile.
    auto window = appState() ? appState()->currentWindow() : nullptr;
    const std::string pluginName = std::filesystem::path(pluginPath).stem().string();
    auto launcher = std::make_shared<VXPSPluginLauncher>();
    launcher->setTitle(displayName());
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    std::weak_ptr<ui::Window> weakWindow = window;
    auto finished = [weak, weakWindow, path, pluginName, newLayerName](int16_t result) {
        if (auto window = weakWindow.lock())
            VXProgress::endProgressForWindow(window);
        auto document = weak.lock();
        if (!document || document->isClosed()) {
            removeTempPluginImgAtPath(path);
            return;
        }
        document->m_pluginRun = nullptr;
        document->pluginRunEnded(result, path, pluginName, newLayerName);
    };
    if (!launcher->run(pluginPath, path, finished, &error)) {
        VXLogWarning("the plug-in ", pluginPath, " could not be started: ", error);
        pluginRunEnded(VXPSPluginLauncher::kResultHostError, path, pluginName, newLayerName);
        return;
    }
    m_pluginRun = launcher;
    if (window) {
        VXProgress::beginProgressForWindow(window, fillFormat(localized("%@ is working..."), pluginName));
        if (auto sheet = VXProgress::progressWindowForWindow(window)) {
            sheet->setCancelHandler([weak, weakWindow, path] {
                if (auto document = weak.lock())
                    document->cancelPluginRun();
                if (auto window = weakWindow.lock())
                    VXProgress::endProgressForWindow(window);
                removeTempPluginImgAtPath(path);
            });
        }
    }
}

void VXDocument::cancelPluginRun()
{
    if (auto run = std::move(m_pluginRun))
        run->cancel();
}

void VXDocument::pluginRunEnded(int16_t result, const std::string& path, const std::string& pluginName,
                                const std::string& newLayerName)
{
    if (result != VXPSPluginLauncher::kResultNoError) {
        removeTempPluginImgAtPath(path);
        if (result != VXPSPluginLauncher::kResultUserCancelled) {
            auto alert = std::make_shared<ui::Alert>();
            alert->setMessageText(fillFormat(localized("%@ could not process the image."), pluginName));
            alert->setInformativeText(localized("The image was left unchanged."));
            alert->addButtonWithTitle(localized("OK"));
            alert->runModal();
        }
        return;
    }

    if (auto history = historyManager())
        history->saveCurrentSatateIfNeaded();
    layerMenuController()->addImageLayerFromFile(path, newLayerName,
                                                 [path](bool) { removeTempPluginImgAtPath(path); });
}

void VXDocument::removeTempPluginImgAtPath(const std::string& path)
{
    std::string error;
    if (base::FileManager::fileExists(path) && !base::FileManager::removeItem(path, &error))
        VXLogWarning("![[NSFileManager defaultManager] removeItemAtPath:", path, " error:", error, "]");
    // The private folder goes with its last file.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (std::filesystem::path(folder).filename().string().rfind("solvane-plugin-", 0) == 0)
        ::rmdir(folder.c_str());
}

void VXDocument::installPlugins(const base::ObjectPtr&)
{
    auto state = appState();
    auto window = state ? state->currentWindow() : nullptr;
    if (!window)
        return;
    auto installWindow = VXSolvanePluginsInstallWindow::create(VXServiceUtils::applicationName(), "Solvane",
                                                               kPhotoshopPluginUUID);
    installWindow->startForWindow(window, {});
}
