#include "Document/DocumentController.h"

#include "Application.h"
#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/ContentType.h"
#include "Modal/OpenPanel.h"
#include "UserDefaults.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

const char* const kRecentDocumentsKey = "NSRecentDocumentURLs";

std::shared_ptr<DocumentController>& sharedSlot()
{
    static std::shared_ptr<DocumentController> controller;
    return controller;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string extensionOf(const std::string& path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    auto dot = name.find_last_of('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : lower(name.substr(dot + 1));
}

} // namespace

DocumentController::DocumentController() = default;
DocumentController::~DocumentController() = default;

std::shared_ptr<DocumentController> DocumentController::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<DocumentController>();
    return slot;
}

void DocumentController::setShared(const std::shared_ptr<DocumentController>& controller)
{
    sharedSlot() = controller;
}

std::vector<DocumentType> DocumentController::documentTypesFromInfoDictionary(const base::Value& info)
{
    std::vector<DocumentType> types;
    const base::Value& list = info["CFBundleDocumentTypes"];
    if (!list.isArray())
        return types;
    for (const auto& entry : list.asArray()) {
        if (!entry.isDictionary() || !entry["CFBundleTypeName"].isString())
            continue;
        DocumentType type;
        type.name = entry["CFBundleTypeName"].asString();
        type.role = entry["CFBundleTypeRole"].asString("Editor");
        type.isPackage = entry["LSTypeIsPackage"].asBool(false);
        if (entry["CFBundleTypeExtensions"].isArray())
            for (const auto& ext : entry["CFBundleTypeExtensions"].asArray())
                if (ext.isString() && !ext.asString().empty())
                    type.extensions.push_back(lower(ext.asString()));
        types.push_back(std::move(type));
    }
    return types;
}

void DocumentController::registerPackageTypes() const
{
    for (const auto& type : m_types)
        if (type.isPackage)
            ContentType::registerPackageExtensions(type.extensions);
}

const std::vector<DocumentType>& DocumentController::documentTypes() const
{
    if (!m_typesLoaded) {
        m_types = documentTypesFromInfoDictionary(base::Bundle::main().infoDictionary());
        m_typesLoaded = true;
        registerPackageTypes();
    }
    return m_types;
}

std::string DocumentController::defaultType() const
{
    for (const auto& type : documentTypes())
        if (type.role == "Editor")
            return type.name;
    return documentTypes().empty() ? std::string() : documentTypes().front().name;
}

std::string DocumentController::typeForContentsOfURL(const std::string& path, std::string* error) const
{
    const std::string ext = extensionOf(path);
    if (!ext.empty())
        for (const auto& type : documentTypes())
            if (std::find(type.extensions.begin(), type.extensions.end(), ext) != type.extensions.end())
                return type.name;
    if (error)
        *error = "The file \u201C" + path + "\u201D is not of a kind this application opens.";
    return {};
}

std::vector<std::string> DocumentController::fileExtensionsFromType(const std::string& type) const
{
    for (const auto& t : documentTypes())
        if (t.name == type)
            return t.extensions;
    return {};
}

