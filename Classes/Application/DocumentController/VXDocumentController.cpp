#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/EmailCollector/VXEmailCollectorWindow.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"

#include "Application/Document/VXDocument.h"
#include "Application/UserStories/Batch/VXSolvaneBatchProcessing.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OpenImageView/VXOpenImageController.h"
#include "Application/UserStories/Topbar/VXFileIcon.h"
#include "Service/Services/VXKeyEventService.h"
#include "Bundle.h"
#include "Common/QWCommon.h"
#include "Document/FileWrapper.h"
#include "FileManager.h"
#include "FileViewer.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/ContentType.h"
#include "Modal/ModalSession.h"
#include "Modal/OpenPanel.h"
#include "NotificationCenter.h"
#include "QuitSignals.h"
#include "RunLoop.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Task.h"
#include "Text.h"
#include "UserDefaults.h"
#include "VXHistoryManager.h"
#include "VXKavoProcessor.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"
#include "VXServiceUtils.h"
#include "VXStatistics.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string localized(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string extensionOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot + 1);
}

std::string parentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::function<void(const std::string&)>& fileViewer()
{
    static std::function<void(const std::string&)> viewer;
    return viewer;
}

std::string processName()
{
    std::string executable = base::Bundle::main().executablePath();
    auto slash = executable.find_last_of('/');
    std::string name = slash == std::string::npos ? executable : executable.substr(slash + 1);
    return name.empty() ? VXServiceUtils::applicationName() : name;
}

} // namespace

bool VXSPluginModeManagerIsPluginRunning()
{
    auto manager = VXDocument::pluginModeManager();
    return manager && manager->isPluginMode();
}

VXDocumentController::VXDocumentController()
{
    setDocumentFactory([](const std::string&) -> ui::DocumentPtr { return std::make_shared<VXDocument>(); });
    // Command+B and the welcome window's button open batch processing through the shared
    // controller.
    auto showBatch = [] {
        if (auto controller = sharedController())
            controller->showBatchProcessing();
    };
    VXKeyEventService::setBatchProcessingHandler(showBatch);
    VXOpenImageController::setBatchProcessingHandler(showBatch);
}

void VXDocumentController::showBatchProcessing()
{
    VXSolvaneBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler([] {});
}

VXDocumentController::~VXDocumentController()
{
    finishPreparingWindow();
}

void VXDocumentController::startPreparingWindow(const std::string& firstPath)
{
    if (m_windowPreparation.joinable() || !documents().empty())
        return;
    try {
        m_windowPreparation = std::thread([firstPath] {
            gfx::Text::prepareFonts();
            VXNavigationToolViewController::prepareImages();
            VXFileIcon::prepareForFile(firstPath);
        });
    } catch (const std::system_error& error) {
        // No thread to spare: the window does it all when it is built, as it would anyway.
        VXLogWarning("the first window is not prepared ahead: ", error.what());
    }
}

void VXDocumentController::finishPreparingWindow()
{
    if (m_windowPreparation.joinable())
        m_windowPreparation.join();
}

std::shared_ptr<VXDocumentController> VXDocumentController::sharedController()
{
    return std::dynamic_pointer_cast<VXDocumentController>(ui::DocumentController::shared());
}

std::shared_ptr<VXSPluginModeManager> VXDocumentController::pluginManager() const
{
    return VXDocument::pluginModeManager();
}

// --- Launch

std::string VXDocumentController::launchLabel() const
{
    auto m = pluginManager();
    if (!m || !m->isPluginMode())
        return "as Standalone";
    switch (m->pluginOwner()) {
    case 0:
        return "as Plugin - Lightroom";
    case 1:
        return "as Plugin - Photoshop";
    case 2:
        return "as Plugin - Aperture";
    case 3:
        return "as Plugin - Photoshop Elements";
    default:
        return "as Plugin";
    }
}

std::optional<int> VXDocumentController::pluginLaunchStatisticsCode() const
{
    auto m = pluginManager();
    if (!m || !m->isPluginMode())
        return std::nullopt;
    switch (m->pluginOwner()) {
    case 0:
        return 93; // Lightroom
    case 1:
        return 92; // Photoshop
    case 2:
        return 95; // Aperture
    case 3:
        return 94; // Photoshop Elements
    default:
        return std::nullopt;
    }
}

