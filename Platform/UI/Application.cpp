#include "Application.h"

#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Window.h"

#include <algorithm>

namespace ui {

const std::string ApplicationWillFinishLaunchingNotification = "ApplicationWillFinishLaunchingNotification";
const std::string ApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
const std::string ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

struct Application::Monitor : base::Object {
    EventMask mask = 0;
    MonitorHandler handler;
};

struct Application::GlobalMonitor : base::Object {
    EventMask mask = 0;
    GlobalMonitorHandler handler;
};

namespace {

// Never destroyed: the application outlives every static that might still reach it while
// the process ends. Destroying it at exit let the destructors of what it held (windows,
// event monitors and the closures they keep) ask for the shared application again while it
// was being torn down, which freed it twice.
std::shared_ptr<Application>& sharedSlot()
{
    static auto* app = new std::shared_ptr<Application>();
    return *app;
}

} // namespace

std::shared_ptr<Application> Application::shared()
{
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<Application>();
    return slot;
}

void Application::setShared(const std::shared_ptr<Application>& app)
{
    sharedSlot() = app;
}

// --- Lifecycle

void Application::finishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    auto& center = base::NotificationCenter::defaultCenter();
    if (auto d = delegate())
        d->applicationWillFinishLaunching(*this);
    center.postNotificationName(ApplicationWillFinishLaunchingNotification, self());
    if (auto d = delegate())
        d->applicationDidFinishLaunching(*this);
    center.postNotificationName(ApplicationDidFinishLaunchingNotification, self());
}

void Application::run()
{
    finishLaunching();
    if (m_terminated)
        return;
    m_running = true;
    base::RunLoop::main().run();
    m_running = false;
}

void Application::stop()
{
    base::RunLoop::main().stop();
}

void Application::terminate()
{
    if (m_terminated || isTerminating())
        return;
    auto d = delegate();
    m_askingToTerminate = true;
    TerminateReply reply = d ? d->applicationShouldTerminate(*this) : TerminateReply::Now;
    m_askingToTerminate = false;
    if (reply == TerminateReply::Later) {
        m_awaitingTerminateReply = true;
        return;
    }
    if (reply == TerminateReply::Cancel) {
        if (onTerminateCancelled)
            onTerminateCancelled();
        return;
    }
    m_terminated = true;
    if (d)
        d->applicationWillTerminate(*this);
    base::NotificationCenter::defaultCenter().postNotificationName(ApplicationWillTerminateNotification, self());
    if (m_running)
        stop();
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!m_awaitingTerminateReply)
        return;
    m_awaitingTerminateReply = false;
    if (!shouldTerminate) {
        if (onTerminateCancelled)
            onTerminateCancelled();
        return;
    }
    m_terminated = true;
    if (auto d = delegate())
        d->applicationWillTerminate(*this);
    base::NotificationCenter::defaultCenter().postNotificationName(ApplicationWillTerminateNotification, self());
    if (m_running)
        stop();
}

void Application::openFiles(const std::vector<std::string>& paths)
{
    if (auto d = delegate())
        d->applicationOpenFiles(*this, paths);
}

// --- Windows

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    return m_windows;
}

std::vector<int> Application::windowNumbers() const
{
    std::vector<int> numbers;
    for (auto& w : m_windows)
        numbers.push_back(w->windowNumber());
    return numbers;
}

std::shared_ptr<Window> Application::windowWithWindowNumber(int number) const
{
    for (auto& w : m_windows) {
        if (w->windowNumber() == number)
            return w;
    }
    return nullptr;
}

void Application::windowDidOrderFront(const std::shared_ptr<Window>& window)
{
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    m_windows.insert(m_windows.begin(), window);
}

void Application::windowDidOrderOut(Window& window)
{
    auto keep = window.self<Window>(); // the list may hold the last reference
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), keep), m_windows.end());
    bool wasKey = keyWindow() == keep;
    bool wasMain = mainWindow() == keep;
    if (wasKey || wasMain)
        window.resignKeyAndMainState();
    // The keyboard goes back where it came from: the window this one belongs to (a menu's,
    // a popover's or a dialog's window), else the main window, so that closing a menu or
    // a panel never makes another document window active.
    if (wasKey && !keyWindow()) {
        for (auto w : { window.parentWindow(), mainWindow() }) {
            if (w && w->isVisible() && w->canBecomeKeyWindow()) {
                w->makeKeyWindow();
                break;
            }
        }
    }
    // Else the front-most window that can takes over. (Taking the keyboard may close
    // other windows, so the list is copied.)
    const auto windows = m_windows;
    for (auto& w : windows) {
        if (!w->isVisible())
            continue;
        if (wasKey && !keyWindow() && w->canBecomeKeyWindow() && !w->isSheet())
            w->makeKeyWindow();
        if (wasMain && !mainWindow() && w->canBecomeMainWindow())
            w->makeMainWindow();
    }
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window)
{
    m_keyWindow = window;
}

