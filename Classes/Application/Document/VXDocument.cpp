#include "Application/Document/VXDocument.h"
#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/PluginInstallWindow/VXSolvanePluginsInstallWindow.h"

#include "Application.h"
#include "Service/Services/VXKeyEventService.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/QWCommon.h"
#include "Document/DocumentController.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Screen.h"
#include "NotificationCenter.h"
#include "PixelMemory.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXHistoryManager+ActionType.h"
#include "Service/Services/VXInjectorService.h"
#include "UserDefaults.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXKavoProcessor.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"
#include "VXServiceUtils.h"
#include "VXStatistics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Presentation option bit of a full-screen application.
constexpr std::uint64_t kFullScreenPresentationOption = 0x400;
constexpr double kFullScreenSheetDelay = 2.0;
constexpr double kDenoisingRetitleDelay = 10.0;
constexpr double kReopenDelay = 0.1;
constexpr double kPluginCheckDelay = 0.4;
// How often, and for how long at most, a closed document looks whether the engine's work
// on its picture has ended, so that the picture's memory can go back to the system.
constexpr double kReleaseCheckInterval = 0.25;
constexpr int kReleaseChecks = 480;

// Gives the pixel blocks kept for reuse and the allocator's free pages back to the system
// once the processor is gone: a load or a render still under way when its document closed
// holds the picture until it ends, and what it frees then would otherwise stay in the
// process. Checked on the next turn of the loop first, then every so often.
void releasePixelMemoryOnceGone(std::weak_ptr<VXImageProcessorProtocol> processor, int checksLeft)
{
    auto check = [processor, checksLeft] {
        if (!processor.expired() && checksLeft > 0) {
            releasePixelMemoryOnceGone(processor, checksLeft - 1);
            return;
        }
        gfx::releaseReusablePixelMemory();
    };
    if (checksLeft == kReleaseChecks)
        base::RunLoop::main().post(check);
    else
        base::RunLoop::main().scheduleAfter(kReleaseCheckInterval, check);
}

std::string lastComponent(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name)
{
    auto dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path)
{
    std::string name = lastComponent(path);
    auto dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : name.substr(dot + 1);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string localized(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

// Tells the user what of a package's history or cached original could not be read; the
// package itself is left as it is until the user saves.
void showReadProblemAlert(const std::string& message, const std::string& informative)
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(localized("OK"));
    alert->runModal();
}

void reportDamagedHistory(const std::string& documentName, const VXHistoryManager& history, bool restored)
{
    if (history.restoreProblem().empty())
        return;
    const std::string kept = std::to_string(history.levelsOfHistory());
    const std::string lost = std::to_string(history.unreadableStepsCount());
    const bool nothingKept = !restored;
    std::string message = VXSLocalization::stringWithFormat(localized("Some edits in \"%@\" could not be read."),
                                                            { documentName });
    std::string informative = nothingKept
        ? localized("The document's history is damaged, so the picture opens without its edits.")
        : VXSLocalization::stringWithFormat(
              localized("%@ steps of the history were restored; %@ later steps are damaged and were left out."),
              { kept, lost });
    informative += " " + localized("The document on disk stays as it is until you save it.");
    showReadProblemAlert(message, informative);
}

// A reason ("it is ...") as a sentence of its own.
std::string asSentence(std::string why)
{
    if (why.empty())
        return why;
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    if (why.back() != '.')
        why += '.';
    return why;
}

// The alert texts for a picture that cannot be opened: it cannot be decoded, or what was
// read of it is damaged (why, when given, follows as a sentence of its own).
std::pair<std::string, std::string> unreadablePictureTexts(const std::string& name, const std::string& why = {})
{
    std::string informative = VXSLocalization::stringWithFormat(
        localized("It may be damaged or use a file format that %@ doesn\u2019t recognize."),
        { VXServiceUtils::applicationName() });
    if (!why.empty())
        informative += " " + asSentence(why);
    return { VXSLocalization::stringWithFormat(localized("The file \"%@\" could not be opened."), { name }),
             informative };
}

struct Seams {
    std::function<bool()> onboardingAlreadyShown;
    VXDocument::PluginInstallationCheck pluginInstallationCheck;
    std::shared_ptr<VXSPluginModeManager> pluginModeManager;
};

Seams& seams()
{
    static Seams s;
    return s;
}

int& pendingReopens()
{
    static int count = 0;
    return count;
}

} // namespace