void VXDocumentController::readLaunchPhotoAhead(const std::vector<std::string>& paths)
{
    if (paths.empty() || paths.front().empty())
        return;
    const std::string extension = lower(extensionOf(paths.front()));
    const auto photos = VXMainModelProtocol::allowedExtensionsForDocumentType(std::string(VXDocument::kImageDocumentType));
    if (std::none_of(photos.begin(), photos.end(), [&](const std::string& e) { return lower(e) == extension; }))
        return; // saved edits and preset packs are read their own way
    VXKavoProcessor::prefetchImageAtURL(paths.front());
}

void VXDocumentController::applicationWillFinishLaunching(ui::Application&)
{
    QWCommon::configureAnalytics();
    VXHistoryManager::clearStoredHistory();
    // The quit event's handler is installed by main, before any other thread starts.
    if (auto code = pluginLaunchStatisticsCode())
        VXStatistics::openedAsPlugin(*code);
    QWCommon::sendLoadImageGAEventWithAction("App Launched", launchLabel());
    configureSoftwareUpdater();
}

void VXDocumentController::configureSoftwareUpdater()
{
    auto item = checkForUpdatesMenuItem();
    if (VXKeyEventService::isExtensionBuild()) {
        // The extension is updated with the application that carries it.
        if (item)
            item->setHidden(true);
        return;
    }
    auto updater = VXSUpdater::sharedUpdater();
    updater->setDelegate(std::static_pointer_cast<VXSUpdaterDelegate>(self<VXDocumentController>()));
    if (!item)
        return;
    if (VXSPluginModeManagerIsPluginRunning()) {
        if (auto menu = item->menu())
            menu->removeItem(item);
        return;
    }
    item->setTarget(updater);
    item->setAction(VXSUpdater::kCheckForUpdatesAction);
}

void VXDocumentController::applicationDidFinishLaunching(ui::Application& app)
{
    const std::string defaults = base::Bundle::main().pathForResource("UserDefaults", "plist");
    if (!defaults.empty()) {
        std::string error;
        if (!base::UserDefaults::standard().registerDefaultsFromFile(defaults, &error))
            VXLogWarning("UserDefaults.plist: ", error);
    }
    VXEmailCollectorWindow::handleApplicationLaunch();
    if (!m_launchFiles.empty()) {
        auto files = std::move(m_launchFiles);
        m_launchFiles.clear();
        applicationOpenFiles(app, files);
        return;
    }
    std::string error;
    if (!openUntitledDocumentAndDisplay(true, &error))
        VXLogError("the welcome window could not be opened: ", error);
}

void VXDocumentController::applicationOpenFiles(ui::Application&, const std::vector<std::string>& given)
{
    // Files named on the command line or dropped are known by the paths of the files
    // themselves from here on: a relative one, or one through "..", would name another file
    // (or none) once the current folder or a folder on the way is not the same.
    std::vector<std::string> paths;
    for (const auto& path : given)
        paths.push_back(base::FileManager::resolvedPath(path));
    auto m = pluginManager();
    const bool smartState = m && m->isPluginMode() && m->psSmartObjectDataExists();
    if (smartState) {
        if (!m_pluginDocumentOpened) {
            std::string error;
            openUntitledDocumentAndDisplay(true, &error);
        }
        return;
    }
    if (paths.empty())
        return;
    if (lower(extensionOf(paths.front())) == "vxsolpack") {
        installPresetPack(paths.front());
        return;
    }
    std::vector<std::string> urls;
    for (const auto& path : paths) {
        if (path.empty()) {
            VXLogError("an empty path was handed over and is skipped");
            continue;
        }
        urls.push_back(path);
    }
    if (urls.empty()) {
        presentOpenFailure(std::string(), "no file was named");
        return;
    }
    std::weak_ptr<VXDocumentController> weak = self<VXDocumentController>();
    ++m_pendingOpens;
    startPreparingWindow(urls.front());
    base::RunLoop::main().scheduleAfter(kOpenDelay, [weak, urls] {
        if (auto c = weak.lock()) {
            --c->m_pendingOpens;
            c->finishPreparingWindow();
            c->openDocumentsWithContentsOfURLs(urls);
        }
    });
}

