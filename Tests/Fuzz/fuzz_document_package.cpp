// Reads arbitrary bytes as a document package in its one-blob form (a file wrapper as a
// binary property list, as a host stores a document), and goes through what opening does
// with it: the description, the history dictionary, and the history folder restored to disk
// and read back step by step.
#include "Application/Document/VXDocumentPackage.h"
#include "Document/FileWrapper.h"
#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "VXHistoryManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Kept for the whole run (never destroyed, so that the exit handler can still use it).
const std::string& historyRoot()
{
    static const std::string* root = [] {
        // A memory-backed folder when there is one: the history is written for every input.
        const std::string parent = base::FileManager::isDirectory("/dev/shm") ? "/dev/shm" : base::FileManager::temporaryDirectory();
        auto* path = new std::string(parent + "/solvane-fuzz-package-" + std::to_string(::getpid()));
        base::FileManager::createDirectory(*path, true);
        VXHistoryManager::setHistoryRootDirectory(*path);
        base::Log::setSink([](base::LogLevel, const std::string&) {});
        std::atexit([] { base::FileManager::removeItem(historyRoot()); });
        return path;
    }();
    return *root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)historyRoot();
    auto package = ui::FileWrapper::fromSerializedRepresentation(ui::FileWrapper::Bytes(data, data + size));
    if (!package || !package->isDirectory()) return 0;
    auto contents = package->fileWrapperNamed(VXDocumentPackage::kContents);
    auto infoFile = contents && contents->isDirectory() ? contents->fileWrapperNamed(VXDocumentPackage::kInfoPlist) : nullptr;
    if (!infoFile || !infoFile->isRegularFile()) return 0;
    auto info = base::PropertyList::fromData(infoFile->regularFileContents());
    if (!info || !info->isDictionary() || !(*info)[VXDocumentPackage::kOriginalImagePathKey].isString()) return 0;
    const base::Value& historyDict = (*info)[VXDocumentPackage::kHistoryDictKey];
    if (!VXDocumentPackage::hasSafeResourceNames(historyDict)) return 0;
    auto manager = VXHistoryManager::initHistoryInfoDict(historyDict);
    if (!manager) return 0;
    auto history = contents->fileWrapperNamed(VXDocumentPackage::kHistory);
    if (history && history->isDirectory() && history->writeToPath(manager->historyPath())) {
        // Without a processor the whole folder is read: every step, mask and layer picture.
        if (manager->restoreHistory()) (void)manager->historyDictWithResourcesData(false, true);
    }
    base::FileManager::removeItem(manager->historyPath());
    return 0;
}
