#include "VXHistoryManager.h"

#include "Clock.h"
#include "FileManager.h"
#include "Log.h"
#include "Pipeline/VXMaskBuffer.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "UUID.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXKavoProcessor.h"
#include "VXLayerMask.h"
#include "VXLayerPixels.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kHistoryFileName = "History.plist";
// Beside a manager's folder "<id>": its one-step form and the lock its manager holds.
const char* const kOneStepSuffix = "-onestep";
const char* const kFolderLockSuffix = ".lock";

// The name a step gets when nobody named it: what the user did, in words, never the
// identifier of the change that made it.
std::string stepNameForChange(const std::string& changeType)
{
    static const std::pair<const std::string*, const char*> names[] = {
        { &kVXImageProcessorLayersListDidChange, "Layers" },
        { &kVXImageProcessorLayersArrangementDidChange, "Layer Order" },
        { &kVXImageProcessorBottomLayersDidChange, "Layers" },
        { &kVXImageProcessorCropDescriptionDidChange, "Crop" },
        { &kVXImageProcessorImageOrientationDidChange, "Rotate" },
        { &kVXImageProcessorMaskVisibilityDidChange, "Mask" },
        { &kVXImageProcessorEditedLayerDidChange, "Layer" },
    };
    for (const auto& [type, name] : names)
        if (changeType == *type)
            return name;
    if (changeType == "VXCloneAndStampHistoryUpdated")
        return "Clone and Stamp";
    const bool identifier = changeType.rfind("kVX", 0) == 0 || changeType.rfind("VX", 0) == 0
        || changeType.find("DidChange") != std::string::npos || changeType.find("Notification") != std::string::npos;
    return identifier || changeType.empty() ? "Edit" : changeType;
}

const char* const kStepsFolder = "steps";
const char* const kMasksFolder = "masks";
// A mask file written against another is written whole once this many files would have to
// be read before it; longer chains are refused when read.
constexpr int kMaskChainToWrite = 16;
constexpr int kMaximumMaskChain = 64;
const char* const kResourcesFolder = "resources";

std::mutex& rootMutex()
{
    static std::mutex m;
    return m;
}

std::string& rootOverride()
{
    static std::string path;
    return path;
}

double now()
{
    return base::Clock::shared()->now();
}

// Visits every mask state inside a processor state (layers and their filters).
void forEachMask(base::Value& layerList, const std::function<bool(base::Value& mask)>& visit, bool& ok)
{
    for (auto& layer : layerList.mutableArray()) {
        if (!ok)
            return;
        if (layer.contains("Mask")) {
            base::Value mask = layer["Mask"];
            ok = visit(mask) && ok;
            layer.set("Mask", std::move(mask));
        }
        if (layer.contains("AdjustmentLayers")) {
            base::Value filters = layer["AdjustmentLayers"];
            forEachMask(filters, visit, ok);
            layer.set("AdjustmentLayers", std::move(filters));
        }
    }
}

// Keys under which layer pixels stored by the history are listed among its resources.
const std::string kLayerPixelsKeyPrefix = "layer-pixels:";

uint64_t folderSize(const std::string& folder)
{
    uint64_t total = 0;
    for (const auto& rel : base::FileManager::contentsOfDirectory(folder, true, true))
        if (auto size = base::FileManager::fileSize(folder + "/" + rel))
            total += *size;
    return total;
}

} // namespace

VXHistoryManager::VXHistoryManager()
    : m_identifier(base::makeUUIDString())
{
}

VXHistoryManager::~VXHistoryManager()
{
    if (m_folderLock < 0)
        return;
    // Removed while still held: a clearing that opened it meanwhile finds it held and
    // leaves the folders to the next one.
    ::unlink(m_folderLockPath.c_str());
    ::close(m_folderLock);
}

void VXHistoryManager::holdFolders() const
{
    std::lock_guard guard(m_folderLockMutex);
    if (m_folderLock >= 0)
        return;
    const std::string root = historyRootDirectory();
    std::string error;
    if (!base::FileManager::createDirectory(root, true, &error)) {
        VXLogWarning("History: the folder for histories cannot be made: ", error);
        return;
    }
    const std::string path = root + "/" + m_identifier + kFolderLockSuffix;
    // A clearing in another process may hold the file for a moment, and remove it: the lock
    // counts once it is held on the file that still has the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            VXLogWarning("History: ", path, " cannot be made: ", std::strerror(errno));
            return;
        }
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat held {}, named {};
        if (locked == 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            m_folderLock = fd;
            m_folderLockPath = path;
            return;
        }
        ::close(fd);
    }
    VXLogWarning("History: ", path, " cannot be held");
}

std::string VXHistoryManager::historyRootDirectory()
{
    std::lock_guard lock(rootMutex());
    if (!rootOverride().empty())
        return rootOverride();
    return base::FileManager::cachesDirectory() + "/Solvane/History";
}

void VXHistoryManager::setHistoryRootDirectory(const std::string& path)
{
    std::lock_guard lock(rootMutex());
    rootOverride() = path;
}

