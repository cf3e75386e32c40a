#pragma once

#include "Application.h"
#include "Document/DocumentController.h"
#include "Modal/MenuItem.h"
#include "VXSUpdater.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class VXDocument;
class VXSPluginModeManager;

// The application's shared document controller and its delegate: launch, the default
// settings, how files reach documents (the open panel, files handed over, preset packs, the
// empty welcome window's document, plug-in documents), the quit question and the File
// menu's validation. It is the software updater's delegate.
class VXDocumentController : public ui::DocumentController,
                             public ui::ApplicationDelegate,
                             public VXSUpdaterDelegate {
public:
    static constexpr const char* kLastSavedFileDirectoryKey = "VXLastSavedFileDirectory";
    static constexpr const char* kOpenDocumentDirURLKey = "VXOpenDocumentDirURL";
    // Tag of the File menu item whose submenu items are always enabled.
    static constexpr std::int64_t kAlwaysEnabledParentTag = 201610261822;
    static constexpr double kOpenDelay = 0.1;
    static constexpr double kDisplayNameDelay = 0.4;
    static constexpr double kTerminateDelay = 0.5;

    VXDocumentController();
    ~VXDocumentController() override;

    // The shared controller when it is this class, else null.
    static std::shared_ptr<VXDocumentController> sharedController();

    // --- Application delegate
    void applicationWillFinishLaunching(ui::Application& app) override;
    void applicationDidFinishLaunching(ui::Application& app) override;
    // application:openFiles:
    void applicationOpenFiles(ui::Application& app, const std::vector<std::string>& paths) override;
    ui::TerminateReply applicationShouldTerminate(ui::Application& app) override;
    // Closes every window while the display is still there, so nothing of them outlives it.
    void applicationWillTerminate(ui::Application& app) override;
    bool applicationShouldTerminateAfterLastWindowClosed(ui::Application& app) override;
    // The launch label ("as Standalone", "as Plugin - Lightroom", ...).
    std::string launchLabel() const;
    // The host's code a plug-in launch tells the statistics (93 Lightroom, 92 Photoshop,
    // 95 Aperture, 94 Photoshop Elements); none outside plug-in mode or for another host.
    std::optional<int> pluginLaunchStatisticsCode() const;

    // The application menu's "Check for Updates..." item, connected by the menu bar's
    // builder. Launching points it at the software updater; a plug-in launch removes it from
    // its menu (a host's edit is no place to update the application), and in the editing
    // extension it is hidden.
    ui::MenuItemPtr checkForUpdatesMenuItem() const { return m_checkForUpdatesMenuItem.lock(); }
    void setCheckForUpdatesMenuItem(const ui::MenuItemPtr& item) { m_checkForUpdatesMenuItem = item; }

    // --- Documents
    void openDocument(const base::ObjectPtr& sender) override;
    void openDocument(const base::ObjectPtr& sender, bool moveTabToNewWindow);
    std::optional<std::vector<std::string>> URLsFromRunningOpenPanel() override;
    void openDocumentsWithContentsOfURLs(const std::vector<std::string>& urls, bool moveTabToNewWindow = true);
    // An entry of Open Recent: opened as a file chosen in the open panel is; one that is no
    // longer there is told and leaves the list.
    void openRecentDocument(const std::string& path);
    void openDocumentWithContentsOfURL(const std::string& path, bool display, OpenCompletion completion) override;
    ui::DocumentPtr openUntitledDocumentAndDisplay(bool display, std::string* error) override;
    ui::DocumentPtr makeUntitledDocumentOfType(const std::string& type, std::string* error) override;
    ui::DocumentPtr makeDocumentWithContentsOfURL(const std::string& path, const std::string& type,
                                                  std::string* error) override;
    bool pluginDocumentOpened() const { return m_pluginDocumentOpened; }
    // Files named on the command line: opened when launching finishes, in place of the
    // untitled document.
    void setLaunchFiles(std::vector<std::string> paths) { m_launchFiles = std::move(paths); }
    // Starts reading the first of the photos named on the command line while the
    // application builds its window; its document's load takes what was read.
    static void readLaunchPhotoAhead(const std::vector<std::string>& paths);

    // --- Files that cannot be opened
    // Headless runs have no one to answer a question: a file that cannot be opened is told
    // on standard error, and the run ends with status 1 once no document is left.
    void setHeadless(bool headless) { m_headless = headless; }
    bool isHeadless() const { return m_headless; }
    // Why the path cannot become a document (missing, not a file, an unknown kind); empty
    // when it can be tried. Nothing is read, so a pipe or a device never blocks.
    std::string reasonPathCannotBeOpened(const std::string& path) const;
    // Tells the user the file could not be opened (the reason goes to the log), then
    // brings the welcome window back when no window is left.
    void presentOpenFailure(const std::string& path, const std::string& reason);
    // A preset pack handed over: installed, or the user is told why not; then the welcome
    // window shows when no window is open.
    void installPresetPack(const std::string& path);
    // A headless run that failed ends once nothing is open or about to open.
    void endFailedHeadlessRunIfIdle();

    // --- Menu actions
    // The batch command: opens the batch window (one at a time) on the main window.
    void showBatchProcessing();
    void showInFinder(const base::ObjectPtr& sender);
    std::optional<std::string> showInFinderFilePath() const;
    void quit(const base::ObjectPtr& sender);
    // The item's enabled state (and, for Quit, its title).
    bool validateMenuItem(ui::MenuItem& item);
    // Reveals a path in the desktop's file manager (selected in its folder) unless set.
    static void setFileViewer(std::function<void(const std::string& path)> viewer);

    // --- The quit event (SIGTERM, SIGINT or the session ending): aborts any modal run,
    // then half a second later announces the end and terminates.
    void handleQuitEvent();
    // Turns those signals into the quit event on the main thread (once per process).
    static void installQuitSignalHandlers();

    // Folder of the last save or export (user default "VXLastSavedFileDirectory").
    std::string lastSavedFileDirectoryURL();
    void setLastSavedFileDirectoryURL(const std::string& folder);

protected:
    // Opening a file another window or program is saving waits under a progress sheet with
    // Cancel on the window the user works in (the welcome window opens for it when there is
    // none); Cancel opens nothing and says that nothing is lost.
    bool beginWaitingToOpen(const std::string& path, std::function<void()> cancel) override;
    void endWaitingToOpen(const std::string& path) override;
    void openWasCancelled(const std::string& path) override;

private:
    std::shared_ptr<VXSPluginModeManager> pluginManager() const;
    // A saved edit that a save cut off between its moves left only in hidden copies is put
    // back at its path before the path is looked at.
    void putBackInterruptedSave(const std::string& path);
    void showAlert(const std::string& message, const std::string& informative);
    // Asks about every edited document in turn; quits when none cancels.
    ui::TerminateReply reviewChangesThenQuit();
    // While files wait out the open delay, a worker does what the first document window
    // would otherwise do when it is built (fonts, the tool strip's images, the file types);
    // the window is built once the worker has ended, so it takes all of it.
    void startPreparingWindow(const std::string& firstPath);
    void finishPreparingWindow();

    // Becomes the updater's delegate and sets up the check-for-updates item.
    void configureSoftwareUpdater();

    std::string m_lastSavedFileDirectoryURL;
    std::weak_ptr<ui::MenuItem> m_checkForUpdatesMenuItem;
    bool m_pluginDocumentOpened = false;
    // Why the host's stored edit could not be read; the host's picture opens without it.
    std::string m_storedStateProblem;
    int m_pendingOpens = 0;
    std::vector<std::string> m_launchFiles;
    bool m_headless = false;
    std::thread m_windowPreparation;
    // The documents whose windows show an open's wait, by the path waited for.
    std::map<std::string, std::weak_ptr<VXDocument>> m_openWaits;
};

// VXSPluginModeManager(Additions)
bool VXSPluginModeManagerIsPluginRunning();
