#include "Document/Document.h"

#include "Application.h"
#include "Document/DocumentController.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/SavePanel.h"
#include "Modal/SheetPresenter.h"
#include "RunLoop.h"

namespace ui {

namespace {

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

std::string parentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

Document::Document() = default;
Document::~Document() = default;

std::string Document::displayName() const
{
    if (!m_displayName.empty())
        return m_displayName;
    if (!m_fileURL.empty())
        return withoutExtension(lastComponent(m_fileURL));
    return "Untitled";
}

void Document::setDisplayName(const std::string& name)
{
    m_displayName = name;
    for (const auto& controller : m_windowControllers)
        controller->synchronizeWindowTitleWithDocumentName();
}

void Document::addWindowController(const WindowControllerPtr& controller)
{
    if (!controller)
        return;
    for (const auto& c : m_windowControllers)
        if (c == controller)
            return;
    controller->setDocument(self<Document>());
    if (auto window = controller->window())
        window->setDelegate(controller);
    m_windowControllers.push_back(controller);
    controller->synchronizeWindowTitleWithDocumentName();
}

void Document::removeWindowController(const WindowControllerPtr& controller)
{
    std::erase(m_windowControllers, controller);
}

void Document::showWindows()
{
    for (const auto& controller : m_windowControllers)
        controller->showWindow();
}

WindowPtr Document::windowForSheet() const
{
    for (const auto& controller : m_windowControllers)
        if (auto window = controller->window(); window && window->isVisible())
            return window;
    return nullptr;
}

void Document::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeType::Done:
        ++m_changeCount;
        break;
    case ChangeType::Undone:
        --m_changeCount;
        break;
    case ChangeType::Cleared:
        m_changeCount = 0;
        break;
    }
}

bool Document::readFromURL(const std::string& path, const std::string& type, std::string* error)
{
    // Read under the write lock: no save swaps the document mid-read, and what an
    // interrupted save left beside it is put right first.
    auto lock = FileWrapper::prepareForReading(path);
    auto wrapper = FileWrapper::readFromPath(path, error);
    if (wrapper)
        noteFileVersion(path);
    lock.reset();
    if (!wrapper)
        return false;
    return readFromFileWrapper(wrapper, type, error);
}

bool Document::readFromFileWrapper(const FileWrapperPtr& wrapper, const std::string& type, std::string* error)
{
    if (wrapper && wrapper->isRegularFile())
        return readFromData(wrapper->regularFileContents(), type, error);
    if (error)
        *error = "This kind of document cannot be read.";
    return false;
}

bool Document::readFromData(const FileWrapper::Bytes&, const std::string&, std::string* error)
{
    if (error)
        *error = "This kind of document cannot be read.";
    return false;
}

FileWrapperPtr Document::fileWrapperOfType(const std::string&, std::string* error)
{
    if (error)
        *error = "This kind of document cannot be written.";
    return nullptr;
}

bool Document::writeToURL(const std::string& path, const std::string& type, std::string* error)
{
    std::string why;
    auto wrapper = fileWrapperOfType(type, &why);
    if (!wrapper) {
        if (error)
            *error = why.empty() ? "The document could not be written." : why;
        return false;
    }
    return wrapper->writeToPath(path, error);
}

void Document::saveDocument(const base::ObjectPtr&)
{
    saveDocumentWithCompletion({});
}

Document::SaveUnderWay Document::saveAskedFor()
{
    return std::make_shared<base::QuitSignals::SaveInProgress>(base::QuitSignals::savesBeforeWriting());
}

Document::SaveUnderWay Document::saveWriting() const
{
    return std::make_shared<base::QuitSignals::SaveInProgress>(this);
}

namespace {

// completion, with the save marked under way until it is called.
Document::SaveCompletion markedUnderWay(Document::SaveUnderWay underWay, Document::SaveCompletion completion)
{
    auto held = std::make_shared<Document::SaveUnderWay>(std::move(underWay));
    return [held, completion = std::move(completion)](bool saved, const std::string& error) {
        if (completion)
            completion(saved, error);
        held->reset();
    };
}

} // namespace

void Document::saveDocumentWithCompletion(SaveCompletion given)
{
    SaveCompletion completion = markedUnderWay(saveAskedFor(), std::move(given));
    if (m_fileURL.empty() || m_fileType != fileTypeForSaving()) {
        runModalSavePanelForSaveOperation(SaveOperation::Save, std::move(completion));
        return;
    }
    saveToURL(m_fileURL, m_fileType, SaveOperation::Save, std::move(completion));
}

void Document::saveDocumentAs(const base::ObjectPtr&)
{
    runModalSavePanelForSaveOperation(SaveOperation::SaveAs, {});
}

void Document::saveDocumentTo(const base::ObjectPtr&)
{
    runModalSavePanelForSaveOperation(SaveOperation::SaveTo, {});
}

std::string Document::fileTypeForSaving() const
{
    if (auto controller = DocumentController::shared()) {
        std::string type = controller->defaultType();
        if (!type.empty())
            return type;
    }
    return m_fileType;
}