ui::TerminateReply VXDocumentController::applicationShouldTerminate(ui::Application&)
{
    // Headless, no one can answer a question: a quit (the quit event above all) ends the
    // application at once, saving nothing, instead of waiting for ever on an unanswered one.
    if (m_headless)
        return ui::TerminateReply::Now;
    if (documents().size() >= 2) {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(VXSLocalization::stringByReplacingAppName(
            localized("You have more than 1 <AppName> windows running. Do you want to review all the changes before you "
                      "quit?"),
            VXServiceUtils::applicationName()));
        alert->addButtonWithTitle(localized("Yes"));
        alert->addButtonWithTitle(localized("No"));
        // "Yes" cancels the quit so that the user can review the windows; "No" quits without
        // asking. An alert that went away unanswered cancels too.
        return alert->runModal() == ui::AlertSecondButtonReturn ? ui::TerminateReply::Now : ui::TerminateReply::Cancel;
    }
    // One window: its unsaved changes are asked about before the application goes.
    return reviewChangesThenQuit();
}

ui::TerminateReply VXDocumentController::reviewChangesThenQuit()
{
    // The questions may be answered at once (scripted, nothing edited) or later (a save
    // panel as a sheet); the application waits for the last answer either way.
    struct Review {
        bool waiting = false;
        std::optional<bool> allClosed;
    };
    auto review = std::make_shared<Review>();
    closeAllDocumentsWithCompletion([review](bool allClosed) {
        if (review->waiting)
            ui::Application::shared()->replyToApplicationShouldTerminate(allClosed);
        else
            review->allClosed = allClosed;
    });
    if (review->allClosed)
        return *review->allClosed ? ui::TerminateReply::Now : ui::TerminateReply::Cancel;
    review->waiting = true;
    return ui::TerminateReply::Later;
}

void VXDocumentController::applicationWillTerminate(ui::Application&)
{
    finishPreparingWindow();
    // What was not saved by now was let go by the user: the documents close without asking.
    auto documents = this->documents();
    for (const auto& document : documents)
        document->close();
}

bool VXDocumentController::applicationShouldTerminateAfterLastWindowClosed(ui::Application&)
{
    if (VXSPluginModeManagerIsPluginRunning())
        return true;
    // Without a menu bar of its own the application cannot be reached once its last window
    // is gone, so it ends too, unless a document or the open panel is about to show.
    return m_pendingOpens == 0 && !VXDocument::isReopenPending();
}

// --- Documents

void VXDocumentController::openDocument(const base::ObjectPtr& sender)
{
    openDocument(sender, true);
}

void VXDocumentController::openDocument(const base::ObjectPtr& sender, bool moveTabToNewWindow)
{
    if (!sender) {
        std::string error;
        if (!openUntitledDocumentAndDisplay(true, &error))
            VXLogError("the welcome window could not be opened: ", error);
        return;
    }
    if (m_headless) {
        // No one can choose a file: the welcome window stays, and a run that already
        // failed ends.
        openDocumentsWithContentsOfURLs({}, moveTabToNewWindow);
        endFailedHeadlessRunIfIdle();
        return;
    }
    auto urls = URLsFromRunningOpenPanel();
    std::vector<std::string> chosen = urls ? *urls : std::vector<std::string>();
    std::weak_ptr<VXDocumentController> weak = self<VXDocumentController>();
    ++m_pendingOpens;
    base::RunLoop::main().scheduleAfter(kOpenDelay, [weak, chosen, moveTabToNewWindow] {
        if (auto c = weak.lock()) {
            --c->m_pendingOpens;
            c->openDocumentsWithContentsOfURLs(chosen, moveTabToNewWindow);
        }
    });
}

