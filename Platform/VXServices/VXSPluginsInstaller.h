#pragma once

#include "Object.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Posted on the default centre (object: the installer) whenever a status check finishes;
// userInfo {"host": "Photoshop" | "Lightroom" | "Aperture" | "Elements", "installed": bool}.
extern const std::string kVXSPluginsInstallerStatusDidChangeNotification;

// Installs and checks the editor's plug-ins for host applications. None of the hosts exists
// on this system, so every check finds the plug-in not installed and nothing is installed or
// updated. Checks answer asynchronously on the main queue, as callers expect.
class VXSPluginsInstaller : public base::Object {
public:
    enum class Host { Photoshop, Lightroom, Aperture, Elements };

    static std::shared_ptr<VXSPluginsInstaller> sharedInstaller();
    // The maker's folder in the user's application support folder.
    static std::string VXApplicationSupportFolderPath();

    // Installed flags as of the last finished check (false before any check).
    bool isPhotoshopPluginInstalled() const;
    bool isLightroomPluginInstalled() const;
    bool isAperturePluginInstalled() const;
    bool isElementsPluginInstalled() const;
    bool isPluginInstalled(Host host) const;

    // Each check updates the flag and then, on the main queue, posts the status notification and
    // calls completion (when given) with the result, once.
    using StatusCompletion = std::function<void(bool installed)>;
    void validatePhotoshopInstallStatusAsync(StatusCompletion completion = {});
    void validateLightroomInstallStatusAsync(StatusCompletion completion = {});
    void validateApertureInstallStatusAsync(StatusCompletion completion = {});
    void validateElementsInstallStatusAsync(StatusCompletion completion = {});
    void validateInstallStatusAsync(Host host, StatusCompletion completion = {});

    // Updates installed plug-ins that are out of date; completion(updatedAny) on the main
    // queue. With no host plug-in installed there is never anything to update.
    void checkAndUpdatePluginsAsync(std::function<void(bool updatedAny)> completion = {});
    // Installing needs the host application; completion(false, reason) on the main queue.
    void installPluginAsync(Host host, std::function<void(bool installed, const std::string& reason)> completion);

    static std::string hostName(Host host);

private:
    bool isInstalledOnThisSystem(Host host) const;

    mutable std::mutex m_mutex;
    bool m_installed[4] = { false, false, false, false };
};
