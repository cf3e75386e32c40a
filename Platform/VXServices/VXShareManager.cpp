#include "VXShareManager.h"

#include "NotificationCenter.h"

#include <algorithm>
#include <mutex>

const std::string kVXShareManagerDidRefreshMenusNotification = "kVXShareManagerDidRefreshMenusNotification";

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<VXShareManager::Sharing> sharings;
};

Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

std::string VXShareManager::imageNameForExportToID(int exportToID)
{
    static const char* const names[] = { "halcyon2017", "vividor", "prismatica", "clarion", "quietus", "chromis", "mendix" };
    if (exportToID < VXExportToHalcyon2017 || exportToID > VXExportToMendix)
        return {};
    return std::string("export_to_") + names[exportToID - VXExportToHalcyon2017];
}

gfx::Image VXShareManager::imageForExportToID(int exportToID, double backingScale)
{
    std::string name = imageNameForExportToID(exportToID);
    if (name.empty())
        return {};
    return gfx::Image::named(name, gfx::Size { 16, 16 }, backingScale);
}

void VXShareManager::addSharingWithIdentifier(const std::string& identifier, const std::string& title,
                                              const std::string& menuImageName, const std::string& shareViewImageName,
                                              CompletionHandler completionHandler)
{
    std::lock_guard lock(registry().mutex);
    auto& list = registry().sharings;
    Sharing sharing { identifier, title, menuImageName, shareViewImageName, std::move(completionHandler) };
    auto it = std::find_if(list.begin(), list.end(), [&](const Sharing& s) { return s.identifier == identifier; });
    if (it != list.end())
        *it = std::move(sharing);
    else
        list.push_back(std::move(sharing));
}

std::vector<VXShareManager::Sharing> VXShareManager::sharings()
{
    std::lock_guard lock(registry().mutex);
    return registry().sharings;
}

bool VXShareManager::shareItems(const std::string& identifier, const std::vector<std::string>& items)
{
    CompletionHandler handler;
    {
        std::lock_guard lock(registry().mutex);
        for (const Sharing& s : registry().sharings)
            if (s.identifier == identifier)
                handler = s.handler;
    }
    if (!handler)
        return false;
    handler(items);
    return true;
}

std::string VXShareManager::titleForSharingObject(const std::string& identifier)
{
    std::lock_guard lock(registry().mutex);
    for (const Sharing& s : registry().sharings)
        if (s.identifier == identifier)
            return s.title;
    return {};
}

void VXShareManager::refreshMenus()
{
    base::NotificationCenter::defaultCenter().postNotificationName(kVXShareManagerDidRefreshMenusNotification);
}

void VXShareManager::removeAllSharingsForTesting()
{
    std::lock_guard lock(registry().mutex);
    registry().sharings.clear();
}
