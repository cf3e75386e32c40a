#include "VXHistoryManager.h"

#include "VXCoreSupport.h"

VXHistoryManager::VXHistoryManager() = default;

std::shared_ptr<VXHistoryManager> VXHistoryManager::initHistoryInfoDict(const base::Value&)
{
    vxcore::unavailable("VXHistoryManager initHistoryInfoDict");
    return nullptr;
}

void VXHistoryManager::clearHistory()
{
    vxcore::unavailable("VXHistoryManager clearHistory");
}

bool VXHistoryManager::registerHistoryWithActionName(const std::string& actionName)
{
    return registerHistoryWithActionName(actionName, {});
}

bool VXHistoryManager::registerHistoryWithActionName(const std::string& actionName, const base::Value&)
{
    m_pendingActionName = actionName;
    return vxcore::unavailable("History recording");
}

bool VXHistoryManager::startTemporaryHistoryMode() { return vxcore::unavailable("Temporary history"); }
bool VXHistoryManager::applyTemporaryHistory() { return vxcore::unavailable("Temporary history"); }
bool VXHistoryManager::cancelTemporaryHistory() { return vxcore::unavailable("Temporary history"); }
bool VXHistoryManager::canUndo() const { return false; }
bool VXHistoryManager::canRedo() const { return false; }
bool VXHistoryManager::undo() { return vxcore::unavailable("Undo"); }
bool VXHistoryManager::redo() { return vxcore::unavailable("Redo"); }
int VXHistoryManager::currentLevelOfHistory() const { return 0; }
bool VXHistoryManager::setCurrentLevelOfHistory(int) { return vxcore::unavailable("History levels"); }
int VXHistoryManager::levelsOfHistory() const { return 0; }
int VXHistoryManager::lastSavedLevel() const { return 0; }
bool VXHistoryManager::restoreHistory() { return vxcore::unavailable("History restore"); }
bool VXHistoryManager::saveCurrentSatateIfNeaded() { return vxcore::unavailable("History saving"); }

base::Value VXHistoryManager::historyDictWithResourcesData(bool, bool) const
{
    vxcore::unavailable("History dictionaries");
    return {};
}

std::string VXHistoryManager::resourcesPath() const
{
    vxcore::unavailable("History resources");
    return {};
}

std::string VXHistoryManager::cachedPathForTextureWithPath(const std::string&) const
{
    return {};
}

std::string VXHistoryManager::updateCacheTextureWithPath(const std::string&)
{
    vxcore::unavailable("History texture cache");
    return {};
}

void VXHistoryManager::historySizeInBytesAllSteps(bool, std::function<void(double)> completionHandler) const
{
    vxcore::unavailable("History size");
    if (completionHandler)
        vxcore::runOnMain([completionHandler] { completionHandler(0); });
}

void VXHistoryManager::processorStateDidChange(VXImageProcessorProtocol&, const std::string&)
{
    // Steps are recorded once history storage exists; until then a change records nothing.
    m_pendingActionName.clear();
}
