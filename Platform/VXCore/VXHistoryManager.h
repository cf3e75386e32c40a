#pragma once

#include "Object.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <string>

class VXImageProcessorProtocol;

// The history of one document's edits: a list of named steps, each a serialized processor
// state, with undo and redo, a temporary mode whose steps apply as one or are cancelled, a
// saved level, and a folder of resources (textures) the steps refer to.
//
// In this engine build history is not recorded yet: the recording operations log an error
// once and answer failure (false, nothing, 0); registration switches and names are kept.
class VXHistoryManager : public base::Object {
public:
    VXHistoryManager();
    // A manager restored from a document's history dictionary ("VXHistoryDict").
    static std::shared_ptr<VXHistoryManager> initHistoryInfoDict(const base::Value& historyDict);
    // Removes every stored history folder of earlier runs.
    static void clearHistory();

    // Names the next step; with additional info stored alongside.
    bool registerHistoryWithActionName(const std::string& actionName);
    bool registerHistoryWithActionName(const std::string& actionName, const base::Value& additionalInfo);
    bool disableHistoryRegistration() const { return m_disableRegistration; }
    void setDisableHistoryRegistration(bool disable) { m_disableRegistration = disable; }
    void setShowProgressByDefault(bool show) { m_showProgressByDefault = show; }
    bool showProgressByDefault() const { return m_showProgressByDefault; }
    void setFirstHistoryStepName(const std::string& name) { m_firstStepName = name; }
    const std::string& firstHistoryStepName() const { return m_firstStepName; }

    // Temporary history: steps made until apply are folded into one; cancel restores.
    bool startTemporaryHistoryMode();
    bool applyTemporaryHistory();
    bool cancelTemporaryHistory();

    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    bool redo();
    int currentLevelOfHistory() const;
    bool setCurrentLevelOfHistory(int level);
    int levelsOfHistory() const;
    int lastSavedLevel() const;
    bool restoreHistory();
    bool saveCurrentSatateIfNeaded();

    // The document package's hooks.
    base::Value historyDictWithResourcesData(bool resourcesData, bool fullHistory) const;
    std::string resourcesPath() const;
    std::string cachedPathForTextureWithPath(const std::string& path) const; // empty: none
    std::string updateCacheTextureWithPath(const std::string& path);       // empty: failed
    void historySizeInBytesAllSteps(bool allSteps, std::function<void(double)> completionHandler) const;

    // Called by the processor after every change of its state.
    void processorStateDidChange(VXImageProcessorProtocol& processor, const std::string& changeType);

private:
    bool m_disableRegistration = false;
    bool m_showProgressByDefault = true;
    std::string m_firstStepName;
    std::string m_pendingActionName;
};
