#include "VXSPluginsInstaller.h"

#include "DispatchQueue.h"
#include "FileManager.h"
#include "NotificationCenter.h"

const std::string kVXSPluginsInstallerStatusDidChangeNotification = "kVXSPluginsInstallerStatusDidChangeNotification";

std::shared_ptr<VXSPluginsInstaller> VXSPluginsInstaller::sharedInstaller()
{
    static const std::shared_ptr<VXSPluginsInstaller> shared = std::make_shared<VXSPluginsInstaller>();
    return shared;
}

std::string VXSPluginsInstaller::VXApplicationSupportFolderPath()
{
    return base::FileManager::applicationSupportDirectory() + "/Veltrix";
}

std::string VXSPluginsInstaller::hostName(Host host)
{
    switch (host) {
    case Host::Photoshop: return "Photoshop";
    case Host::Lightroom: return "Lightroom";
    case Host::Aperture: return "Aperture";
    case Host::Elements: return "Elements";
    }
    return {};
}

bool VXSPluginsInstaller::isPluginInstalled(Host host) const
{
    std::lock_guard lock(m_mutex);
    return m_installed[static_cast<int>(host)];
}

bool VXSPluginsInstaller::isPhotoshopPluginInstalled() const { return isPluginInstalled(Host::Photoshop); }
bool VXSPluginsInstaller::isLightroomPluginInstalled() const { return isPluginInstalled(Host::Lightroom); }
bool VXSPluginsInstaller::isAperturePluginInstalled() const { return isPluginInstalled(Host::Aperture); }
bool VXSPluginsInstaller::isElementsPluginInstalled() const { return isPluginInstalled(Host::Elements); }

bool VXSPluginsInstaller::isInstalledOnThisSystem(Host) const
{
    // None of the host applications runs on this system, so none of their plug-ins can be.
    return false;
}

void VXSPluginsInstaller::validateInstallStatusAsync(Host host, StatusCompletion completion)
{
    auto self = this->self<VXSPluginsInstaller>();
    base::DispatchQueue::main()->async([self, host, completion = std::move(completion)] {
        bool installed = self->isInstalledOnThisSystem(host);
        {
            std::lock_guard lock(self->m_mutex);
            self->m_installed[static_cast<int>(host)] = installed;
        }
        base::NotificationCenter::defaultCenter().postNotificationName(
            kVXSPluginsInstallerStatusDidChangeNotification, self,
            base::Value::Dictionary { { "host", hostName(host) }, { "installed", installed } });
        if (completion)
            completion(installed);
    });
}

void VXSPluginsInstaller::validatePhotoshopInstallStatusAsync(StatusCompletion c) { validateInstallStatusAsync(Host::Photoshop, std::move(c)); }
void VXSPluginsInstaller::validateLightroomInstallStatusAsync(StatusCompletion c) { validateInstallStatusAsync(Host::Lightroom, std::move(c)); }
void VXSPluginsInstaller::validateApertureInstallStatusAsync(StatusCompletion c) { validateInstallStatusAsync(Host::Aperture, std::move(c)); }
void VXSPluginsInstaller::validateElementsInstallStatusAsync(StatusCompletion c) { validateInstallStatusAsync(Host::Elements, std::move(c)); }

void VXSPluginsInstaller::checkAndUpdatePluginsAsync(std::function<void(bool)> completion)
{
    base::DispatchQueue::main()->async([completion = std::move(completion)] {
        if (completion)
            completion(false);
    });
}

void VXSPluginsInstaller::installPluginAsync(Host host, std::function<void(bool, const std::string&)> completion)
{
    base::DispatchQueue::main()->async([host, completion = std::move(completion)] {
        if (completion)
            completion(false, hostName(host) + " is not installed on this system");
    });
}
