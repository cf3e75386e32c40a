#pragma once

#include "Backend.h"
#include "EventTranslator.h"
#include "X11Clipboard.h"
#include "X11GlobalEvents.h"
#include "X11PointerEvent.h"
#include "Window.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace display {

// Shows every shown ui::Window as a native window through SDL2 (X11 or Wayland) and
// feeds the native input back into the UI layer.
//
// - Before the run loop sleeps it makes the screen match the windows: native windows for
//   windows shown since, none for windows ordered out; title, frame, minimum and maximum
//   size, full screen, minimised state and the key window follow; then each window whose
//   views need display is drawn and only its dirty part is copied to the screen. Nothing
//   changed, nothing is drawn: an idle application sleeps in the wait for the next event.
// - The run loop sleeps in SDL's event wait; timers bound the wait and posts from any
//   thread wake it through SDL's queue, so input, timers and posted work interleave.
// - Input is taken in batches: everything that has come, with runs of pointer motion
//   merged into their newest position, handled in order for about a frame's time; what is
//   left waits until the run loop's work has had its turn and the windows were drawn
//   (once a frame while work or input keeps coming). A frame lasts at least twice as long
//   as its drawing took, so that a starved application still spends most of its time on
//   input and work and catches up.
// - Moves, resizes, close buttons, focus and minimising by the window manager go back to
//   the window (and so its delegate and observers). A click the window manager keeps for
//   itself (Alt-click) reaches the window as the pointer leaving it (whether the manager's
//   grab shows or not: a press with Alt held that no window gets does the same).
// - The pointer shows ui::Cursor::current(); the general pasteboard's text and PNG images
//   follow the system clipboard both ways (images on X11; elsewhere SDL carries text
//   only); files dropped on a window go to DragAndDrop::dropFiles.
// - Input in other applications goes to the application's global monitors: on X11 from
//   the server's raw input (X11GlobalEvents); elsewhere the keyboard going to another
//   application is reported as a press there.
// - Modal sessions run nested: events and the run loop's work are handled until the
//   session is done (scripted test answers still come first, see ui::Alert).
//
// Borderless windows (menus, popovers, pop-up lists, the lens) stay on top and out of the
// task bar; sheets are borderless and tied to their parent window.
//
// On a desktop, with a window manager or without one:
// - A window's position is read from the server at every configure event, synthetic or
//   not, so what opens from it (menus, popovers, sheets) opens where it now is.
// - A window with a parent window (a sheet, a dialog, a menu or popover) is transient for
//   it: dialogs and sheets are typed as dialogs, modal ones as modal, so that window
//   managers keep them above their window; raising a window raises them with it.
// - The system focus moving to a window makes it key and main, unless its own menu,
//   popover, sheet or dialog has the keyboard.
// - The screen's visible frame is the work area less the window manager's decorations, so
//   that a window filling it fits on the screen with its title bar.
// - A window's frame is where the window itself is, never the window manager's frame
//   around it: a new document window (a relaunch's, or a tab's shown in place of another)
//   is created with room left for the decorations known so far, and once the window
//   manager says what it draws around it, the window goes to the frame asked for, fitted
//   into the work area. What the server reports meanwhile does not move the frame.
// - A window leaving full screen goes back to the frame it had, its decorations measured as
//   they were before (the window manager tells of them again only once it has placed it).
class SDLBackend final : public Backend {
public:
    // Null, with the reason, when no display can be opened.
    static std::unique_ptr<SDLBackend> open(const LaunchOptions& options, std::string* reason = nullptr);
    ~SDLBackend() override;

    bool isHeadless() const override { return false; }

    // Makes the screen match the windows now (the run loop does it before each wait).
    void synchronize();
    // Waits up to maxSeconds for input (or a wake-up) and handles what came; with input
    // still waiting from before, it does not wait.
    void waitForEvents(double maxSeconds);

    // For tests and tools: the native window of a shown window (0 when it has none), its
    // X11 window id (0 elsewhere), and how many times anything was copied to the screen.
    uint32_t nativeWindowID(const ui::Window& window) const;
    unsigned long x11WindowID(const ui::Window& window) const;
    uint64_t framesPresented() const { return m_framesPresented; }
    // SDL units (screen pixels on X11) per point.
    double unitsPerPoint() const { return m_unitsPerPoint; }

private:
    struct NativeWindow;

