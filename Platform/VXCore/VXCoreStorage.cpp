#include "VXCoreStorage.h"

#include "FileManager.h"

#include <mutex>

namespace {

std::mutex& storageMutex()
{
    static std::mutex m;
    return m;
}

std::string& containerOverride()
{
    static std::string path;
    return path;
}

} // namespace

std::string VXCoreStorage::containerDirectory()
{
    std::lock_guard lock(storageMutex());
    if (!containerOverride().empty())
        return containerOverride();
    return base::FileManager::applicationSupportDirectory() + "/Solvane";
}

void VXCoreStorage::setContainerDirectory(const std::string& path)
{
    std::lock_guard lock(storageMutex());
    containerOverride() = path;
}

std::string VXCoreStorage::presetsDirectory() { return containerDirectory() + "/Presets"; }
std::string VXCoreStorage::customPresetsDirectory() { return presetsDirectory() + "/Custom"; }
std::string VXCoreStorage::presetPacksDirectory() { return presetsDirectory() + "/Packs"; }
std::string VXCoreStorage::workspacesDirectory() { return containerDirectory() + "/Workspaces"; }

bool VXCoreStorage::isAcceptableName(const std::string& name, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (name.empty())
        return fail("the name is empty");
    if (name.size() > 200)
        return fail("the name is too long");
    if (name[0] == '.')
        return fail("the name may not start with '.'");
    for (unsigned char c : name) {
        if (c == '/' || c == '\\')
            return fail("the name may not contain '/' or '\\'");
        if (c < 0x20 || c == 0x7f)
            return fail("the name may not contain control characters");
    }
    if (!base::FileManager::isSafeFileName(name))
        return fail("the name cannot be a file name");
    return true;
}
