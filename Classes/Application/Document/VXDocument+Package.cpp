#include "Application/Document/VXDocument.h"
#include "Application/Document/VXDocumentPackage.h"

#include "Bundle.h"
#include "FileManager.h"
#include "NotificationCenter.h"
#include "Log.h"
#include "PropertyList.h"
#include "UserDefaults.h"
#include "VXHistoryManager.h"
#include "VXImageProtocol.h"

namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// The package records its own state as the saved one; the live history is marked saved
// only once the package is on disk (see saveToURL).
void markSavedInHistoryFolder(ui::FileWrapper& history, int level)
{
    auto index = history.fileWrapperNamed("History.plist");
    if (!index || !index->isRegularFile())
        return;
    auto plist = base::PropertyList::fromData(index->regularFileContents());
    if (!plist || !plist->isDictionary())
        return;
    plist->set("LastSavedLevel", level);
    auto data = base::PropertyList::toData(*plist, base::PropertyList::Format::XML);
    if (!data)
        return;
    history.removeFileWrapperNamed("History.plist");
    history.addRegularFileWithContents(*data, "History.plist");
}

} // namespace

// --- Writer

ui::FileWrapperPtr VXDocument::fileWrapperOfType(const std::string& type, std::string* error)
{
    m_needSaveFullHistoryToDocument = base::UserDefaults::standard().boolForKey(kSaveHistoryToDocumentKey);
    return fileWrapperOfType(type, m_needSaveFullHistoryToDocument, false, error);
}

ui::FileWrapperPtr VXDocument::fileWrapperOfType(const std::string& /*type*/, bool saveHistory,
                                                 bool removeCachedOrigImage, std::string* /*error*/)
{
    auto h = ownHistoryManager();
    h->saveCurrentSatateIfNeaded();
    base::Value historyDict = h->historyDictWithResourcesData(false, saveHistory);

    auto root = ui::FileWrapper::directoryWithFileWrappers();
    m_documentFileWrapper = root;
    auto contents = ui::FileWrapper::directoryWithFileWrappers();
    contents->setPreferredFilename(VXDocumentPackage::kContents);
    root->addFileWrapper(contents);

    std::string historyFolder;
    if (saveHistory) {
        historyFolder = h->historyPath();
    } else {
        h->makeOneStepHistoryFolderIfNeaded();
        historyFolder = h->oneStepHistoryPath();
    }
    if (!historyFolder.empty() && base::FileManager::isDirectory(historyFolder)) {
        std::string why;
        if (auto history = ui::FileWrapper::readFromPath(historyFolder, &why)) {
            history->setPreferredFilename(VXDocumentPackage::kHistory);
            if (removeCachedOrigImage) {
                const base::Value& cached = historyDict[VXDocumentPackage::kCachedTexturesDictKey];
                const std::string name = cached[originalImagePath()].asString();
                if (auto resources = history->fileWrapperNamed(VXDocumentPackage::kResources); resources && !name.empty())
                    resources->removeFileWrapperNamed(name);
            }
            if (saveHistory)
                markSavedInHistoryFolder(*history, h->currentLevelOfHistory());
            contents->addFileWrapper(history);
        } else {
            VXLogWarning("the history folder could not be read: ", why);
        }
    }

    base::Value info = VXDocumentPackage::templateInfoDictionary();
    const base::Value& appInfo = base::Bundle::main().infoDictionary();
    if (appInfo["CFBundleShortVersionString"].isString())
        info.set("CFBundleShortVersionString", appInfo["CFBundleShortVersionString"]);
    if (appInfo["CFBundleVersion"].isString())
        info.set("CFBundleVersion", appInfo["CFBundleVersion"]);
    if (historyDict.isDictionary() && saveHistory)
        historyDict.set("LastSavedLevel", h->currentLevelOfHistory());
    info.set(VXDocumentPackage::kHistoryDictKey, historyDict.isDictionary() ? historyDict : base::Value::Dictionary());
    info.set(VXDocumentPackage::kOriginalImagePathKey, originalImagePath());
    info.set(VXDocumentPackage::kSaveHistoryToDocumentKey, saveHistory);
    if (m_quickLookThumbnail)
        info.set(VXDocumentPackage::kQuickLookThumbnailSizeKey,
                 VXDocumentPackage::sizeString(m_quickLookThumbnail->size().width, m_quickLookThumbnail->size().height));
    std::string why;
    if (auto xml = base::PropertyList::toData(info, base::PropertyList::Format::XML, &why))
        contents->addRegularFileWithContents(*xml, VXDocumentPackage::kInfoPlist);
    else
        VXLogError("the package's Info.plist could not be made: ", why);

    contents->addRegularFileWithContents(VXDocumentPackage::pkgInfoData(), VXDocumentPackage::kPkgInfo);

    if (auto thumbnail = VXDocumentPackage::thumbnailData(*this); !thumbnail.empty())
        contents->addRegularFileWithContents(std::move(thumbnail), VXDocumentPackage::kThumbnail);

    // The history is marked saved by the save itself, once the package is on disk: a write
    // that fails must leave the document edited.
    return root;
}