std::shared_ptr<VXHistoryManager> VXHistoryManager::initHistoryInfoDict(const base::Value& historyDict)
{
    if (!historyDict.isDictionary()) {
        VXLogError("initHistoryInfoDict: the history dictionary is not a dictionary");
        return nullptr;
    }
    auto manager = std::make_shared<VXHistoryManager>();
    manager->m_firstStepName = historyDict["FirstStepName"].asString();
    manager->m_expectedLevels = static_cast<int>(std::clamp<int64_t>(historyDict["LevelsCount"].asInt(0), 0, 1 << 20));
    for (const auto& [path, name] : historyDict["cachedTexturesDict"].asDictionary()) {
        // A stored name becomes a path inside the resources folder: only plain names count.
        if (name.isString() && base::FileManager::isSafeFileName(name.asString()))
            manager->m_cachedTextures[path] = name.asString();
        else
            VXLogWarning("initHistoryInfoDict: ignoring the cached texture entry for ", path);
    }
    return manager;
}

void VXHistoryManager::clearStoredHistory()
{
    const std::string root = historyRootDirectory();
    // The entries by the manager they belong to: "<id>", "<id>-onestep" and "<id>.lock".
    std::map<std::string, std::vector<std::string>> owners;
    for (const auto& name : base::FileManager::contentsOfDirectory(root, true)) {
        std::string owner = name;
        for (const std::string& suffix : { std::string(kOneStepSuffix), std::string(kFolderLockSuffix) })
            if (owner.size() > suffix.size() && owner.compare(owner.size() - suffix.size(), suffix.size(), suffix) == 0) {
                owner.resize(owner.size() - suffix.size());
                break;
            }
        owners[owner].push_back(name);
    }
    for (const auto& [owner, names] : owners) {
        const std::string lockPath = root + "/" + owner + kFolderLockSuffix;
        // Held while its folders are removed, so that their manager, should it start just
        // now, waits and then makes its lock afresh.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // in use by a running instance (this one or another)
            continue;
        }
        for (const auto& name : names)
            if (root + "/" + name != lockPath)
                base::FileManager::removeItem(root + "/" + name);
        if (fd >= 0) {
            ::unlink(lockPath.c_str());
            ::close(fd);
        } else if (base::FileManager::fileExists(lockPath)) {
            base::FileManager::removeItem(lockPath); // not a lock file of ours (a link, a folder)
        }
    }
}

std::string VXHistoryManager::historyPath() const
{
    holdFolders();
    return historyRootDirectory() + "/" + m_identifier;
}

std::string VXHistoryManager::oneStepHistoryPath() const
{
    holdFolders();
    return historyRootDirectory() + "/" + m_identifier + kOneStepSuffix;
}

std::string VXHistoryManager::resourcesPath() const
{
    return historyPath() + "/" + kResourcesFolder;
}

// --- Recording

void VXHistoryManager::attachProcessor(const std::shared_ptr<VXKavoProcessor>& processor)
{
    if (m_processor.lock() == processor)
        return;
    m_queuedLevel = -1;
    m_processor = processor;
    resetToCurrentState();
}

void VXHistoryManager::setFirstHistoryStepName(const std::string& name)
{
    m_firstStepName = name;
    if (!m_steps.empty())
        m_steps.front().name = name.empty() ? "Open" : name;
}

bool VXHistoryManager::registerHistoryWithActionName(const std::string& actionName)
{
    return registerHistoryWithActionName(actionName, {});
}

bool VXHistoryManager::registerHistoryWithActionName(const std::string& actionName, const base::Value& additionalInfo)
{
    // The step it names follows the undo and redo pressed before it.
    applyQueuedSteps();
    m_pendingActionName = actionName;
    m_pendingInfo = additionalInfo;
    m_lastKey.clear();
    return true;
}

bool VXHistoryManager::registerHistoryContinuingRun(const std::string& actionName, const base::Value& additionalInfo)
{
    applyQueuedSteps();
    if (m_disableRegistration || !runGoesOn(now()) || m_steps[static_cast<size_t>(m_current)].name != actionName)
        return registerHistoryWithActionName(actionName, additionalInfo);
    m_steps[static_cast<size_t>(m_current)].additionalInfo = additionalInfo;
    return true;
}

bool VXHistoryManager::runGoesOn(double t) const
{
    return !m_lastKey.empty() && m_pendingActionName.empty() && m_current == levelsOfHistory() - 1
        && m_current > (m_temporary ? m_temporaryStart : 0) && t - m_lastChangeTime <= kCoalescingInterval;
}

void VXHistoryManager::endCoalescing()
{
    m_lastKey.clear();
}

void VXHistoryManager::processorStateDidChange(VXImageProcessorProtocol& processor, const std::string& changeType,
                                               const std::string& coalescingKey, const std::string& actionName)
{
    auto attached = m_processor.lock();
    if (m_restoring || attached.get() != &processor)
        return;
    // Choosing a layer is not an edit; the next step keeps the choice.
    if (changeType == kVXImageProcessorActiveLayerDidChange)
        return;
    if (m_steps.empty()) {
        resetToCurrentState();
        return;
    }
    if (m_queuedLevel >= 0) {
        // Undo and redo were pressed before this change but their state was not restored
        // yet: the change was made on the level shown, and stays there.
        VXLogWarning("History: a change came before the queued undo and redo were restored; they are dropped");
        m_queuedLevel = -1;
    }
    if (m_disableRegistration) {
        m_dirty = true;
        m_lastKey.clear();
        return;
    }
    const double t = now();
    const bool coalesce = coalescingKey == m_lastKey && runGoesOn(t);
    m_lastChangeTime = t;
    if (coalesce) {
        Step& step = m_steps[static_cast<size_t>(m_current)];
        step.state = attached->stateDictionary();
        step.file.clear();
        return;
    }
    recordStep(actionName.empty() ? stepNameForChange(changeType) : actionName);
    m_lastKey = coalescingKey;
}