std::string Document::fileNameExtensionForType(const std::string& type) const
{
    if (auto controller = DocumentController::shared()) {
        auto extensions = controller->fileExtensionsFromType(type);
        if (!extensions.empty())
            return extensions.front();
    }
    return {};
}

bool Document::prepareSavePanel(const std::shared_ptr<SavePanel>&)
{
    return true;
}

void Document::runModalSavePanelForSaveOperation(SaveOperation operation, SaveCompletion given)
{
    SaveCompletion completion = markedUnderWay(saveAskedFor(), std::move(given));
    auto done = [completion](bool saved, const std::string& error) {
        if (completion)
            completion(saved, error);
    };
    const std::string type = fileTypeForSaving();
    const std::string extension = fileNameExtensionForType(type);
    auto panel = SavePanel::savePanel();
    if (!extension.empty())
        panel->setAllowedContentTypes({ extension });
    if (!m_fileURL.empty())
        panel->setDirectory(parentOf(m_fileURL));
    panel->setNameFieldStringValue(displayName());
    if (!prepareSavePanel(panel)) {
        done(false, {});
        return;
    }
    // The panel and the questions below belong to this document's window.
    const WindowPtr window = windowForSheet();
    panel->window()->setParentWindow(window);
    if (panel->runModal() != ModalResponse::OK || panel->url().empty()) {
        done(false, {});
        return;
    }
    std::string path = base::FileManager::resolvedPath(panel->url());
    if (!extension.empty()) {
        auto dot = lastComponent(path).find_last_of('.');
        std::string given = dot == std::string::npos ? std::string() : lastComponent(path).substr(dot + 1);
        if (given != extension)
            path += "." + extension;
    }
    // Replacing another file asks first (unless the panel already asked about it); the
    // document's own file is simply saved over.
    const bool askedInPanel = !panel->confirmedReplacement().empty()
        && base::FileManager::resolvedPath(panel->confirmedReplacement()) == path;
    if (base::FileManager::fileExists(path) && path != m_fileURL && !askedInPanel) {
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("\u201C" + lastComponent(path) + "\u201D already exists. Do you want to replace it?");
        alert->setInformativeText("A file or folder with the same name already exists. Replacing it will overwrite "
                                  "its current contents.");
        alert->addButtonWithTitle("Replace");
        alert->addButtonWithTitle("Cancel");
        alert->window()->setParentWindow(window);
        if (alert->runModal() != AlertFirstButtonReturn) {
            done(false, {});
            return;
        }
    }
    saveToURL(path, type, operation, std::move(completion));
}

void Document::saveToURL(const std::string& path, const std::string& type, SaveOperation operation,
                         SaveCompletion completion)
{
    // What is stored names the file itself, not the way to it.
    saveToResolvedURL(base::FileManager::resolvedPath(path), type, operation,
                      markedUnderWay(saveWriting(), std::move(completion)), std::nullopt);
}

void Document::saveToResolvedURL(const std::string& path, const std::string& type, SaveOperation operation,
                                 SaveCompletion completion, std::optional<FileWrapper::Version> accepted)
{
    auto keep = self<Document>();
    takeWriteLock(path, [keep, path, type, operation, completion, accepted](std::unique_ptr<FileWrapper::WriteLock> lock,
                                                                           const std::string& error) {
        if (!lock) {
            if (error.empty()) { // the user stopped waiting
                if (completion)
                    completion(false, {});
                return;
            }
            keep->finishSave(path, type, operation, false, error, completion);
            return;
        }
        // Another window or program saved the file since this document read or wrote it:
        // writing now would silently drop what it saved.
        if (path == keep->m_fileURL && keep->m_fileVersion) {
            const auto onDisk = FileWrapper::versionOfPath(path);
            if (onDisk && *onDisk != *keep->m_fileVersion && (!accepted || *onDisk != *accepted)) {
                lock.reset(); // the other may go on while the user thinks
                const ChangedFileAnswer answer = [&] {
                    base::QuitSignals::SaveAwaitsUser awaiting(keep.get());
                    return keep->askAboutChangedFile(path);
                }();
                switch (answer) {
                case ChangedFileAnswer::KeepMine:
                    keep->saveToResolvedURL(path, type, operation, completion, onDisk);
                    return;
                case ChangedFileAnswer::Reload:
                    if (completion)
                        completion(false, {});
                    keep->reopenFromFile();
                    return;
                case ChangedFileAnswer::Cancel:
                    if (completion)
                        completion(false, {});
                    return;
                }
            }
        }
        std::string why;
        std::string written;
        auto wrapper = keep->fileWrapperOfType(type, &why);
        bool saved = false;
        if (!wrapper)
            written = why.empty() ? "The document could not be written." : why;
        else
            saved = wrapper->writeToPath(path, *lock, &written);
        if (saved && operation != SaveOperation::SaveTo)
            keep->noteFileVersion(path);
        lock.reset();
        keep->finishSave(path, type, operation, saved, written, completion);
    });
}