std::optional<std::vector<std::string>> VXDocumentController::URLsFromRunningOpenPanel()
{
    auto panel = ui::OpenPanel::openPanel();
    std::vector<std::string> extensions;
    for (const auto& type : documentTypes())
        for (const auto& ext : type.extensions)
            if (ext != "vxsolpack")
                extensions.push_back(ext);
    panel->setAllowedContentTypes(extensions);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(true);
    auto& defaults = base::UserDefaults::standard();
    if (std::string folder = defaults.stringForKey(kOpenDocumentDirURLKey); !folder.empty())
        panel->setDirectory(folder);
    if (panel->runModal() != ui::ModalResponse::OK || panel->urls().empty())
        return std::nullopt;
    std::vector<std::string> chosen;
    for (const auto& url : panel->urls())
        chosen.push_back(base::FileManager::resolvedPath(url));
    defaults.setString(parentOf(chosen.front()), kOpenDocumentDirURLKey);
    return chosen;
}

void VXDocumentController::openDocumentsWithContentsOfURLs(const std::vector<std::string>& given,
                                                           bool moveTabToNewWindow)
{
    std::vector<std::string> urls;
    for (const auto& url : given)
        urls.push_back(base::FileManager::resolvedPath(url));
    if (urls.empty()) {
        std::string error;
        if (!openUntitledDocumentAndDisplay(true, &error))
            VXLogError("the welcome window could not be opened: ", error);
        return;
    }
    std::weak_ptr<VXDocumentController> weak = self<VXDocumentController>();
    for (const auto& url : urls) {
        // A file another window or program is saving right now is looked at once that save
        // has ended: the open waits for it.
        if (!ui::FileWrapper::isLockHeld(url)) {
            putBackInterruptedSave(url);
            if (std::string why = reasonPathCannotBeOpened(url); !why.empty()) {
                presentOpenFailure(url, why);
                continue;
            }
        }
        openDocumentWithContentsOfURL(url, true, [weak, url, moveTabToNewWindow](ui::DocumentPtr document, bool,
                                                                                  const std::string& error) {
            auto doc = std::dynamic_pointer_cast<VXDocument>(document);
            if (!doc) {
                auto c = weak.lock();
                if (c && !error.empty())
                    c->presentOpenFailure(url, error);
                return;
            }
            // A document opened as a document (not from the tab bar's plus button) gets a
            // window of its own, whatever tab group its window joined as it showed.
            if (moveTabToNewWindow)
                for (const auto& controller : doc->windowControllers())
                    if (auto window = controller->window(); window && window->tabbedWindows().size() > 1)
                        window->moveTabToNewWindow(nullptr);
            std::weak_ptr<VXDocument> weakDoc = doc;
            base::RunLoop::main().scheduleAfter(kDisplayNameDelay, [weakDoc, url] {
                if (auto d = weakDoc.lock(); d && !d->isClosed())
                    d->setDisplayNameWhenUrlOfContents(url);
            });
        });
    }
}

void VXDocumentController::putBackInterruptedSave(const std::string& path)
{
    // Only a save cut off between its two moves leaves nothing at the path and its hidden
    // copies beside it; reading takes the lock and puts the copy back before anything else.
    // One whose lock is held is still under way: the open waits for it instead.
    if (!ui::FileWrapper::isLockHeld(path) && ui::FileWrapper::hasInterruptedWrite(path))
        ui::FileWrapper::prepareForReading(path);
}

void VXDocumentController::openRecentDocument(const std::string& given)
{
    const std::string path = base::FileManager::resolvedPath(given);
    putBackInterruptedSave(path);
    if (!base::FileManager::fileExists(path)) {
        removeRecentDocumentURL(given);
        removeRecentDocumentURL(path);
    }
    openDocumentsWithContentsOfURLs({ path });
}

void VXDocumentController::openDocumentWithContentsOfURL(const std::string& path, bool display, OpenCompletion completion)
{
    if (VXSPluginModeManagerIsPluginRunning()) {
        // A plug-in launch edits exactly one image.
        if (m_pluginDocumentOpened)
            return;
        m_pluginDocumentOpened = true;
    }
    ui::DocumentController::openDocumentWithContentsOfURL(path, display, std::move(completion));
}