void VXHistoryManager::recordStep(const std::string& fallbackName)
{
    auto processor = m_processor.lock();
    if (!processor)
        return;
    truncateAfterCurrent();
    Step step;
    step.name = m_pendingActionName.empty() ? fallbackName : m_pendingActionName;
    step.additionalInfo = m_pendingInfo;
    step.state = processor->stateDictionary();
    m_steps.push_back(std::move(step));
    m_current = levelsOfHistory() - 1;
    m_pendingActionName.clear();
    m_pendingInfo = {};
    m_dirty = false;
    m_lastKey.clear();
    announceLevel();
}

void VXHistoryManager::truncateAfterCurrent()
{
    if (m_current + 1 >= levelsOfHistory())
        return;
    m_steps.erase(m_steps.begin() + (m_current + 1), m_steps.end());
    if (m_lastSaved > m_current) {
        // The saved state is gone from the history: no level matches it any more.
        m_lastSaved = -1;
        announceSaved();
    }
}

void VXHistoryManager::resetToCurrentState()
{
    m_queuedLevel = -1;
    m_steps.clear();
    m_current = -1;
    m_dirty = false;
    m_lastKey.clear();
    m_temporary = false;
    auto processor = m_processor.lock();
    if (!processor)
        return;
    Step step;
    step.name = m_firstStepName.empty() ? "Open" : m_firstStepName;
    step.state = processor->stateDictionary();
    m_steps.push_back(std::move(step));
    m_current = 0;
    m_lastSaved = 0;
    announceLevel();
    announceSaved();
}

void VXHistoryManager::announceLevel()
{
    vxcore::postNotification(VXHistoryCurrentLevelDidChangeNotification, self());
}

void VXHistoryManager::announceSaved()
{
    vxcore::postNotification(VXHistoryLastSavedLevelDidChangeNotification, self());
}

// --- Undo and redo

bool VXHistoryManager::canUndo() const
{
    return currentLevelOfHistory() > (m_temporary ? m_temporaryStart : 0);
}

std::string VXHistoryManager::undoActionName() const
{
    return canUndo() ? actionNameOfLevel(currentLevelOfHistory()) : std::string();
}

std::string VXHistoryManager::redoActionName() const
{
    return canRedo() ? actionNameOfLevel(currentLevelOfHistory() + 1) : std::string();
}

bool VXHistoryManager::canRedo() const
{
    return currentLevelOfHistory() + 1 < levelsOfHistory();
}

void VXHistoryManager::announceRestored()
{
    // The processor is the object; the state names the restored level and what the presets
    // strip needs of the active layer.
    auto processor = m_processor.lock();
    base::Value state = base::Value::Dictionary();
    state.set("level", int64_t(m_current));
    if (auto layer = processor ? processor->activeLayer() : nullptr) {
        state.set("presetUUID", layer->presetUUID());
        state.set("amount", layer->amount());
    }
    base::Value info = base::Value::Dictionary();
    info.set(kVXHistoryStateKey, std::move(state));
    vxcore::postNotification(VXHistoryStateDidRestoreNotification, processor, info);
}

bool VXHistoryManager::goToLevel(int level)
{
    auto processor = m_processor.lock();
    if (!processor || level < 0 || level >= levelsOfHistory())
        return false;
    // An undo keeps active the layer that the undone step was made on.
    std::string keepActive;
    if (level < m_current) {
        const base::Value& undone = m_steps[static_cast<size_t>(m_current)].state;
        const int64_t index = undone["ActiveLayerIndex"].asInt(-1);
        if (index >= 0 && static_cast<size_t>(index) < undone["Layers"].count())
            keepActive = undone["Layers"].at(static_cast<size_t>(index))["UUID"].asString();
    }
    m_restoring = true;
    std::string error;
    const bool ok = processor->restoreState(m_steps[static_cast<size_t>(level)].state, &error, keepActive);
    m_restoring = false;
    if (!ok) {
        VXLogError("History: level ", level, " cannot be restored: ", error);
        return false;
    }
    m_current = level;
    m_dirty = false;
    m_lastKey.clear();
    announceLevel();
    announceRestored();
    return true;
}

bool VXHistoryManager::undo()
{
    applyQueuedSteps();
    return canUndo() && goToLevel(m_current - 1);
}

bool VXHistoryManager::redo()
{
    applyQueuedSteps();
    return canRedo() && goToLevel(m_current + 1);
}

bool VXHistoryManager::queueUndo()
{
    const int from = m_queuedLevel >= 0 ? m_queuedLevel : m_current;
    if (from <= (m_temporary ? m_temporaryStart : 0))
        return false;
    queueLevel(from - 1);
    return true;
}

bool VXHistoryManager::queueRedo()
{
    const int from = m_queuedLevel >= 0 ? m_queuedLevel : m_current;
    if (from < 0 || from + 1 >= levelsOfHistory())
        return false;
    queueLevel(from + 1);
    return true;
}