VXDocument::VXDocument() = default;

VXDocument::~VXDocument()
{
    if (m_imageProcessor)
        m_imageProcessor->stopCheckingNeedUpdateStatus();
    cancelDenoisingRetitle();
    if (m_sheetTimer)
        base::RunLoop::main().cancel(m_sheetTimer);
    base::NotificationCenter::defaultCenter().removeObserver(this);
    base::NotificationCenter::defaultCenter().removeObserver(&m_saveState);
}

// --- Seams

void VXDocument::setOnboardingAlreadyShownProvider(std::function<bool()> provider)
{
    seams().onboardingAlreadyShown = std::move(provider);
}

void VXDocument::setPluginInstallationCheck(PluginInstallationCheck check)
{
    seams().pluginInstallationCheck = std::move(check);
}

void VXDocument::setPluginModeManager(std::shared_ptr<VXSPluginModeManager> manager)
{
    seams().pluginModeManager = std::move(manager);
}

bool VXDocument::onboardingAlreadyShown()
{
    return seams().onboardingAlreadyShown ? seams().onboardingAlreadyShown() : true;
}

std::shared_ptr<VXSPluginModeManager> VXDocument::pluginModeManager()
{
    return seams().pluginModeManager ? seams().pluginModeManager : VXSPluginModeManager::sharedManager();
}

bool VXDocument::isUnattendedPluginEdit()
{
    auto manager = pluginModeManager();
    return manager && manager->isPluginMode() && manager->isProcessAutomatically()
        && !VXKeyEventService::isExtensionBuild();
}

std::pair<std::string, std::string> VXDocument::reasonUnattendedPluginEditCannotBeMade()
{
    auto manager = pluginModeManager();
    if (!manager || !manager->isPluginMode())
        return {};
    if (manager->psSmartObjectDataExists()) {
        if (std::string why = reasonStoredStateCannotBeRead(manager->smartPressetData()); !why.empty())
            return { localized("The edit stored with the picture cannot be read."), asSentence(why) };
    }
    const std::string& path = manager->imagePath();
    const std::string name = manager->originalImageName().empty() ? lastComponent(path) : manager->originalImageName();
    VXKavoProcessor::prefetchImageAtURL(path);
    auto check = VXKavoProcessor::checkPrefetchedPicture(path);
    if (!check)
        return unreadablePictureTexts(name, "it was not found at \u201C" + path + "\u201D");
    if (!check->error.empty())
        return unreadablePictureTexts(name);
    if (!check->damage.empty())
        return unreadablePictureTexts(name, check->damage);
    if (check->width < kMinimumImageSide || check->height < kMinimumImageSide)
        return { QWCommon::messageTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall),
                 QWCommon::informativeTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall) };
    return {};
}