    explicit SDLBackend(LaunchOptions options);
    bool initialize(std::string* reason);
    void wait(double maxSeconds);
    void wake();
    // Moves what SDL holds into the backlog (wake-ups are taken on the way).
    void takeQueuedEvents();
    void handle(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    // What the X events the backend reads itself say about a window.
    enum class WindowNotice { Configured = 1, Decorated = 2, PointerTaken = 3, ButtonPressed = 4 };
    static int windowNoticeFilter(void* backend, SDL_Event* event);
    void handleWindowNotice(WindowNotice notice, uintptr_t x11Window);
    // Pointer input the X server reports to a window outside it while a button is held,
    // made into SDL's events with the pointer where it is (SDL itself keeps the pointer inside
    // the window, and drops or misplaces these); false for any other event.
    bool rewriteOutsidePointerEvent(const SDL_SysWMmsg& message, SDL_Event* event);
    // Fixes up a pointer event SDL made; false when it is one to drop.
    bool amendPointerEvent(SDL_Event* event);
    void windowFocused(NativeWindow& native, ui::Window& window);
    // The window's frame follows where the server says its native window is.
    void readPosition(NativeWindow& native, ui::Window& window);
    SDL_Point nativeOrigin(const NativeWindow& native) const;
    void decorationsKnown(NativeWindow& native, ui::Window& window);
    // Another client (the window manager) grabbed the pointer away from the window: the
    // window hears that the pointer left it.
    void pointerTaken(ui::Window& window);
    // A press was read that none of the windows got (it went to another client).
    void pressTakenElsewhere();
    void raiseWithTransients(const ui::Window& window);
    void handleDrop(const SDL_DropEvent& event);
    void deliver(const ui::EventPtr& event);

    void updateScreen();
    NativeWindow* nativeFor(uint32_t sdlID);
    // The native window of an X window of ours; null for another's.
    NativeWindow* nativeForX11(unsigned long x11Window);
    // The X windows of every window shown (none elsewhere).
    std::vector<unsigned long> ownX11Windows() const;
    NativeWindow& ensureNative(const ui::WindowPtr& window);
    void destroyNative(NativeWindow& native);
    void syncAttributes(NativeWindow& native, ui::Window& window);
    void present(NativeWindow& native, ui::Window& window);
    void updateKeyWindow();
    void keepKeyboardWith(const ui::WindowPtr& window);
    void applyCursor();
    void exportClipboard();
    void importClipboard();
    void runModal(const ui::WindowPtr& window, const std::function<bool()>& isDone);
    void startGlobalEvents();

    // SDL position of a frame's top-left corner, and the frame of an SDL rectangle.
    SDL_Point sdlOrigin(const ui::Rect& frame) const;
    ui::Rect frameFor(int x, int y, int width, int height) const;

    std::map<int, std::unique_ptr<NativeWindow>> m_natives; // by window number
    EventTranslator m_translator;
    double m_unitsPerPoint = 1.0;
    double m_screenHeight = 0; // in SDL units
    // What the window manager draws around a titled window (SDL units); zero without one.
    struct Decorations {
        int top = 0, left = 0, bottom = 0, right = 0;
    } m_decorations;
    uint32_t m_wakeEventType = 0;
    uint32_t m_windowNoticeEventType = 0; // X11 only
    // The X event being read was pointer input outside its window, made into an SDL event of
    // its own: SDL's pointer events for the same X event (clamped to the window) go.
    bool m_outsidePointerEvent = false;
    // A button went down somewhere and no window has had the press yet.
    bool m_pressUnclaimed = false;
    // Where the pointer was last reported, in the window's own pixels: moves after one
    // outside the window are measured from there, not from where SDL clamped it.
    struct PointerPlace {
        uint32_t windowID = 0;
        int x = 0, y = 0;
        bool outside = false;
    } m_lastPointer;
    std::atomic<bool> m_wakePending { false };
    // Held while a wake-up goes to SDL, from any thread.
    std::mutex m_wakeLock;
    // The X server went away (set on the thread that found it; the main thread reads it).
    std::atomic<bool> m_displayLost { false };
    // SDL's connection, or any other of this process, was lost: nothing can be shown, and
    // SDL's calls that wait for the server would wait for ever.
    bool displayGone() const;
    bool m_watchingConnection = false;
    bool m_endedForLostDisplay = false;
    // Input taken from SDL and not handled yet, oldest first.
    std::deque<SDL_Event> m_backlog;
    std::chrono::steady_clock::time_point m_lastSynchronize {};
    // How long the last drawing of the windows took, and the time between two drawings
    // while work is due: a frame, or twice as long as the last drawing took when that is
    // longer.
    std::chrono::steady_clock::duration m_lastDrawDuration {};
    std::chrono::steady_clock::duration frameInterval() const;
    uint64_t m_framesPresented = 0;
    std::weak_ptr<ui::Window> m_lastKeyWindow;
    // While a menu or popover is the key window: the window it belongs to.
    std::weak_ptr<ui::Window> m_keyPopupOwner;
    bool m_cursorDirty = true;
    std::map<int, SDL_Cursor*> m_systemCursors;
    SDL_Cursor* m_imageCursor = nullptr;
    std::weak_ptr<ui::Cursor> m_imageCursorSource;
    // The system clipboard: X11's own when there is one (text and images), else SDL's (text).
    std::unique_ptr<X11Clipboard> m_clipboard;
    // Other applications' input for the global monitors (X11 only).
    std::unique_ptr<X11GlobalEvents> m_globalEvents;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int64_t m_exportedChangeCount = -1;
    std::string m_clipboardText;
    uint64_t m_importedStamp = 0;
    std::vector<std::string> m_droppedFiles;
    uint32_t m_dropWindow = 0;
};

} // namespace display