void VXHistoryManager::queueLevel(int level)
{
    m_queuedLevel = level;
    if (m_queuedStepsPosted)
        return;
    std::weak_ptr<base::Object> weak = weak_from_this();
    if (weak.expired()) {
        // Not shared, so nothing can hold it for the run loop: the state is restored now.
        applyQueuedSteps();
        return;
    }
    m_queuedStepsPosted = true;
    base::RunLoop::main().postUrgent([weak] {
        if (auto self = std::static_pointer_cast<VXHistoryManager>(weak.lock())) {
            self->m_queuedStepsPosted = false;
            self->applyQueuedSteps();
        }
    });
}

void VXHistoryManager::applyQueuedSteps()
{
    if (m_queuedLevel < 0)
        return;
    const int level = m_queuedLevel;
    m_queuedLevel = -1;
    // Back where it started (undo, then redo): only changes made since the step need undoing.
    if (level != m_current || m_dirty)
        goToLevel(level);
}

bool VXHistoryManager::setCurrentLevelOfHistory(int level)
{
    applyQueuedSteps();
    if (level == m_current && !m_dirty)
        return true;
    if (m_temporary && level < m_temporaryStart)
        return false;
    return goToLevel(level);
}

std::string VXHistoryManager::actionNameOfLevel(int level) const
{
    if (level < 0 || level >= levelsOfHistory())
        return {};
    return m_steps[static_cast<size_t>(level)].name;
}

std::string VXHistoryManager::additionalInfoOfLevel(int level) const
{
    if (level < 0 || level >= levelsOfHistory())
        return {};
    const base::Value& info = m_steps[static_cast<size_t>(level)].additionalInfo;
    return info.isString() ? info.asString() : (info.isNull() ? std::string() : info.description());
}

void VXHistoryManager::setLastSavedLevel(int level)
{
    applyQueuedSteps();
    if (level == m_lastSaved)
        return;
    m_lastSaved = level;
    announceSaved();
}

// --- Temporary history

bool VXHistoryManager::startTemporaryHistoryMode()
{
    applyQueuedSteps();
    auto processor = m_processor.lock();
    if (m_temporary || !processor)
        return false;
    m_temporary = true;
    m_temporaryStart = m_current;
    m_temporaryStartState = processor->stateDictionary();
    m_lastKey.clear();
    return true;
}

bool VXHistoryManager::applyTemporaryHistory()
{
    applyQueuedSteps();
    if (!m_temporary)
        return false;
    auto processor = m_processor.lock();
    // Changes recorded meanwhile by another manager (a tool's own history) left no step
    // here: the state reached still becomes the one step the temporary mode stands for.
    const bool unrecorded = processor && m_current == m_temporaryStart && !m_temporaryStartState.isNull()
        && processor->stateDictionary() != m_temporaryStartState;
    if (processor && (m_dirty || unrecorded))
        recordStep("Edit");
    m_temporary = false;
    truncateAfterCurrent();
    const int first = m_temporaryStart + 1;
    if (m_current > first) {
        // One step, named as the first, holding the state reached at the end.
        m_steps[static_cast<size_t>(first)].state = std::move(m_steps[static_cast<size_t>(m_current)].state);
        m_steps[static_cast<size_t>(first)].file.clear();
        m_steps.erase(m_steps.begin() + first + 1, m_steps.end());
        m_current = first;
        announceLevel();
    }
    m_pendingActionName.clear();
    m_pendingInfo = {};
    m_temporaryStartState = {};
    return true;
}

bool VXHistoryManager::cancelTemporaryHistory()
{
    if (!m_temporary)
        return false;
    m_queuedLevel = -1; // the state at the start comes back whatever was pressed since
    auto processor = m_processor.lock();
    m_temporary = false;
    if (processor) {
        m_restoring = true;
        processor->restoreState(m_temporaryStartState);
        m_restoring = false;
    }
    if (levelsOfHistory() > m_temporaryStart + 1)
        m_steps.erase(m_steps.begin() + (m_temporaryStart + 1), m_steps.end());
    if (m_lastSaved > m_temporaryStart) {
        m_lastSaved = -1;
        announceSaved();
    }
    m_current = m_temporaryStart;
    m_dirty = false;
    m_lastKey.clear();
    m_pendingActionName.clear();
    m_pendingInfo = {};
    m_temporaryStartState = {};
    announceLevel();
    return true;
}

// --- Storage