ui::DocumentPtr VXDocumentController::openUntitledDocumentAndDisplay(bool display, std::string* error)
{
    if (!documents().empty())
        return documents().back();
    auto doc = ui::DocumentController::openUntitledDocumentAndDisplay(display, error);
    auto m = pluginManager();
    if (!doc || !m || !m->isPluginMode())
        return doc;
    const std::string url = m->imagePath();
    // Named as a run without a stored edit names it: by the host's title.
    auto nameAfterHandOver = [url](const ui::DocumentPtr& opened) {
        std::weak_ptr<VXDocument> weakDoc = std::dynamic_pointer_cast<VXDocument>(opened);
        base::RunLoop::main().scheduleAfter(kDisplayNameDelay, [weakDoc, url] {
            if (auto d = weakDoc.lock(); d && !d->isClosed())
                d->setDisplayNameWhenUrlOfContents(url);
        });
    };
    const bool stored = m->psSmartObjectDataExists() && m_storedStateProblem.empty();
    if (stored) {
        // The document rebuilt from the host's stored edit.
        if (auto vx = std::dynamic_pointer_cast<VXDocument>(doc); vx && !vx->originalImagePath().empty())
            nameAfterHandOver(doc);
    } else if (!m_pluginDocumentOpened) {
        m_pluginDocumentOpened = true;
        ui::DocumentController::openDocumentWithContentsOfURL(url, true, [nameAfterHandOver](ui::DocumentPtr opened, bool,
                                                                                             const std::string&) {
            nameAfterHandOver(opened);
        });
        if (!m_storedStateProblem.empty()) {
            // The user edits the picture afresh and is told why.
            std::weak_ptr<VXDocumentController> weak = self<VXDocumentController>();
            base::RunLoop::main().post([weak, why = m_storedStateProblem] {
                if (auto c = weak.lock())
                    c->showAlert(localized("The edit stored with the picture cannot be read."),
                                 localized("The picture opens without it.") + " " + why);
            });
        }
    }
    return doc;
}

ui::DocumentPtr VXDocumentController::makeUntitledDocumentOfType(const std::string& type, std::string* error)
{
    auto doc = ui::DocumentController::makeUntitledDocumentOfType(type, error);
    auto m = pluginManager();
    if (doc && !m_pluginDocumentOpened && m && m->isPluginMode() && m->psSmartObjectDataExists()) {
        m_pluginDocumentOpened = true;
        auto vx = std::dynamic_pointer_cast<VXDocument>(doc);
        std::string why;
        auto wrapper = ui::FileWrapper::fromSerializedRepresentation(m->smartPressetData(), &why);
        if (!vx || !wrapper
            || !vx->readFromFileWrapper(wrapper, VXDocument::kPackageDocumentType, m->imagePath(), &why)) {
            VXLogError("![", doc.get(), " readFromFileWrapper:", wrapper.get(), " ofType:", VXDocument::kPackageDocumentType,
                       " replaceOrigImgResourceHistoryWithImageAtPath:", m->imagePath(), " error:", why, "]");
            m_storedStateProblem = why.empty() ? std::string("The stored edit is damaged.") : why;
            if (m->isProcessAutomatically()) {
                // The edit asked for cannot be made and nobody is there to decide otherwise:
                // the host hears that it was cancelled.
                VXDocument::reportUnattendedPluginFailure(localized("The edit stored with the picture cannot be read."),
                                                          m_storedStateProblem);
                ui::Application::shared()->setExitStatus(1);
                m->cancelEditImage();
                return doc;
            }
            // The host's picture opens in a document of its own, without the stored edit.
            m_pluginDocumentOpened = false;
            doc = ui::DocumentController::makeUntitledDocumentOfType(type, error);
        }
    }
    return doc;
}

