#pragma once

#include "Object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Runs a sibling product's filter plug-in on an image file and leaves the plug-in's result in
// that file. The document's plug-ins menu drives it (one runner per run).
//
// Where sibling plug-ins are installed. Each product installs a folder whose name contains the
// product's folder name part ("Halcyon2017", "Vividor", ...), holding a "Plug-Ins" folder with
// the plug-in bundle <Name>.plugin (Contents/Info.plist naming CFBundleExecutable, and
// Contents/MacOS/<executable>). Two places are searched, in this order:
//   - the maker's folder in the user's data folder, $XDG_DATA_HOME/Veltrix (by default
//     ~/.local/share/Veltrix; VXSPluginsInstaller::VXApplicationSupportFolderPath), for a
//     product installed by the user;
//   - "Veltrix" in the application's shared resources (share/solvane/Veltrix under the install
//     prefix, Contents/Resources/Veltrix in the build tree), for a system-wide install.
//
// How a plug-in runs. Its executable is started from an argument vector (never a shell):
//     <executable> <input image path> <output image path>
// with two more environment variables:
//     SOLVANE_PLUGIN_TITLE  the document's title, for the plug-in's window;
//     SOLVANE_PLUGIN_DATA   the path of a file holding the plug-in data word, 8 bytes little-endian;
//                           the plug-in may rewrite it to keep a state between runs.
// The input is an 8-bit RGB TIFF. The plug-in may show its own window; it writes its result to
// the output path in any image format the editor reads and exits with status 0, or exits with
// any other status (its own result: an error, or the user cancelled). The runner waits for it.
class VXPSPluginLauncher : public base::Object {
public:
    // launchPlugin:image: results besides the plug-in's own exit status.
    static constexpr int16_t kResultNoError = 0;
    // The host side failed: the plug-in could not be started, ended by a signal, or left a
    // result that cannot be read or written back.
    static constexpr int16_t kResultHostError = 1;
    // The plug-in succeeded but left the picture as it was (or wrote no result): nothing to add.
    static constexpr int16_t kResultNoChange = -1;
    // The exit status by which a plug-in says the user cancelled it.
    static constexpr int16_t kResultUserCancelled = 128;

    static constexpr const char* kTitleEnvironmentKey = "SOLVANE_PLUGIN_TITLE";
    static constexpr const char* kDataEnvironmentKey = "SOLVANE_PLUGIN_DATA";
    // The query every product link carries.
    static constexpr const char* kLinkQuery = "?utm_source=SolvanePlugin";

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
    void setTitle(const std::string& title) { m_title = title; }
    // Runs the plug-in at pluginPath on the image file at imagePath; on kResultNoError the
    // file holds the plug-in's result (written whole, replacing the old one only once the new
    // one is complete). Any other result leaves the file as it was. Blocks until the plug-in
    // has ended (its window is modal).
    int16_t launchPlugin(const char* pluginPath, const char* imagePath);

    // The plug-in data word shared by every run in the process (0 at start).
    static uint64_t pluginDataWord();
    static void resetPluginDataWordForTesting();

private:
    std::string m_title;
};
