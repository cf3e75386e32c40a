#pragma once

#include "Document/FileWrapper.h"
#include "Document/WindowController.h"
#include "Object.h"
#include "QuitSignals.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Alert;
class SavePanel;

enum class SaveOperation { Save = 0, SaveAs = 1, SaveTo = 2 };
enum class ChangeType { Done, Undone, Cleared };

// A document: what one or more windows show, read from and written to a file or package.
//
// Subclasses say whether they have unsaved changes (isDocumentEdited), how they read
// (readFromFileWrapper / readFromData) and what they write (fileWrapperOfType). Saving
// runs the save panel where needed (with the overwrite question), writes what
// fileWrapperOfType gives under the file's write lock (a package is written beside the
// target and swapped into place) and shows a failure as an alert. Closing a window of an
// edited document asks first.
//
// A save counts as under way from the moment it is asked for until it has ended
// (base::QuitSignals: a request to quit waits for it), except while it waits for the
// user's answer (the save panel, a question): the request then withdraws the question.
// The question about unsaved changes goes by itself once a save under way has saved them.
class Document : public base::Object {
public:
    // Completion of a save: saved, or not with an error text (empty when the user cancelled).
    using SaveCompletion = std::function<void(bool saved, const std::string& error)>;

    Document();
    ~Document() override;

    // --- File
    const std::string& fileURL() const { return m_fileURL; }
    virtual void setFileURL(const std::string& path) { m_fileURL = path; }
    const std::string& fileType() const { return m_fileType; }
    void setFileType(const std::string& type) { m_fileType = type; }
    static bool autosavesInPlace() { return false; }

    // --- Name: the one set, else the file's name without extension, else "Untitled".
    virtual std::string displayName() const;
    virtual void setDisplayName(const std::string& name);

    // --- Windows
    const std::vector<WindowControllerPtr>& windowControllers() const { return m_windowControllers; }
    virtual void makeWindowControllers() { }
    void addWindowController(const WindowControllerPtr& controller);
    void removeWindowController(const WindowControllerPtr& controller);
    void showWindows();
    // The window sheets and alerts of this document attach to.
    WindowPtr windowForSheet() const;

    // --- Edited state
    virtual bool isDocumentEdited() const { return m_changeCount != 0; }
    void updateChangeCount(ChangeType change);

    // --- Reading (false and error on failure)
    virtual bool readFromURL(const std::string& path, const std::string& type, std::string* error);
    virtual bool readFromFileWrapper(const FileWrapperPtr& wrapper, const std::string& type, std::string* error);
    virtual bool readFromData(const FileWrapper::Bytes& data, const std::string& type, std::string* error);

    // --- Writing
    virtual FileWrapperPtr fileWrapperOfType(const std::string& type, std::string* error);
    virtual bool writeToURL(const std::string& path, const std::string& type, std::string* error);

    // --- Saving (menu actions; sender may be null)
    virtual void saveDocument(const base::ObjectPtr& sender);
    virtual void saveDocumentAs(const base::ObjectPtr& sender);
    virtual void saveDocumentTo(const base::ObjectPtr& sender);
    // The same with a completion (the unsaved-changes question waits for it).
    void saveDocumentWithCompletion(SaveCompletion completion);
    void runModalSavePanelForSaveOperation(SaveOperation operation, SaveCompletion completion);
    // Adjusts the save panel before it shows; false cancels the save.
    virtual bool prepareSavePanel(const std::shared_ptr<SavePanel>& panel);
    // Writes the document to path and, for Save and Save As, makes it the document's file.
    // A failure is shown as an alert before completion runs.
    //
    // The write holds the file's write lock. While another window or program holds it the
    // save waits without holding up the main thread: it looks again every
    // kWriteLockPollInterval seconds, shown through beginWaitingForWriteLock. Saving over
    // the document's own file when it changed on disk since this document read or wrote
    // it (another window or program saved it) asks first: keep this version (write over
    // the other), reload the document from the file, or cancel.
    virtual void saveToURL(const std::string& path, const std::string& type, SaveOperation operation,
                           SaveCompletion completion);
    static constexpr double kWriteLockPollInterval = FileWrapper::kWriteLockPollInterval;
    // The type new files are saved as, and its extension.
    virtual std::string fileTypeForSaving() const;
    virtual std::string fileNameExtensionForType(const std::string& type) const;