void DocumentController::addDocument(const DocumentPtr& document)
{
    if (document && std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
        m_documents.push_back(document);
}

void DocumentController::removeDocument(const DocumentPtr& document)
{
    std::erase(m_documents, document);
}

DocumentPtr DocumentController::currentDocument() const
{
    if (auto main = Application::shared()->mainWindow())
        if (auto doc = documentForWindow(main))
            return doc;
    return m_documents.empty() ? nullptr : m_documents.back();
}

DocumentPtr DocumentController::documentForWindow(const WindowPtr& window) const
{
    if (!window)
        return nullptr;
    for (const auto& doc : m_documents)
        for (const auto& controller : doc->windowControllers())
            if (controller->window() == window)
                return doc;
    return nullptr;
}

DocumentPtr DocumentController::documentForURL(const std::string& path) const
{
    for (const auto& doc : m_documents)
        if (!doc->fileURL().empty() && doc->fileURL() == path)
            return doc;
    return nullptr;
}

DocumentPtr DocumentController::makeUntitledDocumentOfType(const std::string& type, std::string* error)
{
    DocumentPtr doc = m_factory ? m_factory(type) : nullptr;
    if (!doc) {
        if (error)
            *error = "No document of type \u201C" + type + "\u201D can be made.";
        return nullptr;
    }
    doc->setFileType(type);
    return doc;
}

DocumentPtr DocumentController::makeDocumentWithContentsOfURL(const std::string& path, const std::string& type,
                                                              std::string* error)
{
    auto doc = makeUntitledDocumentOfType(type, error);
    if (!doc)
        return nullptr;
    if (!doc->readFromURL(path, type, error))
        return nullptr;
    doc->setFileURL(path);
    doc->setFileType(type);
    return doc;
}

DocumentPtr DocumentController::openUntitledDocumentAndDisplay(bool display, std::string* error)
{
    auto doc = makeUntitledDocumentOfType(defaultType(), error);
    if (!doc)
        return nullptr;
    addDocument(doc);
    doc->makeWindowControllers();
    if (display)
        doc->showWindows();
    return doc;
}

void DocumentController::openDocumentWithContentsOfURL(const std::string& given, bool display, OpenCompletion completion)
{
    // A document knows its file by the path of the file itself, however it was named: the
    // folder it was named from or a link on the way may be gone by the time it is saved.
    const std::string path = base::FileManager::resolvedPath(given);
    if (auto open = documentForURL(path)) {
        if (display)
            open->showWindows();
        if (completion)
            completion(open, true, {});
        return;
    }
    std::string error;
    std::string type = typeForContentsOfURL(path, &error);
    if (type.empty() || !readsUnderWriteLock(path, type)) {
        openReadableDocument(path, type, display, std::move(completion), error);
        return;
    }
    // Read under the file's write lock. While another window or program holds it (it is
    // saving the file) the open waits for it on the run loop, shown through
    // beginWaitingToOpen, instead of holding up the windows.
    auto keep = self<DocumentController>();
    FileWrapper::lockPathWhenFree(
        path,
        { [keep, path](std::function<void()> cancel) { return keep->beginWaitingToOpen(path, std::move(cancel)); },
          [keep, path] { keep->endWaitingToOpen(path); } },
        [keep, path, type, display, completion](std::unique_ptr<FileWrapper::WriteLock> lock, const std::string& why) {
            if (!lock && why.empty()) { // the user stopped waiting: nothing is opened
                keep->openWasCancelled(path);
                if (completion)
                    completion(nullptr, false, {});
                return;
            }
            if (!lock && FileWrapper::isLockHeld(path)) { // still saved by the other, and no one was shown the wait
                if (completion)
                    completion(nullptr, false, why);
                return;
            }
            if (!lock) { // no lock can be made there (a read-only folder): read as it is
                keep->openReadableDocument(path, type, display, completion, {});
                return;
            }
            FileWrapper::readHoldingLock(*lock, [&] { keep->openReadableDocument(path, type, display, completion, {}); });
        });
}

bool DocumentController::readsUnderWriteLock(const std::string& path, const std::string& type) const
{
    for (const auto& declared : documentTypes())
        if (declared.name == type && declared.isPackage)
            return true;
    // A file of another type that another window or program writes through its lock.
    return FileWrapper::isLockHeld(path);
}

void DocumentController::openReadableDocument(const std::string& path, const std::string& type, bool display,
                                              OpenCompletion completion, std::string error)
{
    if (auto open = documentForURL(path)) { // opened while this open waited
        if (display)
            open->showWindows();
        if (completion)
            completion(open, true, {});
        return;
    }
    DocumentPtr doc = type.empty() ? nullptr : makeDocumentWithContentsOfURL(path, type, &error);
    if (!doc) {
        if (completion)
            completion(nullptr, false, error.empty() ? "The document could not be opened." : error);
        return;
    }
    if (std::find(m_documents.begin(), m_documents.end(), doc) == m_documents.end()) {
        addDocument(doc);
        doc->makeWindowControllers();
    }
    if (display)
        doc->showWindows();
    noteNewRecentDocumentURL(path);
    if (completion)
        completion(doc, false, {});
}

std::optional<std::vector<std::string>> DocumentController::URLsFromRunningOpenPanel()
{
    auto panel = OpenPanel::openPanel();
    std::vector<std::string> extensions;
    for (const auto& type : documentTypes())
        extensions.insert(extensions.end(), type.extensions.begin(), type.extensions.end());
    panel->setAllowedContentTypes(extensions);
    panel->setAllowsMultipleSelection(true);
    if (panel->runModal() != ModalResponse::OK)
        return std::nullopt;
    return panel->urls();
}

void DocumentController::openDocument(const base::ObjectPtr&)
{
    auto urls = URLsFromRunningOpenPanel();
    if (!urls)
        return;
    for (const auto& url : *urls)
        openDocumentWithContentsOfURL(url, true, [url](DocumentPtr doc, bool, const std::string& error) {
            if (!doc && !error.empty())
                presentOpenError(url, error);
        });
}

bool DocumentController::beginWaitingToOpen(const std::string&, std::function<void()>)
{
    return false;
}

void DocumentController::presentOpenError(const std::string& path, const std::string& error)
{
    VXLogError(path, ": ", error);
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto alert = std::make_shared<Alert>();
    alert->setMessageText("The file \"" + name + "\" could not be opened.");
    alert->setInformativeText(error);
    alert->addButtonWithTitle("OK");
    alert->runModal();
}

std::vector<std::string> DocumentController::recentDocumentURLs() const
{
    // Each entry as the file it names: two spellings of one file (an entry stored before
    // paths were resolved) are listed once.
    std::vector<std::string> out;
    for (const auto& v : base::UserDefaults::standard().arrayForKey(kRecentDocumentsKey)) {
        if (!v.isString() || v.asString().empty())
            continue;
        std::string path = base::FileManager::resolvedPath(v.asString());
        if (std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(std::move(path));
    }
    return out;
}

void DocumentController::noteNewRecentDocumentURL(const std::string& given)
{
    const std::string path = base::FileManager::resolvedPath(given);
    if (path.empty())
        return;
    auto list = recentDocumentURLs();
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > maximumRecentDocumentCount)
        list.resize(maximumRecentDocumentCount);
    base::Value::Array array;
    for (const auto& p : list)
        array.push_back(p);
    base::UserDefaults::standard().setObject(base::Value(std::move(array)), kRecentDocumentsKey);
}

void DocumentController::removeRecentDocumentURL(const std::string& given)
{
    const std::string path = base::FileManager::resolvedPath(given);
    auto list = recentDocumentURLs();
    if (std::erase(list, path) == 0)
        return;
    base::Value::Array array;
    for (const auto& p : list)
        array.push_back(p);
    base::UserDefaults::standard().setObject(base::Value(std::move(array)), kRecentDocumentsKey);
}

void DocumentController::clearRecentDocuments()
{
    base::UserDefaults::standard().removeObjectForKey(kRecentDocumentsKey);
}

bool DocumentController::hasEditedDocuments() const
{
    return std::any_of(m_documents.begin(), m_documents.end(), [](const auto& d) { return d->isDocumentEdited(); });
}

void DocumentController::closeAllDocumentsWithCompletion(std::function<void(bool)> completion)
{
    closeNext(m_documents, std::move(completion));
}

void DocumentController::closeNext(std::vector<DocumentPtr> remaining, std::function<void(bool)> completion)
{
    if (remaining.empty()) {
        if (completion)
            completion(true);
        return;
    }
    auto doc = remaining.front();
    remaining.erase(remaining.begin());
    auto keep = self<DocumentController>();
    doc->canCloseDocumentWithCompletion([keep, doc, remaining, completion](bool shouldClose) {
        if (!shouldClose) {
            if (completion)
                completion(false);
            return;
        }
        doc->close();
        keep->closeNext(remaining, completion);
    });
}

void DocumentController::reset()
{
    auto docs = m_documents;
    m_documents.clear();
    m_types.clear();
    m_typesLoaded = false;
    m_factory = nullptr;
}

} // namespace ui
