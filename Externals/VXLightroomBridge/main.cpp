// SolvaneBridge: starts the application in plug-in mode on files a photo library prepared,
// has it export its preset information to a path, or reports the bridge's version.

#include "Backend.h"
#include "Bundle.h"
#include "FileManager.h"
#include "VXAlert.h"
#include "VXLauncher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kWaitFlag = "-VXWait";
const std::string kExportPresetsFlag = "-VXExportPresets";
const std::string kVersionFlag = "-VXVersion";
const std::string kAppBundlePathFlag = "-VXAppBundlePath";
const std::string kOwnerFlag = "-VXLightroomPluginOwner";
const std::string kPluginModeFlag = "-VXPluginMode";
const std::string kVersion = "1.0.10";
const std::string kApplicationName = "Solvane";

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isExistingFile(const std::string& path)
{
    return base::FileManager::fileExists(path) && !base::FileManager::isDirectory(path);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);

    bool wait = false;
    bool exportPresets = false;
    bool version = false;
    bool hasBundlePath = false;
    std::string bundlePath;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == kWaitFlag) {
            wait = true;
        } else if (argument == kExportPresetsFlag) {
            exportPresets = true;
        } else if (argument == kVersionFlag) {
            version = true;
        } else if (argument == kAppBundlePathFlag && i + 1 < arguments.size()) {
            hasBundlePath = true;
            bundlePath = arguments[++i];
        }
    }

    if (version) {
        // The version text is plain ASCII, which is also its Mac OS Roman form.
        std::fwrite(kVersion.data(), 1, kVersion.size(), stdout);
        std::fflush(stdout);
        return 0;
    }

    auto launcher = std::make_shared<VXLauncher>();

    // File-list mode: one new instance per file, each waited for except the last.
    if (!arguments.empty() && std::all_of(arguments.begin(), arguments.end(), isExistingFile)) {
        std::string appURL = VXLauncher::targetedAppURL();
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            bool isLast = i + 1 == arguments.size();
            launcher->launchApplicationAtURL(appURL, { arguments[i], kOwnerFlag, kPluginModeFlag }, !isLast, false);
        }
        return 0;
    }

    std::string appURL = hasBundlePath ? bundlePath : VXLauncher::targetedAppURL();
    bool bundleExists = !appURL.empty() && base::FileManager::isDirectory(appURL);
    bool isTargetedApp = bundleExists && equalsIgnoringCase(base::Bundle(appURL).bundleIdentifier(),
                                                            VXLauncher::targetedAppId());
    if (!isTargetedApp) {
        if (!exportPresets) {
            // The window is shown where a display answers; otherwise the text goes to
            // standard error.
            std::unique_ptr<display::Backend> backend;
            if (!VXAlert::isHeadlessWithoutABackend()) {
                backend = display::Backend::start(display::LaunchOptions {});
                VXAlert::setDisplayAvailable(!backend->isHeadless());
            }
            auto alert = std::make_shared<VXAlert>("Error", "Could not find " + kApplicationName + " on your computer.");
            alert->run();
        }
        return 0;
    }

    std::vector<std::string> passedOn;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == kWaitFlag) continue;
        if (arguments[i] == kAppBundlePathFlag) {
            ++i; // the path after it, when there is one
            continue;
        }
        passedOn.push_back(arguments[i]);
    }
    passedOn.push_back(kOwnerFlag);
    passedOn.push_back(kPluginModeFlag);

    launcher->launchApplicationAtURL(appURL, passedOn, wait, exportPresets);
    return 0;
}