    // --- Closing
    // Asks about unsaved changes (Save, Cancel, Don't Save); answers whether it may close.
    // A save under way that lands while the question is open settles it: the question goes
    // and the document may close.
    void canCloseDocumentWithCompletion(std::function<void(bool shouldClose)> completion);
    // Closes every window and leaves the document controller.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // Shows an error as an alert (sheet of the document's window when it shows); the alert.
    std::shared_ptr<Alert> presentError(const std::string& message, const std::string& informativeText = {}) const;
    // Withdraws what a save of this document asked and still shows as a sheet (the alert of
    // its failure), as a request to quit does with every question: the quit then asks about
    // the edit in its place.
    void withdrawSaveQuestions();

    // --- The file on disk
    // Its state when this document last read or wrote it; none before either.
    const std::optional<FileWrapper::Version>& fileVersion() const { return m_fileVersion; }
    // Takes the file at path as the one this document now holds (right after reading it,
    // while its write lock is held).
    void noteFileVersion(const std::string& path) { m_fileVersion = FileWrapper::versionOfPath(path); }
    // Reads the document again from its file in place of what this window holds, as the
    // answer "Reload" to a file changed on disk. The default closes the document and opens
    // its file again.
    virtual void reopenFromFile();

    // Answers to the question about a file changed on disk since it was read.
    enum class ChangedFileAnswer { KeepMine, Reload, Cancel };

    // A save under way while a copy lives (base::QuitSignals::SaveInProgress). One asked for
    // that has not begun to write is set aside while any question is up on the main thread
    // (the save waits for it); one writing, only while this document asks about it.
    using SaveUnderWay = std::shared_ptr<base::QuitSignals::SaveInProgress>;
    static SaveUnderWay saveAskedFor();
    SaveUnderWay saveWriting() const;

protected:
    // Tells the user that the save waits for another window or program to finish writing
    // the file, with a way to stop waiting: cancel() ends the save as cancelled (nothing is
    // written). Answers whether it is shown; a wait no one is shown ends with an error
    // after FileWrapper::kWriteLockWait seconds. The default shows nothing.
    virtual bool beginWaitingForWriteLock(const std::string& path, std::function<void()> cancel);
    virtual void endWaitingForWriteLock() { }
    // The reason a save failed as the alert gives it; the default is the system's own words.
    virtual std::string reasonForSaveFailure(const std::string& error) const { return error; }
    // Asks what to do about the file at path, changed on disk since it was read or written.
    virtual ChangedFileAnswer askAboutChangedFile(const std::string& path);

private:
    // Takes path's write lock, waiting for another writer as saveToURL says; done gets the
    // lock, or none with an error (empty when the user stopped waiting).
    void takeWriteLock(const std::string& path, FileWrapper::LockCompletion done);
    // saveToURL once the user chose to keep this version over `accepted`, the file's state
    // when they were asked.
    void saveToResolvedURL(const std::string& path, const std::string& type, SaveOperation operation,
                           SaveCompletion completion, std::optional<FileWrapper::Version> accepted);
    void finishSave(const std::string& path, const std::string& type, SaveOperation operation, bool saved,
                    std::string error, const SaveCompletion& completion);
    std::optional<FileWrapper::Version> m_fileVersion;
    std::weak_ptr<Alert> m_saveFailureAlert;

private:
    std::string m_fileURL;
    std::string m_fileType;
    std::string m_displayName;
    std::vector<WindowControllerPtr> m_windowControllers;
    long m_changeCount = 0;
    bool m_closed = false;
};

using DocumentPtr = std::shared_ptr<Document>;

} // namespace ui
