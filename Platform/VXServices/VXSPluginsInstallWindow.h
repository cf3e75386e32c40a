#pragma once

#include "Color.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "NotificationCenter.h"
#include "VXSPluginsInstaller.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>

// The services component's plug-in installation sheet: for each host application (Photoshop,
// Lightroom, Aperture, Photoshop Elements) a status text and an install button. It owns the
// installer's checks and the sheet's life; subclasses restyle the statuses through the
// update hooks and the two text colours.
class VXSPluginsInstallWindow : public ui::Window {
public:
    using Host = VXSPluginsInstaller::Host;

    VXSPluginsInstallWindow(std::string applicationName, std::string pluginAppName, std::string applicationUUID);
    ~VXSPluginsInstallWindow() override;

    const std::string& applicationName() const { return m_applicationName; }
    const std::string& pluginAppName() const { return m_pluginAppName; }
    const std::string& applicationUUID() const { return m_applicationUUID; }
    std::shared_ptr<VXSPluginsInstaller> pluginsInstaller() const { return m_pluginsInstaller; }
    // Tests and embedders may use an installer of their own.
    void setPluginsInstaller(std::shared_ptr<VXSPluginsInstaller> installer) { m_pluginsInstaller = std::move(installer); }

    // --- Interface elements (made by updateUI()).
    std::shared_ptr<ui::TextField> photoshopPluginInstallStatus() const { return m_status[0]; }
    std::shared_ptr<ui::TextField> lightRoomPluginInstallStatus() const { return m_status[1]; }
    std::shared_ptr<ui::TextField> aperturePluginInstallStatus() const { return m_status[2]; }
    std::shared_ptr<ui::TextField> elementsInstallStatus() const { return m_status[3]; }
    std::shared_ptr<ui::TextField> statusField(Host host) const { return m_status[index(host)]; }
    std::shared_ptr<ui::Button> installButton(Host host) const { return m_installButtons[index(host)]; }

    // Shows the sheet on window and starts the status checks; completion runs once, when
    // the sheet closes. A sheet that already shows is not shown again.
    void startForWindow(const ui::WindowPtr& window, std::function<void()> completion = {});
    // Updates outdated installed plug-ins in the background and shows the sheet on window
    // only when one was updated.
    void chekAndReinstallPluginsIfNeedsForWindow(const ui::WindowPtr& window);
    // Ends the sheet and runs the completion.
    void closeWindow();

    // Builds the interface once; later calls only refresh it.
    virtual void updateUI();
    // Refreshes every host's status.
    virtual void adjustInstallerStatus();
    virtual void updatePhotoshopPluginInstallStatus();
    virtual void updateLightroomPluginInstallStatus();
    virtual void updateAperturePluginInstallStatus();
    virtual void updateElementsPluginInstallStatus();
    virtual gfx::Color installedTextColor() const;
    virtual gfx::Color notInstalledTextColor() const;

    // Starts installing the host's plug-in; the status shows the outcome.
    void installPlugin(Host host);

private:
    static size_t index(Host host) { return static_cast<size_t>(host); }
    // Sets the host's status text and colour from the installer (or the failure reason).
    void updateStatus(Host host, const std::string& failure = {});
    void updateStatusForHost(Host host);

    std::string m_applicationName;
    std::string m_pluginAppName;
    std::string m_applicationUUID;
    std::shared_ptr<VXSPluginsInstaller> m_pluginsInstaller;
    std::shared_ptr<ui::TextField> m_status[4];
    std::shared_ptr<ui::Button> m_installButtons[4];
    std::function<void()> m_completion;
    base::ObservationToken m_statusObservation;
    bool m_built = false;
};