bool VXHistoryManager::writeFolder(const std::string& folder, const std::vector<Step*>& steps, int currentLevel,
                                   int savedLevel, bool trackFiles)
{
    std::string error;
    for (const char* sub : { kStepsFolder, kMasksFolder, kResourcesFolder })
        if (!base::FileManager::createDirectory(folder + "/" + sub, true, &error)) {
            VXLogError("History: cannot make ", folder, ": ", error);
            return false;
        }
    base::Value list = base::Value::Array();
    std::set<std::string> stepFiles, maskFiles, pixelFiles;
    for (Step* step : steps) {
        std::string file = trackFiles ? step->file : std::string();
        base::Value state = step->state;
        // A tool session's own pixels live in memory only.
        state.remove("Picture");
        // Mask pixels go to files of their own, each written once.
        bool ok = true;
        base::Value layers = state["Layers"];
        forEachMask(layers, [&](base::Value& mask) {
            auto buffer = mask["Buffer"].asObject<vxcore::MaskBuffer>();
            mask.remove("Buffer");
            if (!buffer)
                return true;
            auto it = m_maskFiles.find(buffer.get());
            const bool known = it != m_maskFiles.end();
            MaskFile file;
            if (known) {
                file = it->second;
            } else {
                file.buffer = buffer;
                file.name = base::makeUUIDString() + ".vxmask";
                if (const MaskFile* base = maskFileToBuildOn(*buffer)) {
                    file.base = base->name;
                    file.depth = base->depth + 1;
                }
            }
            const std::string path = folder + "/" + kMasksFolder + "/" + file.name;
            if (!base::FileManager::fileExists(path)) {
                // Written against its base only where the base is in this folder too.
                const vxcore::MaskBuffer* base = nullptr;
                if (!file.base.empty() && base::FileManager::fileExists(folder + "/" + kMasksFolder + "/" + file.base)) {
                    auto named = m_maskFileNames.find(file.base);
                    if (named != m_maskFileNames.end())
                        base = m_maskFiles.at(named->second).buffer.get();
                }
                if (!base && !known) {
                    file.base.clear();
                    file.depth = 0;
                }
                auto holder = VXLayerMask::create({ double(buffer->width()), double(buffer->height()) });
                base::Value s = base::Value::Dictionary();
                s.set("Buffer", base::Value(std::static_pointer_cast<base::Object>(buffer)));
                holder->restoreState(s);
                const auto bytes = holder->serializedBytes(base, base ? file.base : std::string());
                if (bytes.empty() || !base::FileManager::writeAtomically(path, bytes, &error)) {
                    VXLogError("History: cannot write ", path, ": ", error);
                    return false;
                }
            }
            if (!known)
                rememberMaskFile(file);
            maskFiles.insert(file.name);
            mask.set("BufferFile", file.name);
            return true;
        }, ok);
        if (!ok)
            return false;
        // Layer pixels live in the resources folder, each file written once.
        for (auto& layer : layers.mutableArray()) {
            if (!layer.contains("Pixels"))
                continue;
            auto pixels = layer["Pixels"].asObject<VXLayerPixels>();
            layer.remove("Pixels");
            if (!pixels)
                continue;
            std::string name = pixels->resourceName();
            if (name.empty() || !base::FileManager::fileExists(resourcesPath() + "/" + name)) {
                name = base::makeUUIDString() + ".png";
                if (!base::FileManager::createDirectory(resourcesPath(), true, &error)
                    || !pixels->writeResource(resourcesPath() + "/" + name, &error)) {
                    VXLogError("History: cannot write layer pixels ", name, " ", error);
                    return false;
                }
                pixels->setResourceName(name);
                m_cachedTextures[kLayerPixelsKeyPrefix + name] = name;
            }
            pixelFiles.insert(name);
            layer.set("PixelsFile", name);
        }
        state.set("Layers", std::move(layers));
        if (file.empty() || !base::FileManager::fileExists(folder + "/" + kStepsFolder + "/" + file)) {
            file = base::makeUUIDString() + ".plist";
            if (!base::PropertyList::writeFile(state, folder + "/" + kStepsFolder + "/" + file,
                                               base::PropertyList::Format::Binary, &error)) {
                VXLogError("History: cannot write a step: ", error);
                return false;
            }
        }
        if (trackFiles)
            step->file = file;
        stepFiles.insert(file);
        base::Value entry = base::Value::Dictionary();
        entry.set("Name", step->name);
        if (!step->additionalInfo.isNull() && base::PropertyList::canStore(step->additionalInfo))
            entry.set("AdditionalInfo", step->additionalInfo);
        entry.set("File", file);
        list.append(std::move(entry));
    }
    if (trackFiles) {
        // Layer pixels no step holds any more are let go.
        for (auto it = m_cachedTextures.begin(); it != m_cachedTextures.end();) {
            if (it->first.rfind(kLayerPixelsKeyPrefix, 0) == 0 && !pixelFiles.count(it->second)) {
                base::FileManager::removeItem(resourcesPath() + "/" + it->second);
                it = m_cachedTextures.erase(it);
            } else {
                ++it;
            }
        }
    }
    base::Value textures = base::Value::Dictionary();
    for (const auto& [path, name] : m_cachedTextures)
        textures.set(path, name);
    base::Value info = base::Value::Dictionary();
    info.set("Version", int64_t(1));
    info.set("Identifier", m_identifier);
    info.set("FirstStepName", m_firstStepName);
    info.set("CurrentLevel", int64_t(currentLevel));
    info.set("LastSavedLevel", int64_t(savedLevel));
    info.set("Steps", std::move(list));
    info.set("cachedTexturesDict", std::move(textures));
    if (!base::PropertyList::writeFile(info, folder + "/" + kHistoryFileName, base::PropertyList::Format::XML, &error)) {
        VXLogError("History: cannot write ", folder, ": ", error);
        return false;
    }
    // A mask file stays while a file written against it does.
    for (std::vector<std::string> pending(maskFiles.begin(), maskFiles.end()); !pending.empty();) {
        const std::string name = pending.back();
        pending.pop_back();
        auto named = m_maskFileNames.find(name);
        if (named == m_maskFileNames.end())
            continue;
        const std::string& base = m_maskFiles.at(named->second).base;
        if (!base.empty() && maskFiles.insert(base).second)
            pending.push_back(base);
    }
    // Files of steps and masks no longer in the history go.
    for (const auto& name : base::FileManager::contentsOfDirectory(folder + "/" + kStepsFolder, true))
        if (!stepFiles.count(name))
            base::FileManager::removeItem(folder + "/" + kStepsFolder + "/" + name);
    for (const auto& name : base::FileManager::contentsOfDirectory(folder + "/" + kMasksFolder, true))
        if (!maskFiles.count(name))
            base::FileManager::removeItem(folder + "/" + kMasksFolder + "/" + name);
    if (trackFiles) {
        // Pixels no step holds any more are let go.
        for (auto it = m_maskFiles.begin(); it != m_maskFiles.end();) {
            if (maskFiles.count(it->second.name)) {
                ++it;
            } else {
                m_maskFileNames.erase(it->second.name);
                it = m_maskFiles.erase(it);
            }
        }
    }
    return true;
}

