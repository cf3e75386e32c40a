#pragma once

#include "Object.h"
#include "Value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class VXImageProcessorProtocol;
namespace vxcore {
class MaskBuffer;
}
class VXKavoProcessor;

// The history of one processor's edits: a list of named steps (levels, numbered from 0),
// each the processor's whole state after it, with undo and redo restoring whole states.
//
// - A change of the processor's state makes a step, named by the last
//   registerHistoryWithActionName (or, failing that, by what changed). Changes of one
//   parameter (or one amount) in a row make one step while they come within
//   kCoalescingInterval seconds of each other on base::Clock::shared() and nothing else
//   happens in between; endCoalescing (a drag ended), a registered name, another change,
//   undo or redo end the run.
// - With registration disabled a change makes no step; it goes into the next step made
//   (or the one saveCurrentSatateIfNeaded / applyTemporaryHistory makes).
// - Temporary history: the steps made after start are folded into one (named as the first
//   of them) by apply; cancel puts the state at start back and drops them. When the steps
//   went to another manager meanwhile (a tool's own history), apply still makes one step of
//   a state that differs from the one at start.
// - The history folder (historyPath) holds the steps, their masks and the resources
//   (textures copied in by updateCacheTextureWithPath); FORMATS.md describes it.
class VXHistoryManager : public base::Object {
public:
    static constexpr double kCoalescingInterval = 1.0;

    VXHistoryManager();
    // Lets go of the folders (a later launch may clear them).
    ~VXHistoryManager() override;
    // A manager restored from a document's history dictionary ("VXHistoryDict"); its
    // folder is new and empty until the document writes the stored one into it. nullptr
    // when the dictionary is not one.
    static std::shared_ptr<VXHistoryManager> initHistoryInfoDict(const base::Value& historyDict);
    // The class operation "clearHistory": removes the stored history folders no manager
    // uses any more (of earlier runs, of closed documents). Named apart from the instance
    // operation of the same name, which clears one manager, so a call through a manager can
    // never clear them all.
    //
    // Several instances of the application share the history root: a manager holds an
    // advisory lock (flock on "<identifier>.lock" beside its folders) from the first time it
    // hands out one of its folders' paths until it is destroyed, and the folders of a lock
    // that is held, in this process or another, are left alone. The system lets go of the
    // lock when the process ends, so a crashed instance's folders are cleared next time.
    static void clearStoredHistory();
    // Where history folders live: <caches>/Solvane/History unless set (tests set it).
    static std::string historyRootDirectory();
    static void setHistoryRootDirectory(const std::string& path);

    // Names the next step; with additional info stored alongside.
    bool registerHistoryWithActionName(const std::string& actionName);
    bool registerHistoryWithActionName(const std::string& actionName, const base::Value& additionalInfo);
    bool disableHistoryRegistration() const { return m_disableRegistration; }
    void setDisableHistoryRegistration(bool disable)
    {
        applyQueuedSteps();
        m_disableRegistration = disable;
    }
    void setShowProgressByDefault(bool show) { m_showProgressByDefault = show; }
    bool showProgressByDefault() const { return m_showProgressByDefault; }
    // Name of level 0 ("Open" when none was given).
    void setFirstHistoryStepName(const std::string& name);
    const std::string& firstHistoryStepName() const { return m_firstStepName; }
    // Ends a run of changes of one parameter: the next change makes a new step.
    void endCoalescing();
    // For a control that names every change it makes (a slider while it is dragged): while
    // the last step bears this name and its run of one parameter's changes goes on, the
    // next change joins that step and the step takes this info; otherwise as
    // registerHistoryWithActionName.
    bool registerHistoryContinuingRun(const std::string& actionName, const base::Value& additionalInfo);

    // Temporary history: steps made until apply are folded into one; cancel restores.
    bool startTemporaryHistoryMode();
    bool applyTemporaryHistory();
    bool cancelTemporaryHistory();
    bool isTemporaryHistoryMode() const { return m_temporary; }

    bool canUndo() const;
    bool canRedo() const;
    bool undo();
    // Undo and redo pressed faster than states are restored (keys queued while a step is
    // restored): each press moves the level one step, as undo() and redo() would, but the
    // state of the level reached is restored once for the run of them, by
    // applyQueuedSteps(). The main run loop runs that ahead of its other work, and every
    // call that moves the level, names or records a step or writes the history runs it
    // first. False when there is no step to go to (nothing is queued then).
    bool queueUndo();
    bool queueRedo();
    bool hasQueuedSteps() const { return m_queuedLevel >= 0; }
    void applyQueuedSteps();
    // The names of the steps undo and redo would go through; empty when there is none.
    std::string undoActionName() const;
    std::string redoActionName() const;
    bool redo();
    // The level the history is at: with undo and redo queued, the level they reached (its
    // state is restored when they are applied).
    int currentLevelOfHistory() const { return m_queuedLevel >= 0 ? m_queuedLevel : m_current; }
    bool setCurrentLevelOfHistory(int level);
    int levelsOfHistory() const { return static_cast<int>(m_steps.size()); }
    std::string actionNameOfLevel(int level) const;
    std::string additionalInfoOfLevel(int level) const;
    int lastSavedLevel() const { return m_lastSaved; }
    void setLastSavedLevel(int level);