// --- Readers

bool VXDocument::readFromURL(const std::string& path, const std::string& type, std::string* error)
{
    if (type != kPackageDocumentType)
        return ui::Document::readFromURL(path, type, error);
    // Read under the package's write lock: no save swaps it mid-read, and what an
    // interrupted save left beside it is put right (or removed) first.
    auto lock = ui::FileWrapper::prepareForReading(path);
    auto wrapper = VXDocumentPackage::readPackage(path, error);
    if (wrapper)
        noteFileVersion(path); // a later save asks before writing over another's
    lock.reset();
    return wrapper && readFromFileWrapper(wrapper, type, error);
}

bool VXDocument::readFromFileWrapper(const ui::FileWrapperPtr& wrapper, const std::string& type, std::string* error)
{
    return readFromFileWrapper(wrapper, type, std::nullopt, error);
}

bool VXDocument::readFromFileWrapper(const ui::FileWrapperPtr& wrapper, const std::string& type,
                                     const std::optional<std::string>& replacement, std::string* error)
{
    if (type != kPackageDocumentType || !wrapper) {
        setError(error, "This document is not a Solvane document.");
        return false;
    }
    if (wrapper->isRegularFile())
        return readFromData(wrapper->regularFileContents(), type, replacement, error);

    auto contents = wrapper->fileWrapperNamed(VXDocumentPackage::kContents);
    auto infoFile = contents && contents->isDirectory() ? contents->fileWrapperNamed(VXDocumentPackage::kInfoPlist)
                                                        : nullptr;
    if (!infoFile || !infoFile->isRegularFile() || infoFile->regularFileContents().empty()) {
        setError(error, "The document has no description (Contents/Info.plist).");
        return false;
    }
    std::string why;
    auto info = base::PropertyList::fromData(infoFile->regularFileContents(), &why);
    if (!info || !info->isDictionary()) {
        setError(error, "The document's description cannot be read. " + why);
        return false;
    }
    const base::Value& originalPath = (*info)[VXDocumentPackage::kOriginalImagePathKey];
    if (!originalPath.isString() || originalPath.asString().empty()) {
        setError(error, "The document does not say where its original image is.");
        if ((*info)[VXDocumentPackage::kSaveHistoryToDocumentKey].isBool())
            m_needSaveFullHistoryToDocument = (*info)[VXDocumentPackage::kSaveHistoryToDocumentKey].asBool();
        return false;
    }
    const base::Value& historyDict = (*info)[VXDocumentPackage::kHistoryDictKey];
    if (!VXDocumentPackage::hasSafeResourceNames(historyDict, &why)) {
        setError(error, "The document's history is damaged: " + why + ".");
        return false;
    }
    auto manager = VXHistoryManager::initHistoryInfoDict(historyDict);
    if (!manager) {
        setError(error, "The document's history cannot be read.");
        return false;
    }
    m_historyManager = manager;
    base::NotificationCenter::defaultCenter().post(VXMainModelDidChangeHistoryManagerNotification, self<VXDocument>());

    bool ok = true;
    auto history = contents->fileWrapperNamed(VXDocumentPackage::kHistory);
    if (history && history->isDirectory()) {
        const std::string target = manager->historyPath();
        std::string parent = target.substr(0, target.find_last_of('/'));
        base::FileManager::createDirectory(parent, true);
        ok = history->writeToPath(target, &why);
        if (!ok)
            setError(error, "The document's history could not be restored: " + why);
        if (ok && replacement) {
            // A copy the state keeps of the picture it was made on, under that picture's path
            // or the host's, is the host's current picture from now on.
            writeReplacementImage(historyDict, originalPath.asString(), *replacement);
            if (*replacement != originalPath.asString())
                writeReplacementImage(historyDict, *replacement, *replacement);
        }
    }

    // A host's stored edit applies to the picture the host hands over now: the picture the
    // state was made on (a hand-over file of an earlier run, gone since) is not looked for.
    setURL(replacement ? *replacement : originalPath.asString(), type);
    if ((*info)[VXDocumentPackage::kSaveHistoryToDocumentKey].isBool())
        m_needSaveFullHistoryToDocument = (*info)[VXDocumentPackage::kSaveHistoryToDocumentKey].asBool();
    return ok;
}

