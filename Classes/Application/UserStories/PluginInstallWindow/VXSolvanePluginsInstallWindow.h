#pragma once

#include "Controls/ImageView.h"
#include "VXSPluginsInstallWindow.h"

#include <memory>
#include <string>

// The host plug-in installation window: the services component's sheet with a fade-in, the
// two status colours and a check mark beside the status of every installed host plug-in.
class VXSolvanePluginsInstallWindow : public VXSPluginsInstallWindow {
public:
    // initWithApplicationName:pluginAppName:applicationUUID:, woken (awakeFromNib) before return.
    static std::shared_ptr<VXSolvanePluginsInstallWindow> create(const std::string& applicationName,
                                                                 const std::string& pluginAppName,
                                                                 const std::string& applicationUUID);
    VXSolvanePluginsInstallWindow(std::string applicationName, std::string pluginAppName, std::string applicationUUID);

    // Fades the content in over 0.2 s, refreshes and starts the installer's checks.
    void awakeFromNib();

    void updateUI() override;
    void updatePhotoshopPluginInstallStatus() override;
    void updateLightroomPluginInstallStatus() override;
    void updateAperturePluginInstallStatus() override;
    void updateElementsPluginInstallStatus() override;
    gfx::Color installedTextColor() const override;
    gfx::Color notInstalledTextColor() const override;

    // The check mark beside a host's status, and its offset from the centre of the status text
    // (the icon ends where the centred text begins).
    std::shared_ptr<ui::ImageView> installedIcon(Host host) const { return m_icons[size_t(host)]; }
    double installIconConstraintConstant(Host host) const { return m_iconConstants[size_t(host)]; }

    // The offset for a status text width and an icon width: minus (icon width + half the text).
    static double iconConstraintConstant(double statusTextWidth, double iconWidth);

private:
    void placeIcon(Host host);

    std::shared_ptr<ui::ImageView> m_icons[4];
    double m_iconConstants[4] = { 0, 0, 0, 0 };
};