void Application::setMainWindow(const std::shared_ptr<Window>& window)
{
    m_mainWindow = window;
}

void Application::windowDidClose()
{
    if (!m_windows.empty() || m_terminated)
        return;
    auto d = delegate();
    if (d && d->applicationShouldTerminateAfterLastWindowClosed(*this)) {
        // After the close has finished.
        auto weak = weakSelf<Application>();
        base::RunLoop::main().post([weak] {
            if (auto app = weak.lock())
                app->terminate();
        });
    }
}

// --- Events

void Application::sendEvent(const Event& event)
{
    auto window = event.window();
    if (!window && event.isKeyEvent())
        window = keyWindow();
    if (!window)
        window = windowWithWindowNumber(event.windowNumber());
    if (window)
        window->sendEvent(event);
}

Application::MonitorToken Application::addLocalMonitorForEvents(EventMask mask, MonitorHandler handler)
{
    auto monitor = std::make_shared<Monitor>();
    monitor->mask = mask;
    monitor->handler = std::move(handler);
    m_monitors.push_back(monitor);
    return monitor;
}

void Application::removeMonitor(const MonitorToken& token)
{
    m_monitors.erase(std::remove_if(m_monitors.begin(), m_monitors.end(),
                                    [&](const std::shared_ptr<Monitor>& m) { return m == token; }),
                     m_monitors.end());
    m_globalMonitors.erase(std::remove_if(m_globalMonitors.begin(), m_globalMonitors.end(),
                                          [&](const std::shared_ptr<GlobalMonitor>& m) { return m == token; }),
                           m_globalMonitors.end());
    announceGlobalMonitorMask();
}

Application::MonitorToken Application::addGlobalMonitorForEvents(EventMask mask, GlobalMonitorHandler handler)
{
    auto monitor = std::make_shared<GlobalMonitor>();
    monitor->mask = mask;
    monitor->handler = std::move(handler);
    m_globalMonitors.push_back(monitor);
    announceGlobalMonitorMask();
    return monitor;
}

EventMask Application::globalMonitorMask() const
{
    EventMask mask = 0;
    for (const auto& monitor : m_globalMonitors)
        mask |= monitor->mask;
    return mask;
}

void Application::announceGlobalMonitorMask()
{
    const EventMask mask = globalMonitorMask();
    if (mask == m_announcedGlobalMask)
        return;
    m_announcedGlobalMask = mask;
    if (onGlobalMonitorMaskChange)
        onGlobalMonitorMaskChange(mask);
}

void Application::reportEventOutsideApplication(const EventPtr& event)
{
    if (!event)
        return;
    auto monitors = m_globalMonitors; // handlers may add or remove monitors
    for (auto& monitor : monitors) {
        bool stillInstalled = std::find(m_globalMonitors.begin(), m_globalMonitors.end(), monitor) != m_globalMonitors.end();
        if (stillInstalled && monitor->handler && event->matches(monitor->mask))
            monitor->handler(event);
    }
}

EventPtr Application::applyLocalMonitors(const EventPtr& event)
{
    EventPtr current = event;
    auto monitors = m_monitors; // handlers may add or remove monitors
    for (auto& monitor : monitors) {
        if (!current)
            break;
        bool stillInstalled = std::find(m_monitors.begin(), m_monitors.end(), monitor) != m_monitors.end();
        if (!stillInstalled || !monitor->handler || !current->matches(monitor->mask))
            continue;
        current = monitor->handler(current);
    }
    return current;
}

void Application::reset()
{
    // Closing the shown tab of a group brings the next one forward: those close in turn.
    auto windows = m_windows;
    while (!windows.empty()) {
        for (auto& w : windows)
            w->close();
        std::vector<std::shared_ptr<Window>> broughtForward;
        for (auto& w : m_windows)
            if (std::find(windows.begin(), windows.end(), w) == windows.end())
                broughtForward.push_back(w);
        windows = std::move(broughtForward);
    }
    m_windows.clear();
    m_keyWindow.reset();
    m_mainWindow.reset();
    m_monitors.clear();
    m_globalMonitors.clear();
    announceGlobalMonitorMask();
    m_delegate.reset();
    m_launched = false;
    m_running = false;
    m_terminated = false;
    m_awaitingTerminateReply = false;
    m_askingToTerminate = false;
    m_active = true;
    m_presentationOptions = 0;
    onKeyEquivalent = nullptr;
}

} // namespace ui
