#pragma once

#include "Document/Document.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// One declared document type of the application (CFBundleDocumentTypes).
struct DocumentType {
    std::string name;                    // CFBundleTypeName
    std::vector<std::string> extensions; // CFBundleTypeExtensions, lower case
    std::string role;                    // CFBundleTypeRole ("Editor", "Viewer", ...)
    bool isPackage = false;              // LSTypeIsPackage
};

// The process's documents: which types it opens (from the bundle's Info.plist), the open
// panel, opening by path, untitled documents, the current document, recent documents and
// closing everything on quit. One shared controller; a subclass installs itself with
// setShared before the first document opens.
class DocumentController : public base::Object {
public:
    using OpenCompletion = std::function<void(DocumentPtr document, bool alreadyOpen, const std::string& error)>;
    // Makes an empty document of a type (the application sets it).
    using DocumentFactory = std::function<DocumentPtr(const std::string& type)>;

    DocumentController();
    ~DocumentController() override;

    static std::shared_ptr<DocumentController> shared();
    static void setShared(const std::shared_ptr<DocumentController>& controller);

    void setDocumentFactory(DocumentFactory factory) { m_factory = std::move(factory); }

    // --- Types
    const std::vector<DocumentType>& documentTypes() const;
    // Replaces the types read from the main bundle (tests, or a plist read elsewhere).
    void setDocumentTypes(std::vector<DocumentType> types)
    {
        m_types = std::move(types);
        m_typesLoaded = true;
        registerPackageTypes();
    }
    static std::vector<DocumentType> documentTypesFromInfoDictionary(const base::Value& info);
    std::string defaultType() const;
    // The declared type whose extensions hold the path's extension; empty when none.
    std::string typeForContentsOfURL(const std::string& path, std::string* error = nullptr) const;
    std::vector<std::string> fileExtensionsFromType(const std::string& type) const;

    // --- Documents
    const std::vector<DocumentPtr>& documents() const { return m_documents; }
    void addDocument(const DocumentPtr& document);
    void removeDocument(const DocumentPtr& document);
    // The document of the main window, else the most recently added one.
    DocumentPtr currentDocument() const;
    DocumentPtr documentForWindow(const WindowPtr& window) const;
    DocumentPtr documentForURL(const std::string& path) const;

    // --- Making and opening
    virtual DocumentPtr makeUntitledDocumentOfType(const std::string& type, std::string* error);
    virtual DocumentPtr makeDocumentWithContentsOfURL(const std::string& path, const std::string& type,
                                                      std::string* error);
    virtual DocumentPtr openUntitledDocumentAndDisplay(bool display, std::string* error);
    // Opens the file at path, or shows the document that has it open. A package (and any
    // file another window or program writes under its lock) is read under the file's write
    // lock; while another holds it, the open waits as a save does (FileWrapper::
    // lockPathWhenFree), shown through beginWaitingToOpen. completion gets the document, or
    // none with the error, which is empty when the user stopped waiting.
    virtual void openDocumentWithContentsOfURL(const std::string& path, bool display, OpenCompletion completion);
    // Runs the open panel and opens what was chosen.
    virtual void openDocument(const base::ObjectPtr& sender);
    // Tells the user that the file at path could not be opened, and why.
    static void presentOpenError(const std::string& path, const std::string& error);
    // The chosen paths, or none when the panel was cancelled.
    virtual std::optional<std::vector<std::string>> URLsFromRunningOpenPanel();

    // --- Recent documents (newest first, at most maximumRecentDocumentCount)
    std::vector<std::string> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const std::string& path);
    void removeRecentDocumentURL(const std::string& path);
    void clearRecentDocuments();
    static constexpr size_t maximumRecentDocumentCount = 10;

    // --- Quitting: asks every edited document in turn; false as soon as one cancels.
    void closeAllDocumentsWithCompletion(std::function<void(bool allClosed)> completion);
    bool hasEditedDocuments() const;

    // Forgets documents, types and recent entries (tests).
    void reset();

protected:
    // Tells the user that opening path waits for another window or program to finish saving
    // it, with a way to stop waiting: cancel() ends the open with nothing opened. Answers
    // whether it is shown; a wait no one is shown ends with an error after
    // FileWrapper::kWriteLockWait seconds. The defaults show nothing and say nothing.
    virtual bool beginWaitingToOpen(const std::string& path, std::function<void()> cancel);
    virtual void endWaitingToOpen(const std::string&) { }
    // The user stopped waiting to open path.
    virtual void openWasCancelled(const std::string&) { }

private:
    bool readsUnderWriteLock(const std::string& path, const std::string& type) const;
    // The open once the file may be read: makes the document, adds and shows it.
    void openReadableDocument(const std::string& path, const std::string& type, bool display, OpenCompletion completion,
                              std::string error);
    // Folders of the package types open and show as one document.
    void registerPackageTypes() const;
    void closeNext(std::vector<DocumentPtr> remaining, std::function<void(bool)> completion);

    std::vector<DocumentPtr> m_documents;
    mutable std::vector<DocumentType> m_types;
    mutable bool m_typesLoaded = false;
    DocumentFactory m_factory;
};

} // namespace ui
