#include "Application/UserStories/PluginInstallWindow/VXSolvanePluginsInstallWindow.h"

#include "Animation.h"
#include "Layer.h"
#include "Text.h"
#include "VXSColor.h"

namespace {

constexpr double kIconSide = 16;

} // namespace

std::shared_ptr<VXSolvanePluginsInstallWindow> VXSolvanePluginsInstallWindow::create(const std::string& applicationName,
                                                                                     const std::string& pluginAppName,
                                                                                     const std::string& applicationUUID)
{
    auto window = std::make_shared<VXSolvanePluginsInstallWindow>(applicationName, pluginAppName, applicationUUID);
    window->awakeFromNib();
    return window;
}

VXSolvanePluginsInstallWindow::VXSolvanePluginsInstallWindow(std::string applicationName, std::string pluginAppName,
                                                             std::string applicationUUID)
    : VXSPluginsInstallWindow(std::move(applicationName), std::move(pluginAppName), std::move(applicationUUID))
{
}

void VXSolvanePluginsInstallWindow::awakeFromNib()
{
    updateUI();
    if (auto content = contentView()) {
        content->setWantsLayer(true);
        content->setAlphaValue(0);
        if (auto layer = content->layer()) {
            auto fade = ui::BasicAnimation::animationWithKeyPath("opacity");
            fade->setFromValue(0.0);
            fade->setToValue(1.0);
            fade->setDuration(0.2);
            layer->addAnimation(fade, "opacity");
        }
        content->setAlphaValue(1);
    }
    adjustInstallerStatus();
    if (auto installer = pluginsInstaller()) {
        installer->checkAndUpdatePluginsAsync();
        installer->validatePhotoshopInstallStatusAsync();
        installer->validateLightroomInstallStatusAsync();
        installer->validateApertureInstallStatusAsync();
        installer->validateElementsInstallStatusAsync();
    }
}

void VXSolvanePluginsInstallWindow::updateUI()
{
    VXSPluginsInstallWindow::updateUI();
    auto content = contentView();
    if (!content || m_icons[0])
        return;
    // The editor's dark sheet, on which the host names and the two status colours read.
    setBackgroundColor(VXSColor::vxColorWithRed(38, 38, 40, 1));
    const gfx::Image check = gfx::Image::named("plugin_installed_check", { kIconSide, kIconSide }, 2.0);
    for (Host host : { Host::Photoshop, Host::Lightroom, Host::Aperture, Host::Elements }) {
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kIconSide, kIconSide), check);
        icon->setHidden(true);
        content->addSubview(icon);
        m_icons[size_t(host)] = icon;
    }
}

void VXSolvanePluginsInstallWindow::updatePhotoshopPluginInstallStatus()
{
    VXSPluginsInstallWindow::updatePhotoshopPluginInstallStatus();
    placeIcon(Host::Photoshop);
}

void VXSolvanePluginsInstallWindow::updateLightroomPluginInstallStatus()
{
    VXSPluginsInstallWindow::updateLightroomPluginInstallStatus();
    placeIcon(Host::Lightroom);
}

void VXSolvanePluginsInstallWindow::updateAperturePluginInstallStatus()
{
    VXSPluginsInstallWindow::updateAperturePluginInstallStatus();
    placeIcon(Host::Aperture);
}

void VXSolvanePluginsInstallWindow::updateElementsPluginInstallStatus()
{
    VXSPluginsInstallWindow::updateElementsPluginInstallStatus();
    placeIcon(Host::Elements);
}

gfx::Color VXSolvanePluginsInstallWindow::installedTextColor() const
{
    return gfx::Color::fromCalibratedRGBA(0, 155 / 255.0, 149 / 255.0, 1.0);
}

gfx::Color VXSolvanePluginsInstallWindow::notInstalledTextColor() const
{
    return gfx::Color::fromCalibratedRGBA(140 / 255.0, 140 / 255.0, 140 / 255.0, 1.0);
}

double VXSolvanePluginsInstallWindow::iconConstraintConstant(double statusTextWidth, double iconWidth)
{
    return -(iconWidth + statusTextWidth / 2);
}

void VXSolvanePluginsInstallWindow::placeIcon(Host host)
{
    auto icon = m_icons[size_t(host)];
    auto status = statusField(host);
    if (!icon)
        return;
    auto installer = pluginsInstaller();
    if (!installer || !installer->isPluginInstalled(host) || !status) {
        icon->setHidden(true);
        return;
    }
    const double textWidth = gfx::Text::measure(status->stringValue(), status->font()).width;
    const double constant = iconConstraintConstant(textWidth, kIconSide);
    m_iconConstants[size_t(host)] = constant;
    // The icon's leading edge sits at the status text's centre plus the constant.
    const ui::Rect frame = status->frame();
    icon->setFrame(ui::Rect(frame.midX() + constant, frame.midY() - kIconSide / 2, kIconSide, kIconSide));
    icon->setHidden(false);
}
