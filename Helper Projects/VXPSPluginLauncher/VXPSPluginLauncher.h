#pragma once

#include "Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class Task;
}

// Runs a sibling product's filter plug-in on an image file and leaves the plug-in's result in
// that file. The document's plug-ins menu drives it (one runner per run).
//
// Where sibling plug-ins are installed. Each product installs a folder whose name contains the
// product's folder name part ("Halcyon2017", "Vividor", ...), holding a "Plug-Ins" folder with
// the plug-in bundle <Name>.plugin (Contents/Info.plist naming CFBundleExecutable, and
// Contents/MacOS/<executable>, a shared library exporting PluginMain). Two places are searched,
// in this order:
//   - the maker's folder in the user's data folder, $XDG_DATA_HOME/Veltrix (by default
//     ~/.local/share/Veltrix; VXSPluginsInstaller::VXApplicationSupportFolderPath), for a
//     product installed by the user;
//   - "Veltrix" in the application's shared resources (Contents/Resources/Veltrix), for a
//     system-wide install.
//
// How a plug-in runs. launchPlugin() is the host: it loads the library, hands it the picture as
// three whole 8-bit planes in one filter record (VXFilterRecord.h), calls the parameters,
// prepare, start, continue and finish selectors once each, and builds the result from the
// planes, checking every rectangle, size and plane the plug-in leaves in the record. It blocks
// while the plug-in works and shows its window.
//
// The editor never calls it on its own threads: a plug-in is outside code that may hang or
// crash, and a thread stuck inside it could neither be stopped nor its memory given back. The
// editor starts the host program (SolvanePluginHost, next to the application's executable) for
// each run with run(); it calls launchPlugin() in a process of its own that cancel() ends at
// once, and a plug-in that crashes takes only that process with it.
//
// The host program: SolvanePluginHost <plug-in bundle> <image file> <title> <data word>
// runs the plug-in and writes "result <n>" and "data <word>" lines on its standard output
// (the plug-in's result, and the data word the plug-in left for the next run).
class VXPSPluginLauncher : public base::Object {
public:
    // launchPlugin:image: results besides the plug-in's own results.
    static constexpr int16_t kResultNoError = 0;
    // The host side failed: the plug-in could not be loaded or started, crashed, or left a
    // result that cannot be built or written back.
    static constexpr int16_t kResultHostError = 1;
    // The plug-in's result when the user cancelled it.
    static constexpr int16_t kResultUserCancelled = -128;

    // The query every product link carries.
    static constexpr const char* kLinkQuery = "?utm_source=SolvanePlugin";
    // The host program's file name, next to the application's executable.
    static constexpr const char* kHostProgramName = "SolvanePluginHost";

    VXPSPluginLauncher();
    ~VXPSPluginLauncher() override;

    // --- The sibling products, by menu item tag (1301 to 1307).
    // The display name, or none (logged) for another tag.
    static std::optional<std::string> appNameForUIWhenMenuItem(unsigned long tag);
    // The display name (empty for an unknown tag) followed by " layer".
    static std::string newTextureLayerNameForMenuItem(unsigned long tag);
    // The product application's bundle identifier, or none (logged) for another tag.
    static std::optional<std::string> bundleIdForMenuItem(unsigned long tag);
    // The product's folder name part; empty for another tag.
    static std::string folderNamePartForMenuItem(unsigned long tag);
    // The product's page on the maker's site (with kLinkQuery); empty for another tag.
    static std::string linkForMenuItem(unsigned long tag);
    // Whether the workspace knows the product's application.
    static bool canRunAppForMenuItem(unsigned long tag);
    // The installed plug-in bundle of the product, or none. When the product or its plug-in
    // is missing, a modal alert offers the product's page. Sends one analytics event for a
    // known tag.
    static std::optional<std::string> pluginPathForMenuItem(unsigned long tag);
    // The folders searched for installed products, in order (see above).
    static std::vector<std::string> pluginSearchFolders();

    // --- One run.
    const std::string& title() const { return m_title; }
    // Keeps the title; the plug-in reads it (Mac OS Roman) as the host's 'titl' property.
    void setTitle(const std::string& title) { m_title = title; }

    // Runs the plug-in at pluginPath on the image file at imagePath in this process (the host
    // program's work, see above). On kResultNoError the file holds the plug-in's result as an
    // 8-bit RGB TIFF, replaced whole once the new one is complete; any other result leaves the
    // file as it was. The plug-in data word is taken from and left in pluginDataWord().
    int16_t launchPlugin(const char* pluginPath, const char* imagePath);

    // Runs the plug-in through the host program and calls completion on the main thread with
    // the result once it has ended (kResultHostError when the program could not start, crashed
    // or answered nothing sound). False, without a call, when the program cannot be started.
    // completion is not called after cancel().
    bool run(const std::string& pluginPath, const std::string& imagePath, std::function<void(int16_t)> completion,
             std::string* error = nullptr);
    bool isRunning() const;
    // Ends a run at once (the plug-in's process is killed); the image file is left as it was.
    void cancel();
    // The host program's path (empty when the application bundle has none).
    static std::string hostProgramPath();
    // Runs the host program's work: the arguments after the program name (see above); returns
    // the process's exit status.
    static int hostProgramMain(const std::vector<std::string>& arguments);

    // The plug-in data word shared by every run in the process (0 at start).
    static uint64_t pluginDataWord();
    static void setPluginDataWord(uint64_t word);
    static void resetPluginDataWordForTesting();

private:
    void taskEnded();

    std::string m_title;
    std::shared_ptr<base::Task> m_task;
    std::function<void(int16_t)> m_completion;
};