void VXDocument::reportUnattendedPluginFailure(const std::string& message, const std::string& informative)
{
    std::string line = VXServiceUtils::applicationName() + ": " + message;
    if (!informative.empty())
        line += " " + informative;
    line += " " + localized("The edit is cancelled.");
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// --- Lazily made parts

std::shared_ptr<VXAppStateProtocol> VXDocument::appState()
{
    if (!m_appState)
        m_appState = VXInjectorService::makeInstanceByProtocol<VXAppStateProtocol>();
    return m_appState;
}

std::shared_ptr<VXAppStateProtocol> VXDocument::appState() const
{
    // Made on first read, whichever interface asks first.
    return const_cast<VXDocument*>(this)->appState();
}

base::ObjectPtr VXDocument::notificationObject() const
{
    return std::const_pointer_cast<base::Object>(std::static_pointer_cast<const base::Object>(shared_from_this()));
}

std::shared_ptr<VXHistoryManager> VXDocument::ownHistoryManager()
{
    if (!m_historyManager)
        m_historyManager = std::make_shared<VXHistoryManager>();
    return m_historyManager;
}

std::shared_ptr<VXHistoryManager> VXDocument::historyManager()
{
    return m_alternateHistoryManager ? m_alternateHistoryManager : ownHistoryManager();
}

void VXDocument::setAlternateHistoryManager(const std::shared_ptr<VXHistoryManager>& manager)
{
    if (manager == m_alternateHistoryManager)
        return;
    m_alternateHistoryManager = manager;
    base::NotificationCenter::defaultCenter().post(VXMainModelDidChangeAlternateHistoryManagerNotification,
                                                   self<VXDocument>());
}

void VXDocument::setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail)
{
    if (thumbnail == m_processedThumbnail)
        return;
    m_processedThumbnail = thumbnail;
    base::NotificationCenter::defaultCenter().post(kVXProcessedThumbnailDidChange, self<VXDocument>());
}

std::string VXDocument::originalImageName()
{
    if (m_originalImageName.empty() && !m_originalImageURL.empty())
        m_originalImageName = lastComponent(m_originalImageURL);
    return m_originalImageName;
}

void VXDocument::setOriginalImageName(const std::string& name)
{
    if (name == m_originalImageName)
        return;
    m_originalImageName = name;
    base::NotificationCenter::defaultCenter().post(kVXMainModelOriginalImageNameDidChange, self<VXDocument>());
}

bool VXDocument::isDocumentEdited() const
{
    auto manager = pluginModeManager();
    if (manager && manager->isPluginMode())
        return false;
    // A history without steps holds nothing to save: a fresh manager stands at level -1
    // against a saved level of 0 until the image's first step is registered, and the
    // window's edited mark asks for the manager as soon as the window is made.
    if (!m_historyManager || m_historyManager->levelsOfHistory() == 0)
        return false;
    return m_historyManager->currentLevelOfHistory() != m_historyManager->lastSavedLevel();
}

void VXDocument::setURL(const std::string& url, const std::optional<std::string>& typeName)
{
    // A package records where the original is; a relative path would hold only from the
    // folder the application happened to start in.
    m_originalImageURL = base::FileManager::standardizedPath(url);
    auto state = appState();
    if (state && state->currentMode() == kVXModeOnboarding) {
        base::Value info = base::Value::Dictionary();
        if (typeName)
            info.set("typeName", *typeName);
        base::NotificationCenter::defaultCenter().post(kVXOnboardingAutoCompleteNotification, state, info);
        return;
    }
    if (!windowControllers().empty())
        startApp();
}

// --- Name and window

VXDocument::DisplayNames VXDocument::displayNamesForURL(const std::string& url, const std::string& fileType,
                                                        const std::string& fileURL,
                                                        const VXSPluginModeManager* m)
{
    DisplayNames names;
    names.title = (fileType == kPackageDocumentType && !fileURL.empty()) ? lastComponent(fileURL) : lastComponent(url);
    if (!m || !m->isPluginMode())
        return names;
    const int owner = m->pluginOwner();
    if ((owner == 1 || owner == 3) && !m->originalImageName().empty() && !m->imagePath().empty()) {
        std::string ext = extensionOf(m->imagePath());
        std::string name = withoutExtension(m->originalImageName()) + (ext.empty() ? "" : "." + ext);
        names.originalImageName = name;
        names.title = name;
    } else if (owner != 0) {
        names.originalImageName = m->originalImageName();
    } else if (m->originalImageName().empty() && !m->imagePath().empty() && lower(extensionOf(m->imagePath())) == "tif") {
        std::string name = withoutExtension(lastComponent(m->imagePath())) + ".tiff";
        names.originalImageName = name;
        names.title = name;
    } else {
        names.originalImageName = m->originalImageName();
    }
    return names;
}

