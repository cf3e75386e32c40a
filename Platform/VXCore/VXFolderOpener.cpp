#include "VXFolderOpener.h"

#include "FileViewer.h"
#include "Log.h"

#include <filesystem>
#include <mutex>

namespace {

std::mutex& openerLock()
{
    static std::mutex lock;
    return lock;
}

std::function<bool(const std::string&)>& testOpener()
{
    static std::function<bool(const std::string&)> opener;
    return opener;
}

bool startFileManager(const std::string& folder)
{
    base::FileViewer::showFolders({ folder });
    return true;
}

} // namespace

bool VXFolderOpener::showFolder(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec)) {
        VXLogError("cannot show ", path, ": not a folder");
        return false;
    }
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard guard(openerLock());
        opener = testOpener();
    }
    return opener ? opener(path) : startFileManager(path);
}

bool VXFolderOpener::revealFile(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        VXLogError("cannot reveal ", path, ": no such file");
        return false;
    }
    std::function<bool(const std::string&)> opener;
    {
        std::lock_guard guard(openerLock());
        opener = testOpener();
    }
    if (opener)
        return opener(path);
    base::FileViewer::selectItems({ path });
    return true;
}

void VXFolderOpener::setOpenerForTesting(std::function<bool(const std::string&)> opener)
{
    std::lock_guard guard(openerLock());
    testOpener() = std::move(opener);
}