bool VXDocument::writeReplacementImage(const base::Value& historyDict, const std::string& originalPath,
                                      const std::string& imagePath)
{
    // The host's current image takes the place of the cached original, under its cached name.
    const base::Value& cached = historyDict[VXDocumentPackage::kCachedTexturesDictKey];
    if (!cached.isDictionary() || !cached.contains(originalPath))
        return false;
    const std::string name = cached[originalPath].asString();
    if (!VXDocumentPackage::isSafeResourceName(name) || !m_historyManager)
        return false;
    const std::string folder = m_historyManager->historyPath() + "/" + VXDocumentPackage::kResources;
    const std::string target = folder + "/" + name;
    std::string why;
    auto bytes = base::FileManager::readFile(imagePath, &why);
    bool ok = bytes && base::FileManager::createDirectory(folder, true, &why)
        && base::FileManager::writeAtomically(target, *bytes, &why);
    if (!ok)
        VXLogError("![[NSFileManager defaultManager] copyItemAtURL:", imagePath, " toURL:", target, " error:", why, "]");
    return ok;
}

bool VXDocument::readFromData(const ui::FileWrapper::Bytes& data, const std::string& type, std::string* error)
{
    return readFromData(data, type, std::nullopt, error);
}

bool VXDocument::readFromData(const ui::FileWrapper::Bytes& data, const std::string& type,
                              const std::optional<std::string>& replacement, std::string* error)
{
    if (type != kPackageDocumentType) {
        setError(error, "This document is not a Solvane document.");
        return false;
    }
    std::string why;
    auto plist = base::PropertyList::fromData(data, &why);
    if (!plist || !plist->isDictionary()) {
        setError(error, "The document cannot be read. " + why);
        return false;
    }
    // The original image's path is required, as in the package form.
    const base::Value& originalPath = (*plist)[VXDocumentPackage::kOriginalImagePathKey];
    if (!originalPath.isString() || originalPath.asString().empty()) {
        setError(error, "The document does not say where its original image is.");
        return false;
    }
    const base::Value& historyDict = (*plist)[VXDocumentPackage::kHistoryDictKey];
    if (!VXDocumentPackage::hasSafeResourceNames(historyDict, &why)) {
        setError(error, "The document's history is damaged: " + why + ".");
        return false;
    }
    auto manager = VXHistoryManager::initHistoryInfoDict(historyDict);
    if (!manager) {
        setError(error, "The document's history cannot be read.");
        return false;
    }
    m_historyManager = manager;
    base::NotificationCenter::defaultCenter().post(VXMainModelDidChangeHistoryManagerNotification, self<VXDocument>());
    // As in the package form: a host's stored edit applies to the picture handed over now.
    setURL(replacement ? *replacement : originalPath.asString(), type);
    return true;
}

std::string VXDocument::reasonStoredStateCannotBeRead(const ui::FileWrapper::Bytes& state)
{
    std::string why;
    auto wrapper = ui::FileWrapper::fromSerializedRepresentation(state, &why);
    if (!wrapper)
        return "it is not a stored edit (" + why + ")";
    // The description, as the package or its flat form holds it.
    ui::FileWrapper::Bytes description;
    bool hasSteps = false;
    if (wrapper->isRegularFile()) {
        description = wrapper->regularFileContents();
    } else {
        auto contents = wrapper->fileWrapperNamed(VXDocumentPackage::kContents);
        auto info = contents && contents->isDirectory() ? contents->fileWrapperNamed(VXDocumentPackage::kInfoPlist)
                                                        : nullptr;
        if (!info || !info->isRegularFile())
            return "it has no description";
        description = info->regularFileContents();
        auto history = contents->fileWrapperNamed(VXDocumentPackage::kHistory);
        hasSteps = history && history->isDirectory();
    }
    auto info = base::PropertyList::fromData(description, &why);
    if (!info || !info->isDictionary())
        return "its description cannot be read (" + why + ")";
    const base::Value& originalPath = (*info)[VXDocumentPackage::kOriginalImagePathKey];
    if (!originalPath.isString() || originalPath.asString().empty())
        return "it does not say which picture it was made on";
    const base::Value& historyDict = (*info)[VXDocumentPackage::kHistoryDictKey];
    if (!historyDict.isDictionary())
        return "it holds no edit";
    if (!VXDocumentPackage::hasSafeResourceNames(historyDict, &why))
        return "its history is damaged: " + why;
    // The steps of the edit travel in the package's history folder; the flat form has none.
    if (historyDict["LevelsCount"].asInt(0) > 0 && !hasSteps)
        return "the steps of its edit are not in it";
    return {};
}