void VXHistoryManager::rememberMaskFile(MaskFile file)
{
    const void* key = file.buffer.get();
    if (auto old = m_maskFiles.find(key); old != m_maskFiles.end())
        m_maskFileNames.erase(old->second.name);
    m_maskFileNames[file.name] = key;
    m_maskFiles[key] = std::move(file);
}

const VXHistoryManager::MaskFile* VXHistoryManager::maskFileToBuildOn(const vxcore::MaskBuffer& buffer) const
{
    const MaskFile* best = nullptr;
    int bestShared = 0;
    for (const auto& [key, file] : m_maskFiles) {
        const vxcore::MaskBuffer& theirs = *file.buffer;
        if (file.depth >= kMaskChainToWrite || theirs.width() != buffer.width() || theirs.height() != buffer.height())
            continue;
        int shared = 0;
        for (int i = 0; i < buffer.tileCount(); ++i)
            shared += &theirs.tileAt(i) == &buffer.tileAt(i);
        if (shared > bestShared) {
            best = &file;
            bestShared = shared;
        }
    }
    // Worth it when most of the mask is the base's.
    return bestShared * 2 > buffer.tileCount() ? best : nullptr;
}

bool VXHistoryManager::readFolder(const std::string& folder, std::vector<Step>& steps, int& current, int& saved,
                                  int& stored, std::string* error)
{
    stored = 0;
    auto info = base::PropertyList::fromFile(folder + "/" + kHistoryFileName, error);
    if (!info)
        return false;
    // A damaged step ends the readable history: the steps before it are kept.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!info->isDictionary() || !(*info)["Steps"].isArray() || (*info)["Steps"].count() == 0) {
        fail("the history lists no steps");
        return false;
    }
    stored = static_cast<int>((*info)["Steps"].count());
    readSteps(folder, *info, steps, fail);
    if (steps.empty())
        return false;
    const int count = static_cast<int>(steps.size());
    const int storedCurrent = static_cast<int>(std::clamp<int64_t>((*info)["CurrentLevel"].asInt(stored - 1), 0, stored - 1));
    current = std::min(storedCurrent, count - 1);
    saved = static_cast<int>((*info)["LastSavedLevel"].asInt(storedCurrent));
    if (saved >= count)
        saved = -1;
    for (const auto& [path, name] : (*info)["cachedTexturesDict"].asDictionary())
        if (name.isString() && base::FileManager::isSafeFileName(name.asString()))
            m_cachedTextures[path] = name.asString();
    return true;
}

