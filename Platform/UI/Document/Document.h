#pragma once

#include "Document/FileWrapper.h"
#include "Document/WindowController.h"
#include "Object.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class SavePanel;

enum class SaveOperation { Save = 0, SaveAs = 1, SaveTo = 2 };
enum class ChangeType { Done, Undone, Cleared };

// A document: what one or more windows show, read from and written to a file or package.
//
// Subclasses say whether they have unsaved changes (isDocumentEdited), how they read
// (readFromFileWrapper / readFromData) and what they write (fileWrapperOfType). Saving
// runs the save panel where needed (with the overwrite question), writes through
// writeToURL (a package is written beside the target and renamed into place) and shows a
// failure as an alert. Closing a window of an edited document asks first.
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
    virtual void saveToURL(const std::string& path, const std::string& type, SaveOperation operation,
                           SaveCompletion completion);
    // The type new files are saved as, and its extension.
    virtual std::string fileTypeForSaving() const;
    virtual std::string fileNameExtensionForType(const std::string& type) const;

    // --- Closing
    // Asks about unsaved changes (Save, Cancel, Don't Save); answers whether it may close.
    void canCloseDocumentWithCompletion(std::function<void(bool shouldClose)> completion);
    // Closes every window and leaves the document controller.
    virtual void close();
    bool isClosed() const { return m_closed; }

    // Shows an error as an alert (sheet of the document's window when it shows).
    void presentError(const std::string& message, const std::string& informativeText = {}) const;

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
