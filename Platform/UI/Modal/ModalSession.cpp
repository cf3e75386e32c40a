#include "ModalSession.h"

#include "Application.h"
#include "Log.h"
#include "QuitSignals.h"
#include "Screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

struct Session {
    WindowPtr window;
    bool done = false;
    int code = ModalResponse::Abort;
};

ModalSession::Runner& runnerSlot()
{
    static ModalSession::Runner runner;
    return runner;
}

std::vector<std::shared_ptr<Session>>& sessions()
{
    static std::vector<std::shared_ptr<Session>> stack;
    return stack;
}

// Centred across the parent's frame and a little above its middle, as far as the screen's
// visible frame allows.
void centerOver(Window& window, Rect parent)
{
    const Rect screen = Screen::main().visibleFrame();
    const Size size = window.frame().size;
    double x = parent.minX() + std::floor((parent.width() - size.width) / 2);
    double y = parent.minY() + std::floor((parent.height() - size.height) * 2 / 3);
    x = std::clamp(x, screen.minX(), std::max(screen.minX(), screen.maxX() - size.width));
    y = std::clamp(y, screen.minY(), std::max(screen.minY(), screen.maxY() - size.height));
    window.setFrameOrigin({ x, y });
}

} // namespace

void ModalSession::setRunner(Runner runner)
{
    runnerSlot() = std::move(runner);
}

bool ModalSession::hasRunner()
{
    return static_cast<bool>(runnerSlot());
}

int ModalSession::runModalForWindow(const WindowPtr& window)
{
    return runModalForWindow(window, {});
}

int ModalSession::runModalForWindow(const WindowPtr& window, std::function<bool()> withdrawnWhen)
{
    if (!window)
        return ModalResponse::Abort;
    if (!hasRunner()) {
        VXLogWarning("no display to run the modal window \"", window->title(), "\"; it ends without an answer");
        return ModalResponse::Abort;
    }
    auto session = std::make_shared<Session>();
    session->window = window;
    sessions().push_back(session);

    auto app = Application::shared();
    std::weak_ptr<Session> weak = session;
    EventMask mask = eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown)
        | eventMaskFor(EventType::OtherMouseDown) | eventMaskFor(EventType::KeyDown) | eventMaskFor(EventType::ScrollWheel);
    auto monitor = app->addLocalMonitorForEvents(mask, [weak](const EventPtr& e) -> EventPtr {
        auto s = weak.lock();
        if (!s || s->done)
            return e;
        auto w = e->window();
        // The modal window, its sheets and the borderless windows it opens (menus) answer.
        if (!w || w == s->window || w->sheetParent() == s->window || w->styleMask() == WindowStyle::Borderless)
            return e;
        return nullptr;
    });

    // The session belongs to the window the user works in: it shows over that window and
    // stays above it, and the keyboard goes back there when it ends.
    bool adopted = false;
    if (!window->parentWindow()) {
        auto main = app->mainWindow();
        if (main && main != window && main->isVisible()) {
            window->setParentWindow(main);
            adopted = true;
        }
    }
    if (auto parent = window->parentWindow())
        centerOver(*window, parent->frame());
    else
        window->center();
    window->makeKeyAndOrderFront();
    auto runner = runnerSlot();
    {
        // A save asked for that has not begun to write waits for this answer: it is not
        // under way meanwhile, so a request to quit is not held off by the user's thinking.
        base::QuitSignals::SaveAwaitsUser awaiting(base::QuitSignals::savesBeforeWriting());
        runner(window, [weak, &withdrawnWhen] {
            auto s = weak.lock();
            return !s || s->done || (withdrawnWhen && withdrawnWhen());
        });
    }
    app->removeMonitor(monitor);
    auto& stack = sessions();
    stack.erase(std::remove(stack.begin(), stack.end(), session), stack.end());
    window->orderOut();
    if (adopted)
        window->setParentWindow(nullptr);
    return session->done ? session->code : ModalResponse::Abort;
}

void ModalSession::stopModalWithCode(int code)
{
    auto& stack = sessions();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!(*it)->done) {
            (*it)->done = true;
            (*it)->code = code;
            return;
        }
    }
}

WindowPtr ModalSession::modalWindow()
{
    auto& stack = sessions();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!(*it)->done)
            return (*it)->window;
    }
    return nullptr;
}

} // namespace ui
