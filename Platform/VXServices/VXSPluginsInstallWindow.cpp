#include "VXSPluginsInstallWindow.h"

#include "VXSLocalization.h"

namespace {

constexpr VXSPluginsInstaller::Host kHosts[] = { VXSPluginsInstaller::Host::Photoshop,
                                                 VXSPluginsInstaller::Host::Lightroom,
                                                 VXSPluginsInstaller::Host::Aperture,
                                                 VXSPluginsInstaller::Host::Elements };
constexpr double kWidth = 420;
constexpr double kRowHeight = 44;

std::string hostTitle(VXSPluginsInstaller::Host host)
{
    return host == VXSPluginsInstaller::Host::Elements ? "Photoshop Elements" : VXSPluginsInstaller::hostName(host);
}

} // namespace

VXSPluginsInstallWindow::VXSPluginsInstallWindow(std::string applicationName, std::string pluginAppName,
                                                 std::string applicationUUID)
    : ui::Window({ 0, 0, kWidth, kRowHeight * 4 + 60 }, ui::WindowStyle::Titled)
    , m_applicationName(std::move(applicationName))
    , m_pluginAppName(std::move(pluginAppName))
    , m_applicationUUID(std::move(applicationUUID))
    , m_pluginsInstaller(VXSPluginsInstaller::sharedInstaller())
{
}

VXSPluginsInstallWindow::~VXSPluginsInstallWindow() = default;

void VXSPluginsInstallWindow::updateUI()
{
    if (!m_built) {
        m_built = true;
        auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kRowHeight * 4 + 60));
        setContentView(content);
        std::weak_ptr<VXSPluginsInstallWindow> weak = self<VXSPluginsInstallWindow>();
        for (size_t row = 0; row < 4; ++row) {
            const Host host = kHosts[row];
            const double y = 60 + kRowHeight * (3 - row);
            auto title = ui::TextField::label(hostTitle(host), { 20, y + 20, 200, 18 });
            content->addSubview(title);
            m_status[row] = ui::TextField::label({}, { 20, y, 260, 18 });
            content->addSubview(m_status[row]);
            m_installButtons[row] = std::make_shared<ui::Button>(ui::Rect(kWidth - 120, y + 4, 100, 28),
                                                                 VXSLocalization::localizedStringForKey("Install"));
            m_installButtons[row]->onAction = [weak, host](ui::Control&) {
                if (auto self = weak.lock())
                    self->installPlugin(host);
            };
            content->addSubview(m_installButtons[row]);
        }
        auto done = std::make_shared<ui::Button>(ui::Rect(kWidth - 120, 16, 100, 28),
                                                 VXSLocalization::localizedStringForKey("Done"));
        done->onAction = [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->closeWindow();
        };
        content->addSubview(done);
    }
}

void VXSPluginsInstallWindow::adjustInstallerStatus()
{
    updatePhotoshopPluginInstallStatus();
    updateLightroomPluginInstallStatus();
    updateAperturePluginInstallStatus();
    updateElementsPluginInstallStatus();
}

void VXSPluginsInstallWindow::updatePhotoshopPluginInstallStatus() { updateStatus(Host::Photoshop); }
void VXSPluginsInstallWindow::updateLightroomPluginInstallStatus() { updateStatus(Host::Lightroom); }
void VXSPluginsInstallWindow::updateAperturePluginInstallStatus() { updateStatus(Host::Aperture); }
void VXSPluginsInstallWindow::updateElementsPluginInstallStatus() { updateStatus(Host::Elements); }

gfx::Color VXSPluginsInstallWindow::installedTextColor() const
{
    return gfx::Color(1, 1, 1, 1);
}

gfx::Color VXSPluginsInstallWindow::notInstalledTextColor() const
{
    return gfx::Color(0.55, 0.55, 0.55, 1);
}

void VXSPluginsInstallWindow::updateStatus(Host host, const std::string& failure)
{
    auto field = m_status[index(host)];
    if (!field)
        return;
    const bool installed = m_pluginsInstaller && m_pluginsInstaller->isPluginInstalled(host);
    std::string text = VXSLocalization::localizedStringForKey(installed ? "Installed" : "Not installed");
    if (!installed && !failure.empty())
        text += " (" + failure + ")";
    field->setStringValue(text);
    field->setTextColor(installed ? installedTextColor() : notInstalledTextColor());
    if (auto button = m_installButtons[index(host)])
        button->setHidden(installed);
}

void VXSPluginsInstallWindow::updateStatusForHost(Host host)
{
    switch (host) {
    case Host::Photoshop:
        updatePhotoshopPluginInstallStatus();
        break;
    case Host::Lightroom:
        updateLightroomPluginInstallStatus();
        break;
    case Host::Aperture:
        updateAperturePluginInstallStatus();
        break;
    case Host::Elements:
        updateElementsPluginInstallStatus();
        break;
    }
}

void VXSPluginsInstallWindow::startForWindow(const ui::WindowPtr& window, std::function<void()> completion)
{
    if (!window || isSheet())
        return;
    m_completion = std::move(completion);
    updateUI();
    adjustInstallerStatus();
    std::weak_ptr<VXSPluginsInstallWindow> weak = self<VXSPluginsInstallWindow>();
    m_statusObservation = base::NotificationCenter::defaultCenter().addObserver(
        kVXSPluginsInstallerStatusDidChangeNotification, m_pluginsInstaller, [weak](const base::Notification& note) {
            auto self = weak.lock();
            if (!self || !note.userInfo.isDictionary())
                return;
            const base::Value& hostName = note.userInfo["host"];
            for (Host host : kHosts) {
                if (hostName.isString() && hostName.asString() == VXSPluginsInstaller::hostName(host))
                    self->updateStatusForHost(host);
            }
        });
    window->beginSheet(self<ui::Window>());
    if (m_pluginsInstaller) {
        for (Host host : kHosts)
            m_pluginsInstaller->validateInstallStatusAsync(host);
    }
}

void VXSPluginsInstallWindow::chekAndReinstallPluginsIfNeedsForWindow(const ui::WindowPtr& window)
{
    if (!m_pluginsInstaller || !window)
        return;
    std::weak_ptr<ui::Window> weakWindow = window;
    // The window stays alive while the check runs.
    auto keep = self<VXSPluginsInstallWindow>();
    m_pluginsInstaller->checkAndUpdatePluginsAsync([keep, weakWindow](bool updatedAny) {
        auto window = weakWindow.lock();
        if (updatedAny && window)
            keep->startForWindow(window);
    });
}

void VXSPluginsInstallWindow::installPlugin(Host host)
{
    if (!m_pluginsInstaller)
        return;
    std::weak_ptr<VXSPluginsInstallWindow> weak = self<VXSPluginsInstallWindow>();
    m_pluginsInstaller->installPluginAsync(host, [weak, host](bool, const std::string& reason) {
        if (auto self = weak.lock()) {
            self->updateStatusForHost(host);
            if (!reason.empty())
                self->updateStatus(host, reason);
        }
    });
}

void VXSPluginsInstallWindow::closeWindow()
{
    auto keep = self<VXSPluginsInstallWindow>();
    m_statusObservation = {};
    if (auto parent = sheetParent())
        parent->endSheet(keep);
    orderOut();
    if (auto completion = std::move(m_completion)) {
        m_completion = nullptr;
        completion();
    }
}