void VXDocument::setDisplayNameWhenUrlOfContents(const std::string& url)
{
    auto manager = pluginModeManager();
    DisplayNames names = displayNamesForURL(url, fileType(), fileURL(), manager.get());
    if (names.originalImageName)
        setOriginalImageName(*names.originalImageName);
    setDisplayName(names.title);
}

void VXDocument::setDisplayName(const std::string& name)
{
    ui::Document::setDisplayName(name);
}

void VXDocument::makeWindowControllers()
{
    if (!windowControllers().empty())
        return;
    auto controller = VXWindowController::create();
    if (!controller)
        return;
    if (auto state = appState())
        state->setCurrentWindow(controller->window());
    addWindowController(controller);
    // The document hookup: the window's top bar and main view are made for this document.
    controller->setDocument(self<VXDocument>());
    auto& defaults = base::UserDefaults::standard();
    if (!defaults.boolForKey(kHasLaunchedOnceKey)) {
        // The first launch fills the visible screen.
        if (auto window = controller->window())
            window->setFrame(ui::Screen::main().visibleFrame());
        defaults.setBool(true, kHasLaunchedOnceKey);
    }
    if (!m_originalImageURL.empty()) {
        auto manager = pluginModeManager();
        if (onboardingAlreadyShown() || (manager && manager->isPluginMode())) {
            // The photo loads once the window is up and the main mode is entered, which takes
            // seconds on a busy machine: the loading sheet hangs from the window from its first
            // frame, so the window never shows an empty canvas without it. An unattended
            // plug-in edit shows no window at all.
            if (!isUnattendedPluginEdit())
                beginLoadingProgress();
            std::weak_ptr<VXDocument> weak = self<VXDocument>();
            base::RunLoop::main().post([weak] {
                if (auto doc = weak.lock(); doc && !doc->isClosed())
                    doc->startApp();
            });
        }
    }
}

void VXDocument::close()
{
    if (isClosed())
        return;
    auto keep = self<VXDocument>();
    cancelDenoisingRetitle();
    cancelPluginRun();
    if (m_sheetTimer) {
        base::RunLoop::main().cancel(m_sheetTimer);
        m_sheetTimer = 0;
    }
    historyManager()->clearHistory();
    // A closed document's processor stops its update checks now, not when the last
    // reference to the document happens to go.
    if (m_imageProcessor)
        m_imageProcessor->stopCheckingNeedUpdateStatus();
    ui::Document::close();
    // The main menu's items let go of this document's layers, window or no window.
    VXLayerMenuController::removeLinksToLayer();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    base::NotificationCenter::defaultCenter().removeObserver(&m_saveState);
    m_observingTransit = false;
    m_observingSaveTransit = false;
    m_saveAskedFor.reset();
    // A closed document leaves no memory in use behind it, also when its picture is still
    // loading or rendering.
    releasePixelMemoryOnceGone(m_imageProcessor, kReleaseChecks);
}

// --- Start and load