ui::DocumentPtr VXDocumentController::makeDocumentWithContentsOfURL(const std::string& path, const std::string& type,
                                                                    std::string* error)
{
    // The empty welcome window's document takes the file.
    if (documents().size() == 1) {
        auto only = std::dynamic_pointer_cast<VXDocument>(documents().front());
        if (only && only->originalImagePath().empty()) {
            if (type == VXDocument::kImageDocumentType) {
                only->setDisplayNameWhenUrlOfContents(path);
                only->setURL(path);
            } else {
                // A package that cannot be read leaves the welcome window as it is.
                if (!only->readFromURL(path, VXDocument::kPackageDocumentType, error))
                    return nullptr;
                only->setFileURL(path);
                only->setFileType(VXDocument::kPackageDocumentType);
            }
            noteNewRecentDocumentURL(path);
            return only;
        }
    }
    if (type == VXDocument::kImageDocumentType) {
        auto doc = std::dynamic_pointer_cast<VXDocument>(makeUntitledDocumentOfType(VXDocument::kPackageDocumentType, error));
        if (!doc)
            return nullptr;
        // The window carries the photo's name from its first frame on.
        doc->setDisplayNameWhenUrlOfContents(path);
        doc->setURL(path);
        noteNewRecentDocumentURL(path);
        return doc;
    }
    return ui::DocumentController::makeDocumentWithContentsOfURL(path, type, error);
}

// --- Files that cannot be opened

std::string VXDocumentController::reasonPathCannotBeOpened(const std::string& path) const
{
    if (path.empty())
        return "no file was named";
    documentTypes(); // the package types are known from here on
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::string("there is no such file (") + std::strerror(errno) + ")";
    const bool package = S_ISDIR(info.st_mode) && ui::ContentType::isPackage(path);
    if (!S_ISREG(info.st_mode) && !package)
        return S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return "it cannot be read (no permission)";
    std::string error;
    if (typeForContentsOfURL(path, &error).empty())
        return "it is not a kind of file this application opens";
    return {};
}

void VXDocumentController::showAlert(const std::string& message, const std::string& informative)
{
    // Headless, the alert cannot be answered; it is told on standard error instead (the
    // reporter main installs) and the run counts as failed.
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(localized("OK"));
    alert->runModal();
}

bool VXDocumentController::beginWaitingToOpen(const std::string& path, std::function<void()> cancel)
{
    std::shared_ptr<VXDocument> host;
    if (auto app = ui::Application::shared())
        for (const auto& window : { app->keyWindow(), app->mainWindow() })
            if (!host && window)
                host = std::dynamic_pointer_cast<VXDocument>(documentForWindow(window));
    for (auto it = documents().rbegin(); !host && it != documents().rend(); ++it)
        if (auto doc = std::dynamic_pointer_cast<VXDocument>(*it); doc && !doc->windowControllers().empty())
            host = doc;
    if (!host && !m_headless) {
        // No window yet (files named at launch): the welcome window shows the wait, and takes
        // the document once it may be read.
        std::string error;
        host = std::dynamic_pointer_cast<VXDocument>(openUntitledDocumentAndDisplay(true, &error));
    }
    if (!host || !host->beginWaitingToOpen(path, std::move(cancel)))
        return false;
    m_openWaits[path] = host;
    return true;
}

void VXDocumentController::endWaitingToOpen(const std::string& path)
{
    auto it = m_openWaits.find(path);
    if (it == m_openWaits.end())
        return;
    if (auto host = it->second.lock())
        host->endWaitingToOpen();
    m_openWaits.erase(it);
}

void VXDocumentController::openWasCancelled(const std::string& path)
{
    const std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    showAlert(VXSLocalization::stringWithFormat(localized("\u201C%@\u201D was not opened."), { name }),
              localized("Nothing is lost: it stays as the other window or program saves it. Open it again once that has "
                        "finished."));
}

