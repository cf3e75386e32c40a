#include "Application/Document/VXDocument.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/VXExportDocumentAccessoryController/VXExportDocumentAccessoryController.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/SavePanel.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "UserDefaults.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"
#include "VXServiceUtils.h"

namespace {

std::string localized(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

std::string lastComponentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::string VXDocument::fileNameExtensionForType(const std::string& type) const
{
    if (type == kPackageDocumentType)
        return kPackageExtension;
    return ui::Document::fileNameExtensionForType(type);
}

void VXDocument::saveDocument(const base::ObjectPtr& sender)
{
    auto state = appState();
    if (!state || state->currentMode() == kVXModeMain) {
        ui::Document::saveDocument(sender);
        return;
    }
    if (!showAlertBeforeSaving())
        return;
    m_saveAskedFor = saveAskedFor();
    m_saveState = 1;
    runPendingSave();
}

void VXDocument::saveDocumentAs(const base::ObjectPtr& sender)
{
    auto state = appState();
    if (!state || state->currentMode() == kVXModeMain) {
        ui::Document::saveDocumentAs(sender);
        return;
    }
    if (!showAlertBeforeSaving())
        return;
    m_saveAskedFor = saveAskedFor();
    m_saveState = 2;
    runPendingSave();
}

// Arms the pending save and asks for the main editing mode; the save runs at its end.
void VXDocument::runPendingSave()
{
    auto state = appState();
    if (!m_observingSaveTransit) {
        m_observingSaveTransit = true;
        std::weak_ptr<VXDocument> weak = self<VXDocument>();
        auto& center = base::NotificationCenter::defaultCenter();
        center.addObserver(&m_saveState, kVXTransitEndNotification, state, [weak](const base::Notification&) {
            if (auto doc = weak.lock())
                doc->onTransitEndNotification();
        });
        // A refused move to the main mode ends without a transit end: the pending save is
        // dropped rather than left to open a save panel at some later, unrelated mode change.
        center.addObserver(&m_saveState, kVXForceShowSubbar, state, [weak](const base::Notification&) {
            auto doc = weak.lock();
            if (!doc || doc->m_saveState == 0)
                return;
            base::NotificationCenter::defaultCenter().removeObserver(&doc->m_saveState);
            doc->m_observingSaveTransit = false;
            doc->m_saveState = 0;
            doc->m_saveAskedFor.reset();
            VXLogInfo("the move to the main editing mode was refused; the save is not run");
        });
    }
    if (state->currentMode() == kVXModeTransit) {
        // A mode change runs already: its holds belong to whoever took them, so none is
        // released here; the save waits for that change to end.
        m_saveAfterRunningTransit = true;
        return;
    }
    state->transitStart(kVXModeMain);
    state->transitRelease({});
}

bool VXDocument::showAlertBeforeSaving()
{
    auto& defaults = base::UserDefaults::standard();
    if (defaults.boolForKey(kSaveWarningWasShowKey))
        return true;
    defaults.setBool(true, kSaveWarningWasShowKey);
    defaults.synchronize();
    const std::string appName = VXServiceUtils::applicationName();
    std::string first = "\u201C" + localized("Save As...") + "\u201D"
        + VXSLocalization::stringByReplacingAppName(
                        localized(" will save your image as .slvn (<AppName> native format). This will save the "
                                  "progress, all layers separately and will let you continue editing the same image."),
                        appName);
    std::string second = localized("If you are finished with editing and want to keep the file as it is, go to ")
        + "\u201C" + localized("Export") + "\u201D"
        + localized(" and save image in traditional format (.png, .tiff, .jpeg, etc).");
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(localized("Important notice!"));
    alert->setInformativeText(first + "\n\n" + second);
    alert->addButtonWithTitle(localized("Continue"));
    alert->addButtonWithTitle(localized("Cancel"));
    return alert->runModal() == ui::AlertFirstButtonReturn;
}

void VXDocument::onTransitEndNotification()
{
    auto state = appState();
    if (!state)
        return;
    base::NotificationCenter::defaultCenter().removeObserver(&m_saveState);
    m_observingSaveTransit = false;
    const unsigned pending = m_saveState;
    m_saveState = 0;
    // Held until the save has taken over (or is given up).
    SaveUnderWay asked = std::move(m_saveAskedFor);
    const bool waitedForRunningTransit = m_saveAfterRunningTransit;
    m_saveAfterRunningTransit = false;
    if (state->currentMode() != kVXModeMain && waitedForRunningTransit && pending != 0) {
        // The change that ran when the save was asked for ended elsewhere: now the move to
        // the main mode is asked for, once that change has finished notifying.
        std::weak_ptr<VXDocument> weak = self<VXDocument>();
        base::RunLoop::main().post([weak, pending, asked] {
            auto doc = weak.lock();
            if (!doc || doc->isClosed() || doc->m_saveState != 0)
                return;
            doc->m_saveAskedFor = asked;
            doc->m_saveState = pending;
            doc->runPendingSave();
        });
        return;
    }
    if (state->currentMode() != kVXModeMain) {
        // The transit went elsewhere (one already running when the save was asked for).
        VXLogInfo("the transit did not end in the main editing mode; the save is not run");
        return;
    }
    if (pending == 2)
        ui::Document::saveDocumentAs(nullptr);
    else if (pending == 1)
        ui::Document::saveDocument(nullptr);
}

bool VXDocument::prepareSavePanel(const std::shared_ptr<ui::SavePanel>& panel)
{
    bool answer = ui::Document::prepareSavePanel(panel);
    std::string name = panel->nameFieldStringValue();
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        panel->setNameFieldStringValue(name.substr(0, dot));
    if (auto controller = VXDocumentController::sharedController()) {
        std::string folder = controller->lastSavedFileDirectoryURL();
        if (!folder.empty())
            panel->setDirectory(folder);
    }
    ownHistoryManager()->saveCurrentSatateIfNeaded();
    m_documentAccessoryController = std::make_shared<VXExportDocumentAccessoryController>(self<VXDocument>());
    panel->setAccessoryView(m_documentAccessoryController->view());
    return answer;
}

bool VXDocument::beginWaitingForWriteLock(const std::string& path, std::function<void()> cancel)
{
    return showLockWait(path, std::move(cancel), true);
}

bool VXDocument::beginWaitingToOpen(const std::string& path, std::function<void()> cancel)
{
    return showLockWait(path, std::move(cancel), false);
}

void VXDocument::endWaitingToOpen()
{
    endWaitingForWriteLock();
}

bool VXDocument::showLockWait(const std::string& path, std::function<void()> cancel, bool joinProgressSheet)
{
    auto window = appState() ? appState()->currentWindow() : nullptr;
    if (!window || (!joinProgressSheet && VXProgress::isProgressActive(window)))
        return false;
    const std::string title = VXSLocalization::stringWithFormat(
        localized("Waiting for another window or program to finish saving \u201C%@\u201D..."), { lastComponentOf(path) });
    m_beganWaitSheet = !VXProgress::isProgressActive(window);
    if (m_beganWaitSheet)
        VXProgress::beginProgressForWindow(window, title);
    auto sheet = VXProgress::progressWindowForWindow(window);
    if (!sheet) {
        if (m_beganWaitSheet)
            VXProgress::endProgressForWindow(window);
        m_beganWaitSheet = false;
        return false; // another kind of sheet shows: the wait ends on its own
    }
    sheet->setProgressTitle(title);
    sheet->setCancelHandler(std::move(cancel));
    return true;
}

void VXDocument::endWaitingForWriteLock()
{
    auto window = appState() ? appState()->currentWindow() : nullptr;
    if (m_beganWaitSheet) {
        m_beganWaitSheet = false;
        VXProgress::endProgressForWindow(window);
        return;
    }
    if (auto sheet = VXProgress::progressWindowForWindow(window)) {
        sheet->setCancelHandler({});
        sheet->setProgressTitle(localized("Saving document..."));
    }
}

void VXDocument::saveToURL(const std::string& given, const std::string& type, ui::SaveOperation operation,
                           SaveCompletion completion)
{
    const std::string path = base::FileManager::resolvedPath(given);
    if (operation == ui::SaveOperation::SaveAs || operation == ui::SaveOperation::SaveTo)
        if (auto controller = VXDocumentController::sharedController())
            controller->setLastSavedFileDirectoryURL(parentOf(path));
    auto window = appState() ? appState()->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, localized("Saving document..."));
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    // Until the package is on disk (or the save has failed), a request to quit waits for it.
    auto underWay = std::make_shared<SaveUnderWay>(saveWriting());
    auto save = [weak, path, type, operation, completion, window, underWay] {
        auto doc = weak.lock();
        if (!doc)
            return;
        // The history counts as saved only once the package is on disk.
        const int level = doc->ownHistoryManager()->currentLevelOfHistory();
        doc->ui::Document::saveToURL(path, type, operation,
                                     [weak, level, operation, completion, window,
                                      underWay](bool saved, const std::string& error) {
                                         auto d = weak.lock();
                                         if (d && saved && operation != ui::SaveOperation::SaveTo) {
                                             d->ownHistoryManager()->setLastSavedLevel(level);
                                             // The window and its top bar now name the saved
                                             // document, as they do a package opened.
                                             d->setDisplayName(lastComponentOf(d->fileURL()));
                                         }
                                         if (completion)
                                             completion(saved, error);
                                         VXProgress::endProgressForWindow(window);
                                         underWay->reset();
                                     });
    };
    if (!m_imageProcessor) {
        save();
        return;
    }
    m_imageProcessor->processLowResWithCompletionHandler([weak, save](auto image, auto, auto, auto, auto) {
        if (auto doc = weak.lock(); doc && image)
            doc->m_quickLookThumbnail = image;
        save();
    });
}