void VXDocument::startApp()
{
    auto state = appState();
    if (!state)
        return;
    if (!m_observingTransit) {
        m_observingTransit = true;
        std::weak_ptr<VXDocument> weak = self<VXDocument>();
        auto& center = base::NotificationCenter::defaultCenter();
        center.addObserver(this, kVXTransitPostEscapeNotification, state, [weak](const base::Notification&) {
            if (auto doc = weak.lock())
                doc->appTransitPostEscape();
        });
        center.addObserver(this, kVXTransitEndNotification, state, [weak](const base::Notification&) {
            if (auto doc = weak.lock())
                doc->appTransitEnd();
        });
    }
    state->transitStart(kVXModeMain);
    state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXDocument::appTransitPostEscape()
{
    auto state = appState();
    state->transitRetain(VXTransitTag(__FILE__, __func__, __LINE__));
    base::NotificationCenter::defaultCenter().removeObserver(this, kVXTransitPostEscapeNotification, state);
    loadDocument();
}

void VXDocument::beginLoadingProgress()
{
    if (m_loading)
        return; // begun already, when the window asked for the load
    m_loading = true;
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    if (ui::Application::shared()->presentationOptions() & kFullScreenPresentationOption) {
        m_sheetTimer = base::RunLoop::main().scheduleAfter(kFullScreenSheetDelay, [weak] {
            auto doc = weak.lock();
            if (!doc)
                return;
            doc->m_sheetTimer = 0;
            if (doc->m_loading)
                VXProgress::beginProgressForWindow(doc->appState()->currentWindow(), localized("Loading..."));
        });
    } else {
        VXProgress::beginProgressForWindow(appState()->currentWindow(), localized("Loading..."));
    }
}

void VXDocument::abandonLoadingProgress()
{
    if (!m_loading)
        return;
    m_loading = false;
    if (m_sheetTimer) {
        base::RunLoop::main().cancel(m_sheetTimer);
        m_sheetTimer = 0;
    }
    if (auto state = appState())
        VXProgress::endProgressForWindow(state->currentWindow());
}

void VXDocument::loadDocument()
{
    m_loadStarted = true;
    beginLoadingProgress();
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    if (fileURL().empty() && QWCommon::isRawImage(originalImagePath())) {
        m_denoisingTimer = base::RunLoop::main().scheduleAfter(kDenoisingRetitleDelay, [weak] {
            if (auto doc = weak.lock()) {
                doc->m_denoisingTimer = 0;
                doc->showDenoisingProgress();
            }
        });
    }
    load([weak] {
        auto doc = weak.lock();
        if (!doc)
            return;
        doc->cancelDenoisingRetitle();
        doc->m_loading = false;
        if (doc->m_sheetTimer) {
            base::RunLoop::main().cancel(doc->m_sheetTimer);
            doc->m_sheetTimer = 0;
        }
        VXProgress::endProgressForWindow(doc->appState()->currentWindow());
        doc->appState()->transitRelease(VXTransitTag(__FILE__, "loadDocument", __LINE__));
    });
}

void VXDocument::cancelDenoisingRetitle()
{
    if (m_denoisingTimer) {
        base::RunLoop::main().cancel(m_denoisingTimer);
        m_denoisingTimer = 0;
    }
}

void VXDocument::showDenoisingProgress()
{
    if (auto state = appState())
        VXProgress::setTitle(localized("RAW Processing..."), state->currentWindow());
}

void VXDocument::makeImageProcessor()
{
    if (m_imageProcessor)
        return;
    m_imageProcessor = VXInjectorService::makeInstanceByProtocol<VXImageProcessorProtocol>();
    if (!m_imageProcessor)
        return;
    m_imageProcessor->setHistoryManager(ownHistoryManager());
    if (auto state = appState())
        state->setImageProcessor(m_imageProcessor);
    observeProcessor();
    base::NotificationCenter::defaultCenter().post(kVXMainModelProcessorDidChangeNotification, self<VXDocument>());
}

void VXDocument::observeProcessor()
{
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    auto& center = base::NotificationCenter::defaultCenter();
    auto begin = [weak](const base::Notification&) {
        if (auto doc = weak.lock())
            VXProgress::beginProgressForWindow(doc->appState()->currentWindow(), localized("Processing..."));
    };
    center.addObserver(this, kVXImageProcessorHardStateStartChangeNotification, m_imageProcessor, begin);
    center.addObserver(this, kVXImageProcessorWillRestoreFromCropState, m_imageProcessor, begin);
    center.addObserver(this, kVXImageProcessorHardStateFinishChangeNotification, m_imageProcessor,
                       [weak](const base::Notification&) {
                           if (auto doc = weak.lock())
                               VXProgress::endProgressForWindow(doc->appState()->currentWindow());
                       });
}

void VXDocument::load(std::function<void()> completion)
{
    makeImageProcessor();
    if (!m_imageProcessor) {
        loadDidFail("The file \u201C" + lastComponent(m_originalImageURL) + "\u201D could not be opened.",
                    "The image engine is not available.");
        return;
    }
    auto history = ownHistoryManager();
    history->setDisableHistoryRegistration(true);
    std::string cached = history->cachedPathForTextureWithPath(m_originalImageURL);
    loadImageFrom(cached.empty() ? m_originalImageURL : cached, !cached.empty(), std::move(completion));
}

void VXDocument::loadImageFrom(const std::string& source, bool cachedCopy, std::function<void()> completion)
{
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    m_imageProcessor->loadImageFromURL(source, [weak, completion, cachedCopy](auto image, auto thumbnail) {
        auto doc = weak.lock();
        if (!doc || doc->isClosed())
            return;
        const std::string documentName = lastComponent(doc->fileURL().empty() ? doc->m_originalImageURL : doc->fileURL());
        // What the decoder found wrong with a picture it could read only in part.
        const std::string damage = image ? doc->m_imageProcessor->loadedImageDamage() : std::string();
        if ((!image || !damage.empty()) && cachedCopy) {
            // The package's copy of the original is damaged; the user's own photo is not to blame.
            VXLogWarning("the cached original of ", documentName, " cannot be read; trying ", doc->m_originalImageURL);
            if (base::FileManager::fileExists(doc->m_originalImageURL)) {
                showReadProblemAlert(
                    VXSLocalization::stringWithFormat(localized("The copy of the original kept in \"%@\" is damaged."),
                                                      { documentName }),
                    VXSLocalization::stringWithFormat(localized("The picture is opened from \"%@\" instead."),
                                                      { doc->m_originalImageURL }));
                doc->loadImageFrom(doc->m_originalImageURL, false, completion);
                return;
            }
            doc->loadDidFail(
                VXSLocalization::stringWithFormat(localized("The copy of the original kept in \"%@\" is damaged."),
                                                  { documentName }),
                VXSLocalization::stringWithFormat(localized("The original \"%@\" cannot be found either."),
                                                  { doc->m_originalImageURL }));
            return;
        }
        if (!image && !doc->fileURL().empty() && !base::FileManager::fileExists(doc->m_originalImageURL)) {
            // The saved edit is fine; its photo is no longer where it was. Say where it is
            // looked for, so the user can put it back; the package is left as it is.
            VXLogInfo("the original of ", doc->fileURL(), " is not at ", doc->m_originalImageURL);
            doc->loadDidFail(
                VXSLocalization::stringWithFormat(localized("The original photo of \"%@\" was not found."),
                                                  { documentName }),
                VXSLocalization::stringWithFormat(
                    localized("It was expected at \"%@\". Put the photo back there and open the document again; "
                              "the document has not been changed."),
                    { doc->m_originalImageURL }));
            return;
        }
        if (!image) {
            auto [message, informative] = unreadablePictureTexts(lastComponent(doc->m_originalImageURL));
            if (!base::FileManager::fileExists(doc->m_originalImageURL))
                informative = VXSLocalization::stringWithFormat(localized("It was not found at \"%@\"."),
                                                                { doc->m_originalImageURL });
            doc->loadDidFail(message, informative);
            return;
        }
        if (image->imageWidth() < kMinimumImageSide || image->imageHeight() < kMinimumImageSide) {
            if (!damage.empty()) {
                // What could be read of a damaged file (the rows before a TIFF was cut short)
                // is not the picture's size: the file is what cannot be opened.
                auto [message, informative] = unreadablePictureTexts(lastComponent(doc->m_originalImageURL), damage);
                doc->loadDidFail(message, informative);
                return;
            }
            doc->loadDidFail(QWCommon::messageTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall),
                             QWCommon::informativeTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
            return;
        }
        if (!damage.empty() && isUnattendedPluginEdit()) {
            // Nobody can judge what was read of it, and the host would get the missing part
            // back as grey: the edit is not made.
            auto [message, informative] = unreadablePictureTexts(lastComponent(doc->m_originalImageURL), damage);
            doc->loadDidFail(message, informative);
            return;
        }
        if (!damage.empty())
            showReadProblemAlert(
                VXSLocalization::stringWithFormat(localized("The picture in \"%@\" is incomplete."),
                                                  { lastComponent(doc->m_originalImageURL) }),
                VXSLocalization::stringWithFormat(
                    localized("Part of the file is damaged or missing, so part of the picture may be grey or wrong (%@). "
                              "The file itself is not changed."),
                    { damage }));
        VXStatistics::imageDidLoad();
        doc->setProcessedThumbnail(thumbnail);
        auto state = doc->appState();
        state->configureWithOriginalImage(image);
        auto history = doc->ownHistoryManager();
        const bool restored = history->restoreHistory();
        history->setDisableHistoryRegistration(false);
        if (!history->restoreProblem().empty() && isUnattendedPluginEdit()) {
            // The host's stored edit cannot be made in full, and nobody is there to decide.
            doc->loadDidFail(VXSLocalization::stringWithFormat(localized("Some edits in \"%@\" could not be read."),
                                                               { documentName }),
                             history->restoreProblem());
            return;
        }
        reportDamagedHistory(documentName, *history, restored);
        auto manager = pluginModeManager();
        if (!manager || !manager->isPluginMode()) {
            base::RunLoop::main().scheduleAfter(kPluginCheckDelay, [weak] {
                if (auto d = weak.lock(); d && !d->isClosed())
                    d->startPluginInstallationCheck();
            });
        } else if (manager->pluginOwner() == 0 && !manager->presetName().empty() && !manager->presetID().empty()) {
            if (auto preset = VXPresetService::extractPresetWithUUID(manager->presetID())) {
                state->setNeedValidatePresetGroup(true);
                installLayersCreatedWithPreset(preset, doc->m_imageProcessor);
                state->setNeedValidatePresetGroup(false);
            }
        }
        if (completion)
            completion();
        // The window and the top bar name what was opened.
        for (const auto& controller : doc->windowControllers())
            controller->synchronizeWindowTitleWithDocumentName();
        doc->m_imageProcessor->startCheckingNeedUpdateStatus();
        base::NotificationCenter::defaultCenter().post(kVXDocumentDidLoad, doc);
        auto exif = doc->m_imageProcessor->exifInfo();
        QWCommon::sendEditImageGAEventWithCategory("Upper Toolbar", "Open Image",
                                                   (exif && exif->isRaw) ? "RAW" : "non-RAW");
        QWCommon::sendEditImageGAEventWithCategory("Global", "Start Editing", std::nullopt);
    });
}

void VXDocument::loadDidFail(const std::string& message, const std::string& informativeText)
{
    // Nothing of the failed load may fire on the closed document: the retitle and the
    // delayed sheet are cancelled and the sheet ends before the alert and the close.
    m_loading = false;
    cancelDenoisingRetitle();
    if (m_sheetTimer) {
        base::RunLoop::main().cancel(m_sheetTimer);
        m_sheetTimer = 0;
    }
    if (m_appState)
        VXProgress::endProgressForWindow(m_appState->currentWindow());
    auto manager = pluginModeManager();
    const bool pluginEdit = manager && manager->isPluginMode() && !VXKeyEventService::isExtensionBuild();
    // A plug-in edit that cannot be made ends as a failed run, as a refused launch does.
    if (pluginEdit)
        if (auto app = ui::Application::shared())
            app->setExitStatus(1);
    if (isUnattendedPluginEdit()) {
        // Nobody is there to answer the alert: it is told on standard error and the edit is
        // cancelled at once.
        reportUnattendedPluginFailure(message, informativeText);
    } else {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(message);
        alert->setInformativeText(informativeText);
        alert->addButtonWithTitle(localized("OK"));
        alert->runModal();
    }
    auto keep = self<VXDocument>();
    ++pendingReopens(); // before the close, so the application stays for the open panel
    close();
    base::RunLoop::main().scheduleAfter(kReopenDelay, [] {
        --pendingReopens();
        if (VXKeyEventService::isExtensionBuild()) {
            // The editing extension has nothing else to show: it ends, telling its host that
            // the photo could not be loaded.
            if (auto app = ui::Application::shared()) {
                app->setExitStatus(kExtensionLoadFailedExitStatus);
                app->terminate();
                app->stop();
            }
            return;
        }
        if (auto manager = pluginModeManager(); manager && manager->isPluginMode())
            manager->cancelEditImage();
        else if (auto controller = ui::DocumentController::shared())
            controller->openDocument(controller);
    });
}

void VXDocument::reopenFromFile()
{
    const std::string path = fileURL();
    if (path.empty())
        return;
    auto keep = self<VXDocument>();
    ++pendingReopens(); // before the close, so the application stays for the new window
    close();
    base::RunLoop::main().post([path] {
        --pendingReopens();
        if (auto controller = VXDocumentController::sharedController())
            controller->openDocumentsWithContentsOfURLs({ path });
        else if (auto plain = ui::DocumentController::shared())
            plain->openDocumentWithContentsOfURL(path, true, [path](ui::DocumentPtr document, bool, const std::string& error) {
                if (!document && !error.empty())
                    ui::DocumentController::presentOpenError(path, error);
            });
    });
}

bool VXDocument::isReopenPending()
{
    return pendingReopens() > 0;
}

// --- After the load

void VXDocument::defaultPluginInstallationCheck(const ui::WindowPtr& window)
{
    // Updates outdated host plug-ins; the installation window shows only when one was updated.
    VXSolvanePluginsInstallWindow::create(VXServiceUtils::applicationName(), "Solvane", kPhotoshopPluginUUID)
        ->chekAndReinstallPluginsIfNeedsForWindow(window);
}

void VXDocument::startPluginInstallationCheck()
{
    auto window = appState()->currentWindow();
    auto run = [window] {
        if (seams().pluginInstallationCheck)
            seams().pluginInstallationCheck(window);
        else
            defaultPluginInstallationCheck(window);
    };
    // The check waits while the window shows a progress sheet.
    if (VXProgress::isProgressActive(window)) {
        std::weak_ptr<VXDocument> weak = self<VXDocument>();
        base::RunLoop::main().scheduleAfter(0.2, [weak] {
            if (auto d = weak.lock(); d && !d->isClosed())
                d->startPluginInstallationCheck();
        });
        return;
    }
    run();
}

void VXDocument::appTransitEnd()
{
    // A move that ended without asking for the load leaves no sheet behind.
    if (!m_loadStarted)
        abandonLoadingProgress();
    applyFirstRunPresetIfNeeded();
}

void VXDocument::applyFirstRunPresetIfNeeded()
{
    auto state = appState();
    if (!state || state->currentMode() != kVXModeMain || state->userLevel() == 0 || !m_imageProcessor)
        return;
    for (const auto& preset : VXPresetService::loadPresetsFromGroupIdentifier(VXPresetService::kBasicGroupIdentifier)) {
        if (preset->name() != "Image Enhancer")
            continue;
        base::Value info = base::Value::Dictionary();
        info.set("kVXHistoryEventNameKey", preset->name());
        registerHistoryWithActionType(m_imageProcessor->historyManager(), 0, info);
        installLayersCreatedWithPreset(preset, m_imageProcessor);
        return;
    }
}