void VXDocumentController::presentOpenFailure(const std::string& path, const std::string& reason)
{
    VXLogInfo("not opened: ", path.empty() ? std::string("(no path)") : path, ": ", reason);
    std::string name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos && slash + 1 < name.size())
        name = name.substr(slash + 1);
    std::string informative = VXSLocalization::stringWithFormat(
        localized("It may be damaged or use a file format that %@ doesn\u2019t recognize."),
        { VXServiceUtils::applicationName() });
    struct stat info {};
    if (!path.empty() && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        // Nothing is there: it was moved, renamed or deleted, not damaged.
        informative = VXSLocalization::stringWithFormat(
            localized("It was not found at \"%@\". It may have been moved, renamed or deleted."), { path });
    } else if (!reason.empty()) {
        // What was found wrong, as a sentence of its own (a package over a size limit, say).
        std::string why = reason;
        why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
        if (why.back() != '.')
            why += '.';
        informative += " " + why;
    }
    showAlert(VXSLocalization::stringWithFormat(localized("The file \"%@\" could not be opened."), { name }), informative);
    if (m_headless) {
        endFailedHeadlessRunIfIdle();
        return;
    }
    if (documents().empty() && m_pendingOpens == 0 && !VXDocument::isReopenPending()) {
        std::string error;
        if (!openUntitledDocumentAndDisplay(true, &error))
            VXLogError("the welcome window could not be opened: ", error);
    }
}

void VXDocumentController::installPresetPack(const std::string& path)
{
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    std::weak_ptr<VXDocumentController> weak = self<VXDocumentController>();
    // Told once the pack is installed or refused.
    auto finish = [weak, path, name](const std::string& error) {
        auto c = weak.lock();
        if (!c)
            return;
        if (!error.empty()) {
            VXLogInfo("preset pack not installed: ", path, ": ", error);
            // What was found wrong follows as a sentence of its own.
            std::string why = error;
            why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
            if (why.back() != '.')
                why += '.';
            c->showAlert(VXSLocalization::stringWithFormat(localized("The preset pack \"%@\" could not be installed."), { name }),
                         VXSLocalization::stringByReplacingAppName(
                             localized("It may be damaged or made for another version of <AppName>."),
                             VXServiceUtils::applicationName())
                             + " " + why);
            if (c->m_headless) {
                c->endFailedHeadlessRunIfIdle();
                return;
            }
        } else if (c->m_headless) {
            std::fprintf(stderr, "%s: the preset pack \"%s\" was installed.\n", VXServiceUtils::applicationName().c_str(),
                         name.c_str());
            std::fflush(stderr);
        }
        if (c->documents().empty() && c->m_pendingOpens == 0) {
            std::string why;
            if (!c->openUntitledDocumentAndDisplay(true, &why))
                VXLogError("the welcome window could not be opened: ", why);
        }
    };
    if (std::string why = reasonPathCannotBeOpened(path); !why.empty() && why != "it is not a kind of file this application opens") {
        finish(why);
        return;
    }
    // A large pack takes a while: it installs in the background, with its progress on the
    // front window's sheet when there is a window to show it on.
    ui::WindowPtr window = ui::Application::shared()->mainWindow();
    const bool showsProgress = window && !VXProgress::isProgressActive(window);
    if (showsProgress)
        VXProgress::beginProgressWithPercentsForWindow(window, localized("Installing Presets..."));
    std::weak_ptr<ui::Window> weakWindow = window;
    ++m_pendingOpens;
    VXPresetService::processPresetPackWithURLInBackground(
        path,
        [weakWindow, showsProgress](double fraction) {
            if (auto w = weakWindow.lock(); w && showsProgress)
                VXProgress::setProgress(fraction, w);
        },
        [weak, weakWindow, showsProgress, finish](bool installed, const std::string& error) {
            if (auto w = weakWindow.lock(); w && showsProgress)
                VXProgress::endProgressForWindow(w);
            if (auto c = weak.lock())
                --c->m_pendingOpens;
            finish(installed ? std::string() : error.empty() ? std::string("the pack was refused") : error);
        });
}

void VXDocumentController::endFailedHeadlessRunIfIdle()
{
    auto app = ui::Application::shared();
    if (!m_headless || app->exitStatus() == 0 || m_pendingOpens > 0 || VXDocument::isReopenPending())
        return;
    for (const auto& document : documents()) {
        auto doc = std::dynamic_pointer_cast<VXDocument>(document);
        if (doc && (!doc->originalImagePath().empty() || doc->isLoading()))
            return;
    }
    std::weak_ptr<VXDocumentController> weak = self<VXDocumentController>();
    base::RunLoop::main().post([weak] {
        auto c = weak.lock();
        auto app = ui::Application::shared();
        if (!c || app->isTerminated())
            return;
        app->terminate();
        if (!app->isTerminated())
            app->stop();
    });
}