bool VXHistoryManager::readSteps(const std::string& folder, const base::Value& listing, std::vector<Step>& steps,
                                 const std::function<bool(const std::string&)>& fail)
{
    const base::Value* info = &listing;
    steps.clear();
    // Mask files, each read once; one written against a base reads its base first.
    std::map<std::string, std::shared_ptr<const vxcore::MaskBuffer>> masks;
    std::set<std::string> reading;
    // Masks are the size of the picture the history edits: a larger one is damaged.
    const auto processor = m_processor.lock();
    const gfx::Size picture = processor ? processor->pictureSize() : gfx::Size();
    std::function<std::shared_ptr<const vxcore::MaskBuffer>(const std::string&, int)> loadMask;
    loadMask = [&](const std::string& name, int depth) -> std::shared_ptr<const vxcore::MaskBuffer> {
        if (auto known = masks.find(name); known != masks.end())
            return known->second;
        if (!base::FileManager::isSafeFileName(name) || depth > kMaximumMaskChain || reading.count(name))
            return nullptr;
        auto bytes = base::FileManager::readFile(folder + "/" + kMasksFolder + "/" + name);
        if (!bytes)
            return nullptr;
        reading.insert(name);
        auto holder = VXLayerMask::fromSerializedBytes(
            *bytes, [&](const std::string& base) { return loadMask(base, depth + 1); }, picture);
        reading.erase(name);
        auto pixels = holder ? holder->buffer() : nullptr;
        if (!pixels)
            return nullptr;
        masks[name] = pixels;
        // Known as written, so the next write keeps the name and builds on it.
        MaskFile file;
        file.buffer = pixels;
        file.name = name;
        file.base = VXLayerMask::serializedBaseName(*bytes);
        if (auto named = m_maskFileNames.find(file.base); !file.base.empty() && named != m_maskFileNames.end())
            file.depth = m_maskFiles.at(named->second).depth + 1;
        rememberMaskFile(file);
        return pixels;
    };
    std::map<std::string, std::shared_ptr<VXLayerPixels>> layerPixels;
    for (const auto& entry : (*info)["Steps"].asArray()) {
        const std::string file = entry["File"].asString();
        if (!base::FileManager::isSafeFileName(file))
            return fail("a step names no plain file");
        auto state = base::PropertyList::fromFile(folder + "/" + kStepsFolder + "/" + file);
        if (!state || !state->isDictionary())
            return fail("step " + file + " is unreadable");
        // A step without its layer list (an emptied file) would put the bare picture in
        // place of the edit.
        if (!(*state)["Layers"].isArray())
            return fail("step " + file + " has no layer list");
        base::Value layers = (*state)["Layers"];
        bool ok = true;
        std::string why;
        forEachMask(layers, [&](base::Value& mask) {
            if (!mask.contains("BufferFile"))
                return true;
            const std::string name = mask["BufferFile"].asString();
            if (!base::FileManager::isSafeFileName(name)) {
                why = "a mask names no plain file";
                return false;
            }
            auto buffer = loadMask(name, 0);
            if (!buffer) {
                why = "mask " + name + " is unreadable";
                return false;
            }
            mask.remove("BufferFile");
            mask.set("Buffer", base::Value(std::static_pointer_cast<base::Object>(std::const_pointer_cast<vxcore::MaskBuffer>(buffer))));
            return true;
        }, ok);
        if (!ok)
            return fail(why);
        for (auto& layer : layers.mutableArray()) {
            if (!layer.isDictionary() || !layer.contains("PixelsFile"))
                continue;
            const std::string name = layer["PixelsFile"].asString();
            if (!base::FileManager::isSafeFileName(name))
                return fail("layer pixels name no plain file");
            auto& pixels = layerPixels[name];
            if (!pixels) {
                std::string reason;
                pixels = VXLayerPixels::fromFile(folder + "/" + kResourcesFolder + "/" + name, &reason);
                if (!pixels)
                    return fail("layer pixels " + name + " are unreadable: " + reason);
                pixels->setResourceName(name);
            }
            layer.remove("PixelsFile");
            layer.set("Pixels", base::Value(std::static_pointer_cast<base::Object>(pixels)));
        }
        state->set("Layers", std::move(layers));
        Step step;
        step.name = entry["Name"].asString();
        step.additionalInfo = entry["AdditionalInfo"];
        step.state = std::move(*state);
        step.file = file;
        steps.push_back(std::move(step));
    }
    return true;
}

bool VXHistoryManager::restoreHistory()
{
    m_queuedLevel = -1;
    m_restoreProblem.clear();
    m_unreadableSteps = 0;
    auto processor = m_processor.lock();
    const std::string folder = historyPath();
    if (!base::FileManager::fileExists(folder + "/" + kHistoryFileName)) {
        if (m_expectedLevels > 0) {
            // The document named its steps, but their folder (or its index) did not come
            // with it: the edits are lost, and the user is to be told.
            VXLogError("restoreHistory: ", m_expectedLevels, " steps were expected in ", folder, ", which has no ",
                       kHistoryFileName);
            m_restoreProblem = "the history folder or its index is missing";
            m_unreadableSteps = m_expectedLevels;
            resetToCurrentState();
            return false;
        }
        resetToCurrentState();
        return processor != nullptr;
    }
    std::vector<Step> steps;
    int current = 0, saved = 0, stored = 0;
    std::string error;
    const bool read = readFolder(folder, steps, current, saved, stored, &error);
    if (!read) {
        VXLogError("restoreHistory: the history in ", folder, " cannot be used: ", error);
        m_restoreProblem = error.empty() ? "the history is unreadable" : error;
        m_unreadableSteps = std::max(stored, 1);
        resetToCurrentState();
        return false;
    }
    if (!error.empty())
        m_restoreProblem = error;
    if (processor) {
        // A step the processor refuses ends the history as a damaged file does.
        for (;;) {
            m_restoring = true;
            std::string why;
            const bool ok = processor->restoreState(steps[static_cast<size_t>(current)].state, &why);
            m_restoring = false;
            if (ok)
                break;
            VXLogError("restoreHistory: level ", current, " cannot be restored: ", why);
            m_restoreProblem = "level " + std::to_string(current) + " cannot be restored: " + why;
            steps.erase(steps.begin() + current, steps.end());
            if (steps.empty()) {
                m_unreadableSteps = stored;
                resetToCurrentState();
                return false;
            }
            current = static_cast<int>(steps.size()) - 1;
            if (saved >= current + 1)
                saved = -1;
        }
    }
    m_unreadableSteps = stored - static_cast<int>(steps.size());
    if (m_unreadableSteps > 0)
        VXLogWarning("restoreHistory: ", m_unreadableSteps, " of ", stored, " steps left out: ", m_restoreProblem);
    m_steps = std::move(steps);
    m_current = current;
    m_lastSaved = saved;
    m_dirty = false;
    m_temporary = false;
    m_lastKey.clear();
    announceLevel();
    announceSaved();
    announceRestored();
    return true;
}