    // Reads the history folder and puts its current step on the processor; without a
    // folder the processor's state becomes level 0. A damaged step (or its mask or layer
    // pixels) ends the history: the steps before it are kept, the current level is the
    // last of them when it was beyond, and restoreProblem says what was left out. False
    // when nothing of the folder could be used (the processor's state is then level 0).
    bool restoreHistory();
    // What the last restoreHistory could not read, in words; empty when it read everything.
    const std::string& restoreProblem() const { return m_restoreProblem; }
    // How many stored steps the last restoreHistory left out.
    int unreadableStepsCount() const { return m_unreadableSteps; }
    // Makes a step of unregistered changes, then writes the history folder.
    bool saveCurrentSatateIfNeaded();
    // Drops every step and this manager's folders; the current state becomes level 0.
    void clearHistory();
    // While the history holds only its first step and stands at it, makes the changes made
    // since (with registration disabled: a tool's starting point) part of that step, so undo
    // comes back to them. False, and nothing done, otherwise.
    bool takeChangesIntoFirstStep();

    // The document package's hooks.
    base::Value historyDictWithResourcesData(bool resourcesData, bool fullHistory) const;
    std::string historyPath() const;
    std::string oneStepHistoryPath() const;
    // Writes the current state alone as a history folder at oneStepHistoryPath.
    bool makeOneStepHistoryFolderIfNeaded();
    std::string resourcesPath() const;
    std::string cachedPathForTextureWithPath(const std::string& path) const; // empty: none
    std::string updateCacheTextureWithPath(const std::string& path);       // empty: failed
    // The bytes of the history folder with all steps, or of the one-step form; the handler
    // runs once, on the main thread.
    void historySizeInBytesAllSteps(bool allSteps, std::function<void(double)> completionHandler);

    // --- Engine side
    // The processor whose changes are recorded (set by its setHistoryManager).
    void attachProcessor(const std::shared_ptr<VXKavoProcessor>& processor);
    std::shared_ptr<VXKavoProcessor> imageProcessor() const { return m_processor.lock(); }
    // Called by the processor after every change of its state.
    void processorStateDidChange(VXImageProcessorProtocol& processor, const std::string& changeType,
                                 const std::string& coalescingKey = {}, const std::string& actionName = {});

private:
    void announceRestored();
    struct Step {
        std::string name;
        base::Value additionalInfo;
        base::Value state;
        std::string file; // its file in the history folder, once written
    };

    void queueLevel(int level);
    void recordStep(const std::string& fallbackName);
    // Whether a change at time t still joins the last step's run of one parameter's changes
    // (the change's own key aside).
    bool runGoesOn(double t) const;
    void resetToCurrentState();
    bool goToLevel(int level);
    void truncateAfterCurrent();
    void announceLevel();
    void announceSaved();
    bool writeFolder(const std::string& folder, const std::vector<Step*>& steps, int currentLevel, int savedLevel,
                     bool trackFiles);
    // Reads the steps up to the first damaged one; error names the damage. False when not
    // even the first step can be used.
    bool readFolder(const std::string& folder, std::vector<Step>& steps, int& current, int& saved, int& stored,
                    std::string* error);
    // Appends the listed steps in order until one cannot be read (fail says why).
    bool readSteps(const std::string& folder, const base::Value& listing, std::vector<Step>& steps,
                   const std::function<bool(const std::string&)>& fail);

    // Takes this manager's folder lock, once; called before a folder's path is handed out.
    void holdFolders() const;

    std::string m_identifier;
    mutable std::mutex m_folderLockMutex;
    mutable int m_folderLock = -1;
    mutable std::string m_folderLockPath;
    std::weak_ptr<VXKavoProcessor> m_processor;
    std::vector<Step> m_steps;
    int m_current = -1;
    int m_lastSaved = 0;
    bool m_disableRegistration = false;
    bool m_showProgressByDefault = true;
    std::string m_firstStepName;
    std::string m_pendingActionName;
    base::Value m_pendingInfo;
    bool m_dirty = false;
    bool m_restoring = false;
    std::string m_restoreProblem;
    int m_unreadableSteps = 0;
    // Steps the package's history dictionary says its folder holds; a folder without its
    // index is then damaged, not new.
    int m_expectedLevels = 0;
    // The level undo and redo presses have moved to while its state waits to be restored
    // (-1: none), and whether the main run loop holds the call that restores it.
    int m_queuedLevel = -1;
    bool m_queuedStepsPosted = false;
    // The run of coalesced changes.
    std::string m_lastKey;
    double m_lastChangeTime = 0;
    // Temporary history.
    bool m_temporary = false;
    int m_temporaryStart = 0;
    base::Value m_temporaryStartState;
    // Textures: source path -> file name in resources.
    std::map<std::string, std::string> m_cachedTextures;
    // Mask pixels already written to the folder (buffer -> file), and the files by name. A
    // file may hold only the tiles that differ from an earlier one, its base; depth counts
    // the files to read before it.
    struct MaskFile {
        std::shared_ptr<const vxcore::MaskBuffer> buffer;
        std::string name;
        std::string base;
        int depth = 0;
    };
    std::map<const void*, MaskFile> m_maskFiles;
    std::map<std::string, const void*> m_maskFileNames;
    void rememberMaskFile(MaskFile file);
    // The written file most of whose tiles the buffer shares, to write it against.
    const MaskFile* maskFileToBuildOn(const vxcore::MaskBuffer& buffer) const;
};
