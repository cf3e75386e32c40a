#include "VXFolderOpener.h"

#include "Log.h"
#include "Task.h"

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
    // The desktop's opener shows a folder in the user's file manager.
    auto task = std::make_shared<base::Task>();
    task->setArguments({ "xdg-open", folder });
    task->setStandardInput(base::Task::Stream::Null);
    task->setStandardOutput(base::Task::Stream::Null);
    task->setStandardError(base::Task::Stream::Null);
    std::string error;
    if (!task->launch(&error)) {
        VXLogError("cannot show ", folder, ": ", error);
        return false;
    }
    task->detach();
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

void VXFolderOpener::setOpenerForTesting(std::function<bool(const std::string&)> opener)
{
    std::lock_guard guard(openerLock());
    testOpener() = std::move(opener);
}
