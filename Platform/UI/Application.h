#pragma once

#include "Event.h"
#include "Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Application;
class Window;

// Posted with the application as object.
extern const std::string ApplicationWillFinishLaunchingNotification;
extern const std::string ApplicationDidFinishLaunchingNotification;
extern const std::string ApplicationWillTerminateNotification;

enum class TerminateReply { Cancel, Now, Later };

// What the application asks and tells its delegate. All optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    virtual void applicationWillFinishLaunching(Application&) {}
    virtual void applicationDidFinishLaunching(Application&) {}
    virtual void applicationOpenFiles(Application&, const std::vector<std::string>&) {}
    virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::Now; }
    virtual bool applicationShouldTerminateAfterLastWindowClosed(Application&) { return false; }
    virtual void applicationWillTerminate(Application&) {}
};

// The process's application: its shown windows (front to back), the key and main
// window, local event monitors, launching and terminating. run() drives the main run loop.
class Application : public Responder {
public:
    using MonitorHandler = std::function<EventPtr(const EventPtr&)>;
    using MonitorToken = std::shared_ptr<base::Object>;
    using GlobalMonitorHandler = std::function<void(const EventPtr&)>;

    static std::shared_ptr<Application> shared();
    // Installs a subclass as the shared application (before anything asks for it).
    static void setShared(const std::shared_ptr<Application>& app);

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ApplicationDelegate>& delegate) { m_delegate = delegate; }

    // --- Lifecycle
    // Will-finish and did-finish launching (once).
    void finishLaunching();
    bool isLaunched() const { return m_launched; }
    // Finishes launching if needed and runs the main run loop until stop() or terminate().
    void run();
    bool isRunning() const { return m_running; }
    void stop();
    // Asks the delegate; when it agrees, tells it and posts the will-terminate notification,
    // then stops the run loop. The process ends when run() returns. While the delegate is
    // being asked, or its answer is awaited, a quit is under way: asking again does nothing
    // (one question however often the user or the system asks to quit).
    void terminate();
    // The answer to a TerminateReply::Later.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminated() const { return m_terminated; }
    // Whether a terminate() is waiting for its answer.
    bool isTerminating() const { return m_askingToTerminate || m_awaitingTerminateReply; }
    // Told each time a terminate() ends without terminating (the delegate or the user
    // cancelled the quit). Kept by reset().
    std::function<void()> onTerminateCancelled;
    // The status the process ends with (0 unless something failed; main returns it).
    int exitStatus() const { return m_exitStatus; }
    void setExitStatus(int status) { m_exitStatus = status; }
    void openFiles(const std::vector<std::string>& paths);

    // --- Windows
    // The shown windows, front to back.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::vector<int> windowNumbers() const;
    std::shared_ptr<Window> windowWithWindowNumber(int number) const;
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    std::shared_ptr<Window> mainWindow() const { return m_mainWindow.lock(); }

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    uint64_t presentationOptions() const { return m_presentationOptions; }
    void setPresentationOptions(uint64_t options) { m_presentationOptions = options; }

    // --- Events
    // Delivers an event to its window (key events without one go to the key window).
    void sendEvent(const Event& event);
    // The handler sees every event matching mask before its window does; it returns the
    // event (or a changed one) to pass it on, or null to swallow it. Keep the token to
    // remove the monitor.
    MonitorToken addLocalMonitorForEvents(EventMask mask, MonitorHandler handler);
    // Removes a local or a global monitor.
    void removeMonitor(const MonitorToken& token);
    // Runs the monitors over an event; null when one swallowed it.
    EventPtr applyLocalMonitors(const EventPtr& event);
    // The handler sees the matching events that went to other applications; it cannot
    // change them. The display reports what it learns of them through
    // reportEventOutsideApplication(): pointer events carry their location in screen
    // coordinates (they have no window).
    MonitorToken addGlobalMonitorForEvents(EventMask mask, GlobalMonitorHandler handler);
    // Runs the global monitors over an event that went to another application (its window
    // is none of ours).
    void reportEventOutsideApplication(const EventPtr& event);
    // The kinds of events the installed global monitors want; 0 when there are none.
    EventMask globalMonitorMask() const;
    // Told the new globalMonitorMask() whenever it changes, so that the display listens to
    // other applications' input only for the kinds someone wants. Kept by reset().
    std::function<void(EventMask)> onGlobalMonitorMaskChange;
    // Offered key equivalents no window handled (the main menu hooks in here).
    std::function<bool(const Event&)> onKeyEquivalent;

    // Closes every window and forgets launch state, monitors and delegate (tests).
    void reset();

private:
    friend class Window;

    void windowDidOrderFront(const std::shared_ptr<Window>& window);
    void windowDidOrderOut(Window& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void setMainWindow(const std::shared_ptr<Window>& window);
    void windowDidClose();

    std::weak_ptr<ApplicationDelegate> m_delegate;
    std::vector<std::shared_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
    std::weak_ptr<Window> m_mainWindow;
    struct Monitor;
    std::vector<std::shared_ptr<Monitor>> m_monitors;
    struct GlobalMonitor;
    std::vector<std::shared_ptr<GlobalMonitor>> m_globalMonitors;
    EventMask m_announcedGlobalMask = 0;
    void announceGlobalMonitorMask();
    bool m_launched = false;
    bool m_running = false;
    bool m_terminated = false;
    int m_exitStatus = 0;
    bool m_awaitingTerminateReply = false;
    bool m_askingToTerminate = false;
    bool m_active = true;
    uint64_t m_presentationOptions = 0;
};

} // namespace ui