bool VXHistoryManager::saveCurrentSatateIfNeaded()
{
    applyQueuedSteps();
    if (m_dirty && m_processor.lock())
        recordStep("Edit");
    if (m_steps.empty())
        return false;
    std::vector<Step*> steps;
    for (auto& step : m_steps)
        steps.push_back(&step);
    return writeFolder(historyPath(), steps, m_current, m_lastSaved, true);
}

bool VXHistoryManager::makeOneStepHistoryFolderIfNeaded()
{
    applyQueuedSteps();
    if (m_dirty && m_processor.lock())
        recordStep("Edit");
    if (m_current < 0)
        return false;
    const std::string folder = oneStepHistoryPath();
    // The one-step form is made anew each time; its resources are the history's.
    if (base::FileManager::fileExists(folder))
        base::FileManager::removeItem(folder);
    Step step = m_steps[static_cast<size_t>(m_current)];
    step.file.clear();
    if (!writeFolder(folder, { &step }, 0, 0, false))
        return false;
    for (const auto& [path, name] : m_cachedTextures) {
        const std::string from = resourcesPath() + "/" + name;
        if (base::FileManager::fileExists(from))
            base::FileManager::copyItem(from, folder + "/" + kResourcesFolder + "/" + name);
    }
    return true;
}

void VXHistoryManager::clearHistory()
{
    for (const auto& folder : { historyPath(), oneStepHistoryPath() })
        if (base::FileManager::fileExists(folder))
            base::FileManager::removeItem(folder);
    m_cachedTextures.clear();
    m_maskFiles.clear();
    m_maskFileNames.clear();
    m_pendingActionName.clear();
    m_pendingInfo = {};
    resetToCurrentState();
}

bool VXHistoryManager::takeChangesIntoFirstStep()
{
    applyQueuedSteps();
    auto processor = m_processor.lock();
    if (!processor || m_steps.size() != 1 || m_current != 0 || m_temporary)
        return false;
    m_steps.front().state = processor->stateDictionary();
    m_steps.front().file.clear();
    m_dirty = false;
    m_lastKey.clear();
    return true;
}

base::Value VXHistoryManager::historyDictWithResourcesData(bool resourcesData, bool fullHistory) const
{
    base::Value dict = base::Value::Dictionary();
    dict.set("Version", int64_t(1));
    dict.set("Identifier", m_identifier);
    dict.set("FirstStepName", m_firstStepName);
    dict.set("FullHistory", fullHistory);
    dict.set("CurrentLevel", int64_t(fullHistory ? m_current : 0));
    dict.set("LastSavedLevel", int64_t(fullHistory ? m_lastSaved : 0));
    base::Value names = base::Value::Array();
    if (fullHistory) {
        for (const auto& step : m_steps)
            names.append(step.name);
    } else if (m_current >= 0) {
        names.append(m_steps[static_cast<size_t>(m_current)].name);
    }
    dict.set("LevelsCount", int64_t(names.count()));
    dict.set("ActionNames", std::move(names));
    base::Value textures = base::Value::Dictionary();
    base::Value data = base::Value::Dictionary();
    for (const auto& [path, name] : m_cachedTextures) {
        textures.set(path, name);
        if (resourcesData)
            if (auto bytes = base::FileManager::readFile(resourcesPath() + "/" + name))
                data.set(name, base::Value::Data(bytes->begin(), bytes->end()));
    }
    dict.set("cachedTexturesDict", std::move(textures));
    if (resourcesData)
        dict.set("ResourcesData", std::move(data));
    return dict;
}

std::string VXHistoryManager::cachedPathForTextureWithPath(const std::string& path) const
{
    auto it = m_cachedTextures.find(path);
    if (it == m_cachedTextures.end())
        return {};
    const std::string cached = resourcesPath() + "/" + it->second;
    return base::FileManager::fileExists(cached) ? cached : std::string();
}

std::string VXHistoryManager::updateCacheTextureWithPath(const std::string& path)
{
    if (auto cached = cachedPathForTextureWithPath(path); !cached.empty())
        return cached;
    if (path.empty() || !base::FileManager::fileExists(path) || base::FileManager::isDirectory(path))
        return {};
    std::string ext;
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        ext = path.substr(dot);
    std::string name = base::makeUUIDString() + ext;
    if (!base::FileManager::isSafeFileName(name))
        name = base::makeUUIDString();
    std::string error;
    if (!base::FileManager::createDirectory(resourcesPath(), true, &error)
        || !base::FileManager::copyItem(path, resourcesPath() + "/" + name, &error)) {
        VXLogError("updateCacheTextureWithPath: cannot copy ", path, ": ", error);
        return {};
    }
    m_cachedTextures[path] = name;
    return resourcesPath() + "/" + name;
}

void VXHistoryManager::historySizeInBytesAllSteps(bool allSteps, std::function<void(double)> completionHandler)
{
    double bytes = 0;
    if (allSteps) {
        if (saveCurrentSatateIfNeaded())
            bytes = static_cast<double>(folderSize(historyPath()));
    } else if (makeOneStepHistoryFolderIfNeaded()) {
        bytes = static_cast<double>(folderSize(oneStepHistoryPath()));
    }
    if (completionHandler)
        base::RunLoop::main().post([completionHandler, bytes] { completionHandler(bytes); });
}