void Document::finishSave(const std::string& path, const std::string& type, SaveOperation operation, bool saved,
                          std::string error, const SaveCompletion& completion)
{
    auto keep = self<Document>();
    if (saved) {
        if (operation != SaveOperation::SaveTo) {
            setFileURL(path);
            setFileType(type);
            updateChangeCount(ChangeType::Cleared);
            if (auto controller = DocumentController::shared())
                controller->noteNewRecentDocumentURL(path);
            for (const auto& c : m_windowControllers)
                c->synchronizeWindowTitleWithDocumentName();
        }
    } else {
        if (error.empty())
            error = "The document could not be written.";
        VXLogError("saving ", path, ": ", error);
        base::QuitSignals::SaveAwaitsUser awaiting(this);
        m_saveFailureAlert = presentError("The document \u201C" + displayName() + "\u201D could not be saved.",
                                          reasonForSaveFailure(error));
    }
    if (completion)
        completion(saved, saved ? std::string() : error);
}

void Document::takeWriteLock(const std::string& path, FileWrapper::LockCompletion done)
{
    auto keep = self<Document>();
    FileWrapper::lockPathWhenFree(path,
                                  { [keep, path](std::function<void()> cancel) {
                                       return keep->beginWaitingForWriteLock(path, std::move(cancel));
                                   },
                                    [keep] { keep->endWaitingForWriteLock(); } },
                                  std::move(done));
}

bool Document::beginWaitingForWriteLock(const std::string&, std::function<void()>)
{
    return false;
}

Document::ChangedFileAnswer Document::askAboutChangedFile(const std::string& path)
{
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("\u201C" + lastComponent(path) + "\u201D was changed by another window or program since "
                          "this window opened or saved it.");
    alert->setInformativeText("Keep your version to save it in place of those changes, or reload the document to "
                              "see them (the changes made in this window are then lost).");
    auto keepMine = alert->addButtonWithTitle("Keep Mine");
    alert->addButtonWithTitle("Reload");
    auto cancel = alert->addButtonWithTitle("Cancel");
    // Keep Mine writes over the other's save: it is never the answer of a Return pressed
    // out of habit. Return and Escape both cancel.
    keepMine->setKeyEquivalent("");
    cancel->setKeyEquivalent("\r");
    switch (alert->runModal()) {
    case AlertFirstButtonReturn:
        return ChangedFileAnswer::KeepMine;
    case AlertSecondButtonReturn:
        return ChangedFileAnswer::Reload;
    default:
        return ChangedFileAnswer::Cancel;
    }
}

void Document::reopenFromFile()
{
    const std::string path = m_fileURL;
    auto controller = DocumentController::shared();
    close();
    if (!controller || path.empty())
        return;
    controller->openDocumentWithContentsOfURL(path, true, [path](DocumentPtr document, bool, const std::string& error) {
        if (!document && !error.empty())
            DocumentController::presentOpenError(path, error);
    });
}

void Document::canCloseDocumentWithCompletion(std::function<void(bool)> completion)
{
    if (!isDocumentEdited()) {
        completion(true);
        return;
    }
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("Do you want to save the changes made to the document \u201C" + displayName() + "\u201D?");
    alert->setInformativeText("Your changes will be lost if you don't save them.");
    alert->addButtonWithTitle("Save");
    alert->addButtonWithTitle("Cancel");
    alert->addButtonWithTitle("Don't Save");
    alert->window()->setParentWindow(windowForSheet());
    // A save under way (asked for just before the question came) may land while it is open:
    // nothing is left to ask about then.
    auto keep = self<Document>();
    int answer = alert->runModal([this] { return !isDocumentEdited(); });
    if (answer == AlertThirdButtonReturn || (answer == ModalResponse::Abort && !isDocumentEdited())) {
        completion(true);
        return;
    }
    if (answer != AlertFirstButtonReturn) {
        completion(false);
        return;
    }
    saveDocumentWithCompletion([completion](bool saved, const std::string&) { completion(saved); });
}

void Document::close()
{
    if (m_closed)
        return;
    m_closed = true;
    auto keep = self<Document>();
    auto controllers = m_windowControllers;
    for (const auto& c : controllers)
        c->close();
    m_windowControllers.clear();
    if (auto controller = DocumentController::shared())
        controller->removeDocument(keep);
}

std::shared_ptr<Alert> Document::presentError(const std::string& message, const std::string& informativeText) const
{
    auto alert = std::make_shared<Alert>();
    alert->setMessageText(message);
    alert->setInformativeText(informativeText);
    alert->addButtonWithTitle("OK");
    if (auto window = windowForSheet())
        alert->beginSheetModalForWindow(window, [alert](int) { });
    else
        alert->runModal();
    return alert;
}

void Document::withdrawSaveQuestions()
{
    auto alert = m_saveFailureAlert.lock();
    m_saveFailureAlert.reset();
    if (alert && alert->window()->isSheet())
        SheetPresenter::endSheet(alert->window(), ModalResponse::Abort);
}

} // namespace ui