// --- Menu actions

void VXDocumentController::setFileViewer(std::function<void(const std::string&)> viewer)
{
    fileViewer() = std::move(viewer);
}

std::optional<std::string> VXDocumentController::showInFinderFilePath() const
{
    auto doc = std::dynamic_pointer_cast<VXDocument>(currentDocument());
    if (!doc)
        return std::nullopt;
    std::string path = !doc->fileURL().empty() ? doc->fileURL() : doc->originalImagePath();
    if (path.empty() || path.find("Solvane.app") != std::string::npos)
        return std::nullopt;
    return path;
}

void VXDocumentController::showInFinder(const base::ObjectPtr&)
{
    auto path = showInFinderFilePath();
    if (!path)
        return;
    if (fileViewer()) {
        fileViewer()(*path);
        return;
    }
    base::FileViewer::selectItems({ *path });
}

void VXDocumentController::quit(const base::ObjectPtr&)
{
    ui::Application::shared()->terminate();
}

bool VXDocumentController::validateMenuItem(ui::MenuItem& item)
{
    const std::string& action = item.action();
    if (action == "terminate:" || action == "quit:") {
        std::string title = item.title();
        if (auto at = title.find("<AppName>"); at != std::string::npos) {
            title.replace(at, 9, processName());
            item.setTitle(title);
        }
        return true;
    }
    if (auto parent = item.parentItem(); parent && parent->tag() == kAlwaysEnabledParentTag)
        return true;
    if (action == "showInFinder:")
        return showInFinderFilePath().has_value();
    if (action == "openDocument:") {
        auto doc = std::dynamic_pointer_cast<VXDocument>(currentDocument());
        return !(doc && doc->appState() && doc->appState()->currentMode() == kVXModeOnboarding);
    }
    return item.isEnabled();
}

// --- Quit event

void VXDocumentController::handleQuitEvent()
{
    while (ui::ModalSession::modalWindow())
        ui::ModalSession::stopModalWithCode(ui::ModalResponse::Abort);
    // What a save asked and still shows as a sheet (its failure) goes as well: the quit asks
    // about the edit in its place, and a save from there tells its own outcome.
    for (const auto& document : documents())
        document->withdrawSaveQuestions();
    base::RunLoop::main().scheduleAfter(kTerminateDelay, [] {
        base::NotificationCenter::defaultCenter().post(kVXApplicationWillTerminateNotification);
        ui::Application::shared()->terminate();
    });
}

void VXDocumentController::installQuitSignalHandlers()
{
    // The signals wait for one thread of ours; no handler runs inside an interrupted call.
    // A main thread stuck in work (or blocked) that cannot take one is ended by it; a slow
    // one, on a loaded machine, is waited for.
    base::QuitSignals::install([](int number) {
        VXLogInfo("quit signal ", number, " taken: the application quits as Quit does");
        if (auto c = sharedController())
            c->handleQuitEvent();
        else
            ui::Application::shared()->terminate();
    });
    // A quit the user cancelled is over: the next signal asks again.
    ui::Application::shared()->onTerminateCancelled = [] { base::QuitSignals::quitCancelled(); };
}

// --- Last folder

std::string VXDocumentController::lastSavedFileDirectoryURL()
{
    if (m_lastSavedFileDirectoryURL.empty())
        m_lastSavedFileDirectoryURL = base::UserDefaults::standard().stringForKey(kLastSavedFileDirectoryKey);
    return m_lastSavedFileDirectoryURL;
}

void VXDocumentController::setLastSavedFileDirectoryURL(const std::string& given)
{
    const std::string folder = given.empty() ? given : base::FileManager::resolvedPath(given);
    if (folder == m_lastSavedFileDirectoryURL)
        return;
    m_lastSavedFileDirectoryURL = folder;
    auto& defaults = base::UserDefaults::standard();
    if (folder.empty())
        defaults.removeObjectForKey(kLastSavedFileDirectoryKey);
    else
        defaults.setString(folder, kLastSavedFileDirectoryKey);
}
