#include "SDLBackend.h"

#include "Application.h"
#include "ApplicationActivity.h"
#include "Clock.h"
#include "Compositor.h"
#include "Cursor.h"
#include "Modal/DraggingDestination.h"
#include "Log.h"
#include "Modal/ModalSession.h"
#include "Modal/Pasteboard.h"
#include "RunLoop.h"
#include "Screen.h"
#include "X11ConnectionLoss.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace display {

// Defined next to SDL's X11 declarations, which do not mix with the UI headers.
unsigned long x11WindowOf(SDL_Window* window);
double x11ResourceDPI();
void installX11ErrorLogger();
void x11WatchConnectionLoss(SDL_Window* window, std::atomic<bool>* lost);
void x11GuardPropertyNotices(SDL_Window* window);
void x11ForgetPropertyNoticeGuards();
void x11WindowWillBeDestroyed(SDL_Window* window);
void x11InternDecorationHintsAtom(const std::string& x11Display);
bool x11WindowOrigin(SDL_Window* window, int* x, int* y);
unsigned long x11ConfiguredWindow(const SDL_SysWMmsg& message);
unsigned long x11FrameExtentsChanged(const SDL_SysWMmsg& message);
unsigned long x11PointerTakenByGrab(const SDL_SysWMmsg& message);
int x11RawButtonPress(const SDL_SysWMmsg& message);
bool x11FrameExtents(SDL_Window* window, int* top, int* left, int* bottom, int* right);
void x11SetTransientFor(SDL_Window* window, SDL_Window* parent, bool dialog, bool modal);
void x11Raise(SDL_Window* window);
bool x11ManagerReportsFrameExtents(SDL_Window* window);
void x11MoveWindowTo(SDL_Window* window, int x, int y, int left, int top);
bool x11PointerOverOtherClient(SDL_Window* window, const std::vector<unsigned long>& own);
bool x11KeyboardWithOtherClient(SDL_Window* window, const std::vector<unsigned long>& own);
unsigned long x11OtherClientsKeyboardWithoutManager(SDL_Window* window, const std::vector<unsigned long>& own,
                                                    int* revert);
void x11GiveKeyboardBack(SDL_Window* window, unsigned long holder, int revert);
bool x11HeldPointerEvent(const SDL_SysWMmsg& message, X11PointerEvent* out);

namespace {

// How long input is handled, and how often the windows are drawn, while work keeps coming.
constexpr std::chrono::milliseconds kFrameInterval { 16 };
// The longest SDL waits for events at a time. Once the X server is gone, SDL's wait finds
// the connection readable, reads nothing and looks again, without ever returning: between
// two waits the loss is looked at, so that the application ends soon after it in any state
// (idle, or in a modal session, whose wait is this one too).
constexpr std::chrono::milliseconds kLongestEventWait { 250 };

} // namespace

struct SDLBackend::NativeWindow {
    std::weak_ptr<ui::Window> window;
    SDL_Window* sdl = nullptr;
    uint32_t id = 0;
    unsigned long x11 = 0;     // the X window, 0 elsewhere
    ui::Rect frame;            // the frame both sides last agreed on
    std::string title;
    ui::Size minSize;
    ui::Size maxSize;
    bool popup = false;        // borderless, on top, never focused by the window manager
    bool keyBefore = false;    // it has been the key window since it was shown
    bool shownBesideOtherKeyboard = false; // another program had the keyboard when it was shown
    bool fullScreen = false;
    // What the window manager drew around the window before it filled the screen (where it
    // draws nothing): the frame it gives the window back has them again.
    struct {
        int top = 0, left = 0;
        bool known = false;
    } decorationsBeforeFullScreen;
    bool miniaturized = false;
    bool needsFullPresent = true;
    // A document window shown under a window manager that places frames: until the manager
    // says what it draws around the window, the frame asked for stands (where the server
    // has the window meanwhile is the manager's first guess); then the window goes there,
    // fitted into the work area.
    bool awaitingDecorations = false;
};

namespace {

// SDL's sizes are ints; frames far beyond any screen mean "no limit".
int units(double points, double unitsPerPoint)
{
    double value = std::round(points * unitsPerPoint);
    if (!(value >= 1))
        return 1;
    return value > 1e6 ? 1000000 : int(value);
}

SDL_SystemCursor systemCursorFor(ui::Cursor::Kind kind)
{
    using Kind = ui::Cursor::Kind;
    switch (kind) {
    case Kind::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case Kind::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    // SDL has no open or closed hand; the move cursor says "drag to pan" best.
    case Kind::OpenHand:
    case Kind::ClosedHand: return SDL_SYSTEM_CURSOR_SIZEALL;
    case Kind::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case Kind::ResizeLeftRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case Kind::ResizeUpDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case Kind::OperationNotAllowed: return SDL_SYSTEM_CURSOR_NO;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

} // namespace

SDLBackend::SDLBackend(LaunchOptions options)
    : Backend(std::move(options))
    , m_translator([this](uint32_t id) {
        NativeWindow* native = nativeFor(id);
        if (!native)
            return InputTarget {};
        return InputTarget { native->window.lock(), m_unitsPerPoint };
    })
{
}

std::unique_ptr<SDLBackend> SDLBackend::open(const LaunchOptions& options, std::string* reason)
{
    std::unique_ptr<SDLBackend> backend(new SDLBackend(options));
    std::string why;
    if (!backend->initialize(&why)) {
        if (reason)
            *reason = why;
        return nullptr;
    }
    return backend;
}

bool SDLBackend::initialize(std::string* reason)
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        *reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    // Closing the last window is the application's decision, not SDL's.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // No pointer grab of SDL's own while a button is held: it costs two waits for the X
    // server on every press and release. The server already sends the window everything
    // until the last button is up (its implicit grab); windowNoticeFilter keeps what falls
    // outside the window.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A window filling the screen stays there when another window takes the keyboard.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Window images go straight to the X server (shared memory), without a GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL opens its connections to the X server now: from the first, none of them ends the
    // process from the thread that finds the server gone.
    if (x11 && *x11)
        quietX11ConnectionLoss();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *reason = std::string("the display could not be opened: ") + SDL_GetError();
        return false;
    }
    // When no display server answers, SDL falls back to a driver that draws nowhere: a
    // window no one can see, and an application no one can end. That is no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::string(driver) != "x11" && std::string(driver) != "wayland")) {
        const std::string named = x11 && *x11 ? std::string("DISPLAY=") + x11 : std::string("WAYLAND_DISPLAY=") + wayland;
        *reason = "no display server answers at " + named;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    m_wakeEventType = SDL_RegisterEvents(1);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_StartTextInput();
    updateScreen();
    if (std::string(SDL_GetCurrentVideoDriver()) == "x11") {
        installX11ErrorLogger();
        x11InternDecorationHintsAtom(x11 ? x11 : "");
        // The X events themselves too: configure events SDL drops and decoration sizes. The
        // filter keeps only those, as notices of their own (see windowNoticeFilter).
        m_windowNoticeEventType = SDL_RegisterEvents(1);
        SDL_SetEventFilter(&SDLBackend::windowNoticeFilter, this);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        m_clipboard = X11Clipboard::open();
        if (m_clipboard) {
            std::weak_ptr<bool> alive = m_alive;
            // Another program took the clipboard: its contents become the pasteboard's.
            m_clipboard->onLost = [this, alive] {
                base::RunLoop::main().post([this, alive] {
                    if (alive.lock())
                        importClipboard();
                });
            };
        }
        startGlobalEvents();
    }

    base::RunLoop::main().setExternalWaiter([this](double maxSeconds) { wait(maxSeconds); }, [this] { wake(); });
    ui::Cursor::setChangeHandler([this](const ui::CursorPtr&) { m_cursorDirty = true; });
    ui::ModalSession::setRunner([this](const ui::WindowPtr& window, const std::function<bool()>& isDone) {
        runModal(window, isDone);
    });
    VXLogInfo("display ", SDL_GetCurrentVideoDriver(), ", ", m_unitsPerPoint, " pixels per point");
    return true;
}

SDLBackend::~SDLBackend()
{
    if (m_wakeEventType == 0)
        return; // never initialized
    base::RunLoop::main().setExternalWaiter({}, {});
    SDL_SetEventFilter(nullptr, nullptr);
    ui::Cursor::setChangeHandler(nullptr);
    ui::ModalSession::setRunner(nullptr);
    m_alive.reset();
    m_clipboard.reset();
    if (m_globalEvents) {
        ui::Application::shared()->onGlobalMonitorMaskChange = nullptr;
        m_globalEvents.reset();
    }
    for (auto& [number, native] : m_natives)
        destroyNative(*native);
    m_natives.clear();
    if (displayGone()) {
        // SDL's connection is gone: taking SDL down would wait on it for ever. The process
        // is ending; the system takes back what SDL holds.
        return;
    }
    if (m_imageCursor)
        SDL_FreeCursor(m_imageCursor);
    for (auto& [kind, cursor] : m_systemCursors)
        SDL_FreeCursor(cursor);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    x11ForgetPropertyNoticeGuards();
}

// --- Screen geometry

void SDLBackend::updateScreen()
{
    SDL_Rect bounds { 0, 0, 1440, 900 };
    SDL_GetDisplayBounds(0, &bounds);
    SDL_Rect usable = bounds;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = bounds;
    // A window's frame is its content: the work area less the title bar and borders is
    // where content can go with its decorations still on the work area.
    const Decorations& d = m_decorations;
    if (usable.w > d.left + d.right && usable.h > d.top + d.bottom)
        usable = { usable.x + d.left, usable.y + d.top, usable.w - d.left - d.right, usable.h - d.top - d.bottom };
    // X11 reports pixels; a display of 1.5 times the usual density or more draws two
    // pixels per point. The desktop's own setting (Xft.dpi) wins over the monitor's size.
    float diagonal = 0, horizontal = 0, vertical = 0;
    double dpi = std::string(SDL_GetCurrentVideoDriver()) == "x11" ? x11ResourceDPI() : 0.0;
    if (dpi <= 0 && SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0)
        dpi = horizontal;
    double scale = dpi / 96.0 >= 1.5 ? 2.0 : 1.0;
    m_unitsPerPoint = scale;
    m_screenHeight = bounds.h;
    ui::Rect frame(0, 0, bounds.w / scale, bounds.h / scale);
    ui::Rect visible = frameFor(usable.x, usable.y, usable.w, usable.h);
    ui::Screen::main().setFrame(frame, visible);
    ui::Screen::main().setBackingScaleFactor(scale);
}

SDL_Point SDLBackend::sdlOrigin(const ui::Rect& frame) const
{
    return { int(std::lround(frame.minX() * m_unitsPerPoint)),
             int(std::lround(m_screenHeight - frame.maxY() * m_unitsPerPoint)) };
}

ui::Rect SDLBackend::frameFor(int x, int y, int width, int height) const
{
    double s = m_unitsPerPoint;
    return { x / s, (m_screenHeight - y - height) / s, width / s, height / s };
}

// --- Native windows

SDLBackend::NativeWindow* SDLBackend::nativeFor(uint32_t sdlID)
{
    for (auto& [number, native] : m_natives) {
        if (native->id == sdlID)
            return native.get();
    }
    return nullptr;
}

SDLBackend::NativeWindow* SDLBackend::nativeForX11(unsigned long x11Window)
{
    if (!x11Window)
        return nullptr;
    for (auto& [number, native] : m_natives) {
        if (native->x11 == x11Window)
            return native.get();
    }
    return nullptr;
}

uint32_t SDLBackend::nativeWindowID(const ui::Window& window) const
{
    auto found = m_natives.find(window.windowNumber());
    return found == m_natives.end() ? 0 : found->second->id;
}

unsigned long SDLBackend::x11WindowID(const ui::Window& window) const
{
    auto found = m_natives.find(window.windowNumber());
    return found == m_natives.end() ? 0 : x11WindowOf(found->second->sdl);
}

SDLBackend::NativeWindow& SDLBackend::ensureNative(const ui::WindowPtr& window)
{
    // A window that belongs to another one still to open (a sheet begun as its window is
    // made) opens after it, so that it is tied to it and stacked above it.
    if (auto parent = window->parentWindow();
        parent && parent->isVisible() && !m_natives.count(parent->windowNumber()) && !m_natives.count(window->windowNumber()))
        ensureNative(parent);
    auto& slot = m_natives[window->windowNumber()];
    if (slot)
        return *slot;
    slot = std::make_unique<NativeWindow>();
    NativeWindow& native = *slot;
    native.window = window;

    uint64_t style = window->styleMask();
    bool titled = (style & ui::WindowStyle::Titled) != 0;
    bool sheet = window->isSheet();
    native.popup = !titled && !sheet;
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (!titled || sheet)
        flags |= SDL_WINDOW_BORDERLESS;
    if (native.popup)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;
    if (titled && !sheet && (style & ui::WindowStyle::Resizable))
        flags |= SDL_WINDOW_RESIZABLE;

    ui::Rect frame = window->frame();
    SDL_Point origin = sdlOrigin(frame);
    // A window manager puts a new window's frame where the window asks to be: the decorations
    // known from the windows before are left room for, so that the window itself lands there.
    const bool decorated = titled && !sheet && !window->parentWindow();
    if (decorated) {
        origin.x -= m_decorations.left;
        origin.y -= m_decorations.top;
    }
    native.sdl = SDL_CreateWindow(window->title().c_str(), origin.x, origin.y, units(frame.width(), m_unitsPerPoint),
                                  units(frame.height(), m_unitsPerPoint), flags);
    if (!native.sdl) {
        VXLogError("could not open a window for \"", window->title(), "\": ", SDL_GetError());
        return native;
    }
    native.id = SDL_GetWindowID(native.sdl);
    native.x11 = x11WindowOf(native.sdl);
    if (native.x11)
        x11GuardPropertyNotices(native.sdl);
    if (native.x11 && !m_watchingConnection) {
        m_watchingConnection = true;
        x11WatchConnectionLoss(native.sdl, &m_displayLost);
    }
    native.frame = frame;
    native.awaitingDecorations = decorated && native.x11 && x11ManagerReportsFrameExtents(native.sdl);
    native.title = window->title();
    if (auto parent = window->parentWindow()) {
        auto found = m_natives.find(parent->windowNumber());
        if (found != m_natives.end() && found->second->sdl) {
            const bool dialog = !native.popup;
            const bool modal = sheet || ui::ModalSession::modalWindow() == window;
            if (native.x11)
                x11SetTransientFor(native.sdl, found->second->sdl, dialog, modal);
            else if (dialog)
                SDL_SetWindowModalFor(native.sdl, found->second->sdl);
        }
    }
    window->setBackingScaleFactor(m_unitsPerPoint);
    syncAttributes(native, *window);
    // Without a window manager SDL gives every window it shows the keyboard, even from another
    // program the user is typing in: that program gets it back at once.
    int revert = 0;
    const unsigned long holder
        = native.x11 ? x11OtherClientsKeyboardWithoutManager(native.sdl, ownX11Windows(), &revert) : 0;
    SDL_ShowWindow(native.sdl);
    if (holder) {
        x11GiveKeyboardBack(native.sdl, holder, revert);
        native.shownBesideOtherKeyboard = true;
    }
    native.needsFullPresent = true;
    return native;
}

void SDLBackend::destroyNative(NativeWindow& native)
{
    // A window of a lost X server is left as it is: SDL would wait for ever for the
    // server to confirm it went.
    if (native.sdl && !displayGone()) {
        if (native.x11)
            x11WindowWillBeDestroyed(native.sdl);
        SDL_DestroyWindow(native.sdl);
    }
    native.sdl = nullptr;
    native.id = 0;
}

void SDLBackend::syncAttributes(NativeWindow& native, ui::Window& window)
{
    if (!native.sdl)
        return;
    // Unsaved changes show as a leading "*" in the title bar, as desktop editors mark them.
    std::string title = (window.isDocumentEdited() ? "*" : "") + window.title();
    if (title != native.title) {
        native.title = title;
        SDL_SetWindowTitle(native.sdl, native.title.c_str());
    }
    if (window.minSize() != native.minSize) {
        native.minSize = window.minSize();
        SDL_SetWindowMinimumSize(native.sdl, units(native.minSize.width, m_unitsPerPoint),
                                 units(native.minSize.height, m_unitsPerPoint));
    }
    if (window.maxSize() != native.maxSize) {
        native.maxSize = window.maxSize();
        SDL_SetWindowMaximumSize(native.sdl, units(native.maxSize.width, m_unitsPerPoint),
                                 units(native.maxSize.height, m_unitsPerPoint));
    }
    window.setBackingScaleFactor(m_unitsPerPoint);
    bool leftFullScreen = false;
    if (window.isFullScreen() != native.fullScreen) {
        native.fullScreen = window.isFullScreen();
        if (native.fullScreen) {
            auto& before = native.decorationsBeforeFullScreen;
            int bottom = 0, right = 0;
            before.known = native.x11 && !native.popup
                && x11FrameExtents(native.sdl, &before.top, &before.left, &bottom, &right);
        } else {
            leftFullScreen = true;
        }
        SDL_SetWindowFullscreen(native.sdl, native.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        native.needsFullPresent = true;
    }
    if (window.isMiniaturized() != native.miniaturized) {
        native.miniaturized = window.isMiniaturized();
        if (native.miniaturized)
            SDL_MinimizeWindow(native.sdl);
        else
            SDL_RestoreWindow(native.sdl);
    }
    ui::Rect frame = window.frame();
    if (!native.fullScreen && frame != native.frame) {
        if (frame.size != native.frame.size) {
            SDL_SetWindowSize(native.sdl, units(frame.width(), m_unitsPerPoint), units(frame.height(), m_unitsPerPoint));
            native.needsFullPresent = true;
        }
        SDL_Point origin = sdlOrigin(frame);
        const auto& before = native.decorationsBeforeFullScreen;
        if (leftFullScreen && before.known) {
            // The window manager gives the window its decorations back as it leaves the
            // screen, and says so only afterwards: the move is measured with those it had
            // before (SDL would measure with none, and the window would step down and right
            // by its title bar at every return).
            x11MoveWindowTo(native.sdl, origin.x, origin.y, before.left, before.top);
        } else {
            SDL_SetWindowPosition(native.sdl, origin.x, origin.y);
        }
        native.frame = frame;
    }
}

void SDLBackend::present(NativeWindow& native, ui::Window& window)
{
    if (!native.sdl || native.miniaturized)
        return;
    ui::Compositor& compositor = window.compositor();
    bool surfaceCurrent = compositor.isSurfaceCurrent();
    if (!native.needsFullPresent && surfaceCurrent && !window.viewsNeedDisplay() && !compositor.hasDrawnRect())
        return;
    window.displayIfNeeded();
    // What was drawn since the last frame: the dirty part as it stood before the draw laid
    // the views out, what that layout moved, and whatever another caller had drawn since
    // (a snapshot, an immediate display).
    ui::Rect dirty = compositor.takeDrawnRect();
    bool full = native.needsFullPresent || !surfaceCurrent;
    if (!full && (dirty.isNull() || dirty.isEmpty()))
        return;
    gfx::Image image = compositor.surface();
    if (image.isEmpty())
        return;
    if (image.format() != gfx::PixelFormat::RGBA8Premultiplied)
        image = image.converted(gfx::PixelFormat::RGBA8Premultiplied);
    SDL_Surface* target = SDL_GetWindowSurface(native.sdl);
    if (!target) {
        VXLogError("no surface to draw window \"", window.title(), "\" into: ", SDL_GetError());
        return;
    }
    int width = image.pixelWidth(), height = image.pixelHeight();
    SDL_Rect rect { 0, 0, width, height };
    if (!full) {
        // Dirty rectangle (y-up points) to pixel rows (top-down), grown to whole pixels.
        double s = image.backingScale();
        double windowHeight = window.frame().height();
        int x0 = int(std::floor(dirty.minX() * s)), x1 = int(std::ceil(dirty.maxX() * s));
        int y0 = int(std::floor((windowHeight - dirty.maxY()) * s)), y1 = int(std::ceil((windowHeight - dirty.minY()) * s));
        x0 = std::clamp(x0, 0, width);
        x1 = std::clamp(x1, 0, width);
        y0 = std::clamp(y0, 0, height);
        y1 = std::clamp(y1, 0, height);
        rect = { x0, y0, x1 - x0, y1 - y0 };
        if (rect.w <= 0 || rect.h <= 0)
            return;
    }
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.bytes()), width, height, 32,
                                                             int(image.bytesPerRow()), SDL_PIXELFORMAT_RGBA32);
    if (!source) {
        VXLogError("could not wrap the window image: ", SDL_GetError());
        return;
    }
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect destination = rect;
    SDL_BlitSurface(source, &rect, target, &destination);
    SDL_FreeSurface(source);
    if (full)
        SDL_UpdateWindowSurface(native.sdl);
    else
        SDL_UpdateWindowSurfaceRects(native.sdl, &rect, 1);
    native.needsFullPresent = false;
    ++m_framesPresented;
}

void SDLBackend::updateKeyWindow()
{
    auto key = ui::Application::shared()->keyWindow();
    if (key == m_lastKeyWindow.lock())
        return;
    const auto popupOwner = m_keyPopupOwner.lock();
    m_lastKeyWindow = key;
    m_keyPopupOwner.reset();
    if (!key)
        return;
    auto found = m_natives.find(key->windowNumber());
    if (found != m_natives.end() && found->second->popup) {
        // Keys reach pop-ups through the window they belong to, wherever the system's focus
        // is; that window keeps it.
        for (auto owner = key->parentWindow(); owner; owner = owner->parentWindow()) {
            auto ownerNative = m_natives.find(owner->windowNumber());
            if (ownerNative == m_natives.end() || !ownerNative->second->popup) {
                m_keyPopupOwner = owner;
                break;
            }
        }
        keepKeyboardWith(m_keyPopupOwner.lock());
        return;
    }
    if (found == m_natives.end() || !found->second->sdl)
        return;
    SDL_Window* native = found->second->sdl;
    // Back from its own menu or popover after a click in another program closed it: that
    // program's window stays in front with the keyboard.
    if (popupOwner == key && found->second->x11 && x11PointerOverOtherClient(native, ownX11Windows()))
        return;
    raiseWithTransients(*key);
    // Take the keyboard only from nobody or from ourselves, never from another program. A
    // window just shown takes it as a program just started does; a window the keyboard comes
    // back to (a sheet closed, a document finished opening) leaves it where the user put it
    // meanwhile.
    const bool justShown = !found->second->keyBefore;
    found->second->keyBefore = true;
    SDL_Window* focused = SDL_GetKeyboardFocus();
    if (focused && !nativeFor(SDL_GetWindowID(focused)))
        return;
    // Nor does a window shown while another program had the keyboard take it (SDL may not yet
    // have heard that the keyboard went back there).
    const bool otherHadIt = !justShown || found->second->shownBesideOtherKeyboard;
    if ((!focused || justShown) && otherHadIt && found->second->x11
        && x11KeyboardWithOtherClient(native, ownX11Windows()))
        return;
    SDL_SetWindowInputFocus(native);
}

void SDLBackend::keepKeyboardWith(const ui::WindowPtr& window)
{
    // Without a window manager, SDL hands the keyboard to every window it shows, pop-ups and
    // tool tips included, and the server leaves it with nobody when that window goes (a
    // submenu closed by Escape or Left, a tip hidden): the menu left open, or the window,
    // would take no key until a click. The window that keeps the keyboard for the
    // application's pop-ups takes it back, unless another program has it.
    auto found = window ? m_natives.find(window->windowNumber()) : m_natives.end();
    if (found == m_natives.end() || found->second->popup || !found->second->sdl || !found->second->x11
        || SDL_GetKeyboardFocus())
        return;
    if (!x11KeyboardWithOtherClient(found->second->sdl, ownX11Windows()))
        SDL_SetWindowInputFocus(found->second->sdl);
}

std::vector<unsigned long> SDLBackend::ownX11Windows() const
{
    std::vector<unsigned long> own;
    for (const auto& [number, native] : m_natives)
        if (native->x11)
            own.push_back(native->x11);
    return own;
}

void SDLBackend::synchronize()
{
    // Without an X server nothing can be shown, and SDL would wait for ever for the
    // server's answer to a window shown or taken down.
    if (displayGone())
        return;
    auto app = ui::Application::shared();
    auto windows = app->windows();
    bool destroyed = false;
    for (auto it = m_natives.begin(); it != m_natives.end();) {
        auto window = it->second->window.lock();
        bool shown = window && window->isVisible() && std::find(windows.begin(), windows.end(), window) != windows.end();
        if (!shown) {
            destroyNative(*it->second);
            it = m_natives.erase(it);
            destroyed = true;
        } else {
            ++it;
        }
    }
    // Back to front, so that new windows open in the right order.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        NativeWindow& native = ensureNative(*it);
        syncAttributes(native, **it);
    }
    const auto keyBefore = m_lastKeyWindow.lock();
    updateKeyWindow();
    // A window closed while the key window stayed (a pop-up of the same owner, or a window
    // whose tool tip went).
    if (destroyed && keyBefore && keyBefore == m_lastKeyWindow.lock())
        keepKeyboardWith(m_keyPopupOwner.expired() ? keyBefore : m_keyPopupOwner.lock());
    for (auto& window : windows) {
        auto found = m_natives.find(window->windowNumber());
        if (found != m_natives.end())
            present(*found->second, *window);
    }
    applyCursor();
    exportClipboard();
}

// --- Cursor

void SDLBackend::applyCursor()
{
    bool hidden = ui::Cursor::isHidden();
    if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) == hidden)
        SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
    if (!m_cursorDirty)
        return;
    m_cursorDirty = false;
    ui::CursorPtr cursor = ui::Cursor::current();
    SDL_Cursor* shown = nullptr;
    if (cursor->kind() == ui::Cursor::Kind::Image && !cursor->image().isEmpty()) {
        if (m_imageCursor && m_imageCursorSource.lock() == cursor) {
            shown = m_imageCursor;
        } else {
            // Drawn at the screen's density, hot spot in pixels from the top-left corner.
            double s = m_unitsPerPoint;
            gfx::Image image = cursor->image();
            int width = std::max(1, int(std::lround(image.size().width * s)));
            int height = std::max(1, int(std::lround(image.size().height * s)));
            if (image.pixelWidth() != width || image.pixelHeight() != height)
                image = image.scaled(width, height);
            image = image.converted(gfx::PixelFormat::RGBA8);
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image.bytes()), width, height,
                                                                      32, int(image.bytesPerRow()), SDL_PIXELFORMAT_RGBA32);
            if (surface) {
                int hotX = std::clamp(int(std::lround(cursor->hotSpot().x * s)), 0, width - 1);
                int hotY = std::clamp(int(std::lround(cursor->hotSpot().y * s)), 0, height - 1);
                SDL_Cursor* made = SDL_CreateColorCursor(surface, hotX, hotY);
                SDL_FreeSurface(surface);
                if (made) {
                    if (m_imageCursor && SDL_GetCursor() != m_imageCursor)
                        SDL_FreeCursor(m_imageCursor);
                    SDL_Cursor* old = m_imageCursor;
                    m_imageCursor = made;
                    m_imageCursorSource = cursor;
                    shown = made;
                    SDL_SetCursor(shown);
                    if (old && old != made)
                        SDL_FreeCursor(old);
                    return;
                }
            }
        }
    }
    if (!shown) {
        SDL_SystemCursor id = systemCursorFor(cursor->kind());
        auto& slot = m_systemCursors[int(id)];
        if (!slot)
            slot = SDL_CreateSystemCursor(id);
        shown = slot;
    }
    if (shown)
        SDL_SetCursor(shown);
}

// --- Clipboard

void SDLBackend::exportClipboard()
{
    auto pasteboard = ui::Pasteboard::generalPasteboard();
    if (pasteboard->changeCount() == m_exportedChangeCount)
        return;
    m_exportedChangeCount = pasteboard->changeCount();
    auto text = pasteboard->stringForType(ui::PasteboardTypeString);
    if (!m_clipboard) {
        if (text && SDL_SetClipboardText(text->c_str()) == 0)
            m_clipboardText = *text;
        return;
    }
    std::map<std::string, std::vector<uint8_t>> contents;
    if (text)
        contents[X11Clipboard::TextType] = std::vector<uint8_t>(text->begin(), text->end());
    if (auto png = pasteboard->dataForType(ui::PasteboardTypePNG))
        contents[X11Clipboard::PNGType] = *png;
    m_clipboard->offer(std::move(contents));
}

void SDLBackend::importClipboard()
{
    auto pasteboard = ui::Pasteboard::generalPasteboard();
    if (m_clipboard) {
        if (m_clipboard->ownsClipboard())
            return;
        // The same owner since the last import (by its time stamp) has nothing new.
        uint64_t stamp = m_clipboard->ownerStamp(0.5);
        if (stamp != 0 && stamp == m_importedStamp)
            return;
        auto types = m_clipboard->types();
        auto has = [&](const char* type) { return std::find(types.begin(), types.end(), type) != types.end(); };
        ui::PasteboardItem item;
        if (has(X11Clipboard::PNGType)) {
            auto png = m_clipboard->read(X11Clipboard::PNGType);
            // Only what decodes as an image is taken.
            if (png && !gfx::Image::fromPNGData(*png).isEmpty())
                item.setData(*png, ui::PasteboardTypePNG);
        }
        if (has(X11Clipboard::TextType)) {
            if (auto text = m_clipboard->read(X11Clipboard::TextType))
                item.setData(*text, ui::PasteboardTypeString);
        }
        if (item.dataByType.empty())
            return;
        m_importedStamp = stamp;
        pasteboard->clearContents();
        pasteboard->writeItems({ item });
        m_exportedChangeCount = pasteboard->changeCount();
        return;
    }
    if (!SDL_HasClipboardText())
        return;
    char* raw = SDL_GetClipboardText();
    std::string text = raw ? raw : "";
    SDL_free(raw);
    if (text.empty() || text == m_clipboardText)
        return;
    m_clipboardText = text;
    pasteboard->clearContents();
    pasteboard->setString(text);
    m_exportedChangeCount = pasteboard->changeCount();
}

// --- Events

std::chrono::steady_clock::duration SDLBackend::frameInterval() const
{
    // Drawing never takes more than about a third of the time: on a machine that gives the
    // application only part of a core, a frame that took long to draw is followed by twice
    // as long for input and work before the next one.
    return std::max<std::chrono::steady_clock::duration>(kFrameInterval, 2 * m_lastDrawDuration);
}

bool SDLBackend::displayGone() const
{
    return m_displayLost || x11ConnectionLost();
}

void SDLBackend::wait(double maxSeconds)
{
    // The run loop asks with 0 while work is due: the windows are drawn once a frame then,
    // and every time before it sleeps. Input still waiting from an earlier batch counts as
    // work due: it is taken before the screen is drawn again.
    const auto now = std::chrono::steady_clock::now();
    const bool sleepsNext = maxSeconds > 0 && m_backlog.empty();
    if (sleepsNext || now - m_lastSynchronize >= frameInterval()) {
        synchronize();
        m_lastSynchronize = std::chrono::steady_clock::now();
        m_lastDrawDuration = m_lastSynchronize - now;
    }
    runLoopWillWait();
    waitForEvents(maxSeconds);
    if (displayGone() && !m_endedForLostDisplay) {
        // No one can see the windows any more, nor answer a question: the application ends
        // (unsaved work cannot be asked about), with a failure status.
        m_endedForLostDisplay = true;
        VXLogError("the display is gone; the application ends");
        ui::Application::shared()->setExitStatus(1);
        base::RunLoop::main().stop();
    }
}

void SDLBackend::wake()
{
    if (m_wakePending.exchange(true))
        return;
    // SDL wakes its waiting main thread through a connection of its own. Once the X server
    // is gone, Xlib keeps that connection locked for the thread that found the loss: the
    // next thread to wake SDL would wait there for ever, holding SDL's wake-up lock, and
    // the main thread would wait for that lock. The main thread hears of the loss by
    // itself, so no wake-up goes to SDL after it; one at a time, a wake-up under way when
    // the loss is found is the last.
    std::lock_guard<std::mutex> hold(m_wakeLock);
    if (displayGone())
        return;
    SDL_Event event {};
    event.type = m_wakeEventType;
    if (SDL_PushEvent(&event) != 1)
        m_wakePending = false;
}

void SDLBackend::takeQueuedEvents()
{
    SDL_PumpEvents();
    SDL_Event events[256];
    for (int count; (count = SDL_PeepEvents(events, 256, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;) {
        for (int i = 0; i < count; ++i) {
            if (events[i].type == m_wakeEventType)
                m_wakePending = false;
            else
                m_backlog.push_back(events[i]);
        }
    }
}

void SDLBackend::waitForEvents(double maxSeconds)
{
    if (m_backlog.empty() && !displayGone()) {
        SDL_Event event;
        int got = 0;
        // Rounded up to whole milliseconds: waking a little early would only spin until the
        // timer is due.
        const auto waitEnd = std::isinf(maxSeconds)
            ? std::chrono::steady_clock::time_point::max()
            : std::chrono::steady_clock::now()
                + std::chrono::milliseconds(int64_t(std::ceil(std::clamp(maxSeconds, 0.0, 1e6) * 1000.0)));
        for (;;) {
            auto ms = kLongestEventWait.count();
            if (waitEnd != std::chrono::steady_clock::time_point::max()) {
                const auto left = waitEnd - std::chrono::steady_clock::now();
                ms = std::clamp<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, ms);
            }
            got = SDL_WaitEventTimeout(&event, int(ms));
            if (got || ms < kLongestEventWait.count() || displayGone())
                break;
        }
        if (got) {
            if (event.type == m_wakeEventType)
                m_wakePending = false;
            else
                m_backlog.push_back(event);
        }
    }
    // Everything that has come meanwhile, as one batch: only the newest position of a
    // pointer that moved many times counts.
    takeQueuedEvents();
    EventTranslator::coalescePointerMotion(m_backlog);
    const auto until = std::chrono::steady_clock::now() + frameInterval();
    while (!m_backlog.empty()) {
        SDL_Event event = m_backlog.front();
        m_backlog.pop_front();
        handle(event);
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    // A key press waits for its text, which would come next in the backlog.
    if (m_backlog.empty())
        for (auto& e : m_translator.flush())
            deliver(e);
}

void SDLBackend::deliver(const ui::EventPtr& event)
{
    if (!event)
        return;
    auto type = event->type();
    bool keyboard = type == ui::EventType::KeyDown || type == ui::EventType::KeyUp || type == ui::EventType::FlagsChanged;
    if (keyboard) {
        if (auto key = ui::Application::shared()->keyWindow()) {
            key->sendEvent(*event);
            return;
        }
    }
    if (auto window = event->window())
        window->sendEvent(*event);
}

void SDLBackend::handle(const SDL_Event& event)
{
    if (event.type == m_wakeEventType) {
        m_wakePending = false;
        return;
    }
    if (m_windowNoticeEventType != 0 && event.type == m_windowNoticeEventType) {
        if (WindowNotice(event.user.code) == WindowNotice::ButtonPressed) {
            m_pressUnclaimed = true;
            return;
        }
        handleWindowNotice(WindowNotice(event.user.code), reinterpret_cast<uintptr_t>(event.user.data1));
        return;
    }
    if (m_pressUnclaimed && event.type != SDL_WINDOWEVENT && event.type != SDL_MOUSEMOTION) {
        // A button went down somewhere: the press itself, when one of the windows gets it,
        // comes next (after the pointer entering the window, at most). When anything else
        // comes, another client (a window manager's Alt-click) or another application took it.
        m_pressUnclaimed = false;
        if (event.type != SDL_MOUSEBUTTONDOWN)
            pressTakenElsewhere();
    }
    switch (event.type) {
    case SDL_QUIT:
        ui::Application::shared()->terminate();
        return;
    case SDL_WINDOWEVENT:
        for (auto& e : m_translator.flush())
            deliver(e);
        handleWindowEvent(event.window);
        return;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        handleDrop(event.drop);
        return;
    case SDL_CLIPBOARDUPDATE:
        importClipboard();
        return;
    case SDL_DISPLAYEVENT:
        updateScreen();
        for (auto& [number, native] : m_natives)
            native->needsFullPresent = true;
        return;
    default:
        break;
    }
    for (auto& e : m_translator.translate(event))
        deliver(e);
}

void SDLBackend::handleWindowEvent(const SDL_WindowEvent& event)
{
    NativeWindow* native = nativeFor(event.windowID);
    if (!native)
        return;
    auto window = native->window.lock();
    if (!window)
        return;
    auto app = ui::Application::shared();
    switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
        readPosition(*native, *window);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        const SDL_Point origin = native->awaitingDecorations ? sdlOrigin(window->frame()) : nativeOrigin(*native);
        ui::Rect given = frameFor(origin.x, origin.y, event.data1, event.data2);
        ui::Size size = given.size;
        if (!native->fullScreen) {
            if (auto delegate = window->delegate())
                size = delegate->windowWillResizeToSize(*window, size);
            size.width = std::clamp(size.width, window->minSize().width, std::max(window->minSize().width, window->maxSize().width));
            size.height = std::clamp(size.height, window->minSize().height, std::max(window->minSize().height, window->maxSize().height));
        }
        // The top-left corner stays where the window manager put it.
        ui::Rect frame(given.minX(), given.maxY() - size.height, size.width, size.height);
        window->setFrame(frame);
        native->frame = window->frame();
        if (size != given.size)
            SDL_SetWindowSize(native->sdl, units(size.width, m_unitsPerPoint), units(size.height, m_unitsPerPoint));
        native->needsFullPresent = true;
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        window->performClose();
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        windowFocused(*native, *window);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (!SDL_GetKeyboardFocus()) {
            ui::setApplicationActive(*app, false);
            // Without the X server's raw input the display sees nothing of other applications;
            // the keyboard going to one is then the sign that the user pressed there, which
            // global monitors hear of as a press.
            if (!m_globalEvents)
                app->reportEventOutsideApplication(ui::Event::mouse(ui::EventType::LeftMouseDown, {}, nullptr));
        }
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        native->miniaturized = true;
        window->miniaturize();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        if (native->miniaturized) {
            native->miniaturized = false;
            window->deminiaturize();
        }
        native->needsFullPresent = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
        native->needsFullPresent = true;
        break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        updateScreen();
        native->needsFullPresent = true;
        break;
    default:
        break;
    }
}

void SDLBackend::windowFocused(NativeWindow& native, ui::Window& window)
{
    auto app = ui::Application::shared();
    ui::setApplicationActive(*app, true);
    // The focus of a window the application has since closed or ordered out comes late: the
    // window stays off the screen rather than coming back to the front.
    if (!window.isVisible())
        return;
    auto modal = ui::ModalSession::modalWindow();
    auto self = window.self<ui::Window>();
    const bool allowed = !modal || modal == self || window.sheetParent() == modal;
    // The window already has the keyboard when it is the key window or its own menu,
    // popover, sheet or dialog is: the system focus (which a window manager may report late)
    // then takes nothing from them.
    bool ownsKey = false;
    for (auto w = app->keyWindow(); w && !ownsKey; w = w->parentWindow())
        ownsKey = w == self;
    if (allowed && !native.popup && window.canBecomeKeyWindow()) {
        if (!ownsKey) {
            window.orderFront(); // the window manager brought it to the front
            window.makeKeyWindow();
        } else {
            window.makeMainWindow();
        }
    } else if (modal && !allowed) {
        // Another of the application's windows was brought up while a modal panel waits for
        // an answer: the panel goes back on top, where the user can answer it.
        auto found = m_natives.find(modal->windowNumber());
        if (found != m_natives.end() && found->second->sdl && found->second->x11)
            x11Raise(found->second->sdl);
    }
    m_lastKeyWindow = app->keyWindow();
    importClipboard();
}

SDL_Point SDLBackend::nativeOrigin(const NativeWindow& native) const
{
    SDL_Point origin { 0, 0 };
    if (native.x11 && x11WindowOrigin(native.sdl, &origin.x, &origin.y))
        return origin;
    SDL_GetWindowPosition(native.sdl, &origin.x, &origin.y);
    return origin;
}

void SDLBackend::readPosition(NativeWindow& native, ui::Window& window)
{
    if (!native.sdl || native.fullScreen || native.awaitingDecorations)
        return;
    const SDL_Point origin = nativeOrigin(native);
    // The top-left corner is where the server says; the size is the window's own (a size
    // change comes with its own event).
    const double s = m_unitsPerPoint;
    const ui::Point corner(origin.x / s, (m_screenHeight - origin.y) / s - window.frame().height());
    if (corner == window.frame().origin)
        return;
    native.frame.origin = corner;
    window.setFrameOrigin(corner);
    native.frame = window.frame();
}

int SDLBackend::windowNoticeFilter(void* backend, SDL_Event* event)
{
    auto* self = static_cast<SDLBackend*>(backend);
    if (event->type != SDL_SYSWMEVENT)
        return self->amendPointerEvent(event) ? 1 : 0;
    // Called while SDL reads the X events, when the message is still valid: it becomes a
    // notice naming the window, or goes. Every other X event stays out of the queue, so
    // that runs of input events stay runs. SDL sends it before it reads the X event itself.
    self->m_outsidePointerEvent = false;
    if (!event->syswm.msg)
        return 0;
    if (self->rewriteOutsidePointerEvent(*event->syswm.msg, event)) {
        self->m_outsidePointerEvent = true;
        return 1;
    }
    WindowNotice notice;
    unsigned long window = x11ConfiguredWindow(*event->syswm.msg);
    if (window) {
        notice = WindowNotice::Configured;
    } else if ((window = x11FrameExtentsChanged(*event->syswm.msg))) {
        notice = WindowNotice::Decorated;
    } else if ((window = x11PointerTakenByGrab(*event->syswm.msg))) {
        notice = WindowNotice::PointerTaken;
    } else if (x11RawButtonPress(*event->syswm.msg)) {
        notice = WindowNotice::ButtonPressed;
    } else {
        return 0;
    }
    SDL_Event rewritten {};
    rewritten.type = self->m_windowNoticeEventType;
    rewritten.user.timestamp = event->syswm.timestamp;
    rewritten.user.code = int(notice);
    rewritten.user.data1 = reinterpret_cast<void*>(uintptr_t(window));
    *event = rewritten;
    return 1;
}

bool SDLBackend::rewriteOutsidePointerEvent(const SDL_SysWMmsg& message, SDL_Event* event)
{
    X11PointerEvent x11;
    if (!x11HeldPointerEvent(message, &x11))
        return false;
    NativeWindow* native = nativeForX11(x11.window);
    if (!native || !native->sdl)
        return false;
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    if (!buttons)
        return false; // no drag of SDL's: nothing of it to keep
    int width = 0, height = 0;
    SDL_GetWindowSize(native->sdl, &width, &height);
    if (x11.x >= 0 && x11.y >= 0 && x11.x < width && x11.y < height)
        return false; // SDL reports it as it is
    const uint32_t timestamp = event->syswm.timestamp;
    SDL_Event rewritten {};
    if (x11.button == 0) {
        rewritten.type = SDL_MOUSEMOTION;
        rewritten.motion.timestamp = timestamp;
        rewritten.motion.windowID = native->id;
        rewritten.motion.state = buttons;
        rewritten.motion.x = x11.x;
        rewritten.motion.y = x11.y;
        if (m_lastPointer.windowID == native->id) {
            rewritten.motion.xrel = x11.x - m_lastPointer.x;
            rewritten.motion.yrel = x11.y - m_lastPointer.y;
        }
    } else {
        // X buttons 4 to 7 are the wheel's, and are left to SDL; 8 and on are SDL's X1, X2...
        if (x11.button >= 4 && x11.button <= 7)
            return false;
        rewritten.type = x11.pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        rewritten.button.timestamp = timestamp;
        rewritten.button.windowID = native->id;
        rewritten.button.button = uint8_t(x11.button >= 8 ? x11.button - 4 : x11.button);
        rewritten.button.state = x11.pressed ? SDL_PRESSED : SDL_RELEASED;
        rewritten.button.clicks = 1;
        rewritten.button.x = x11.x;
        rewritten.button.y = x11.y;
    }
    m_lastPointer = { native->id, x11.x, x11.y, true };
    *event = rewritten;
    return true;
}

bool SDLBackend::amendPointerEvent(SDL_Event* event)
{
    const bool motion = event->type == SDL_MOUSEMOTION;
    if (!motion && event->type != SDL_MOUSEBUTTONDOWN && event->type != SDL_MOUSEBUTTONUP)
        return true;
    if ((motion ? event->motion.which : event->button.which) == SDL_TOUCH_MOUSEID)
        return true;
    if (m_outsidePointerEvent)
        return false; // SDL's own take on the X event just rewritten
    const uint32_t windowID = motion ? event->motion.windowID : event->button.windowID;
    const int x = motion ? event->motion.x : event->button.x, y = motion ? event->motion.y : event->button.y;
    if (motion && m_lastPointer.outside && m_lastPointer.windowID == windowID) {
        event->motion.xrel = x - m_lastPointer.x;
        event->motion.yrel = y - m_lastPointer.y;
    }
    m_lastPointer = { windowID, x, y, false };
    return true;
}

void SDLBackend::handleWindowNotice(WindowNotice notice, uintptr_t x11Window)
{
    NativeWindow* native = nativeForX11(x11Window);
    auto window = native ? native->window.lock() : nullptr;
    if (!window)
        return;
    if (notice == WindowNotice::Configured)
        readPosition(*native, *window);
    else if (notice == WindowNotice::PointerTaken)
        pointerTaken(*window);
    else
        decorationsKnown(*native, *window);
}

void SDLBackend::pressTakenElsewhere()
{
    // Only a press with Alt held matters: the key window hears, as for a grab it sees, that
    // the pointer left it, so that the Alt is not taken for one pressed on its own.
    if (!(ui::Event::currentModifierFlags() & ui::ModifierFlags::Option))
        return;
    auto key = ui::Application::shared()->keyWindow();
    if (key)
        pointerTaken(*key);
}

void SDLBackend::pointerTaken(ui::Window& window)
{
    // Whatever comes before it in the batch goes first, keys included: an Alt pressed for
    // the grabbed click is known before the pointer leaves.
    for (auto& e : m_translator.flush())
        deliver(e);
    const ui::Point inWindow = window.convertPointFromScreen(ui::Event::mouseLocation());
    deliver(ui::Event::mouse(ui::EventType::MouseExited, inWindow, window.self<ui::Window>(),
                             ui::Event::currentModifierFlags()));
}

void SDLBackend::decorationsKnown(NativeWindow& native, ui::Window& window)
{
    const bool placing = native.awaitingDecorations;
    native.awaitingDecorations = false;
    if (native.popup || window.isSheet() || window.parentWindow() || native.fullScreen)
        return;
    Decorations d;
    if (!x11FrameExtents(native.sdl, &d.top, &d.left, &d.bottom, &d.right))
        return;
    const Decorations& old = m_decorations;
    const bool any = d.top + d.left + d.bottom + d.right != 0;
    if (any && (d.top != old.top || d.left != old.left || d.bottom != old.bottom || d.right != old.right)) {
        m_decorations = d;
        updateScreen();
    }
    if (!placing)
        return;
    // The frame asked for (on the whole screen, say, or restored from an earlier run, or a
    // step down and right of another window), fitted onto the work area with the decorations
    // now known; the window goes there whatever the window manager made of the position it
    // was created at. Its top-left corner stays where it was asked for (kept on the work
    // area) and the window comes a little smaller where it would stick out; only a window
    // that would so become smaller than its minimum size moves instead.
    const ui::Rect visible = ui::Screen::main().visibleFrame();
    const ui::Rect frame = window.frame();
    const ui::Size smallest = window.minSize();
    const double left = std::clamp(frame.minX(), visible.minX(), std::max(visible.minX(), visible.maxX() - smallest.width));
    const double top = std::clamp(frame.maxY(), std::min(visible.maxY(), visible.minY() + smallest.height), visible.maxY());
    double width = std::min(frame.width(), visible.maxX() - left);
    double height = std::min(frame.height(), top - visible.minY());
    double x = left, y = top - height;
    if (width < smallest.width || height < smallest.height) {
        width = std::max(std::min(frame.width(), visible.width()), smallest.width);
        height = std::max(std::min(frame.height(), visible.height()), smallest.height);
        x = std::clamp(frame.minX(), visible.minX(), std::max(visible.minX(), visible.maxX() - width));
        y = std::clamp(frame.minY(), visible.minY(), std::max(visible.minY(), visible.maxY() - height));
    }
    const ui::Rect fitted(x, y, width, height);
    if (fitted != frame)
        window.setFrame(fitted);
    if (fitted.size != native.frame.size) {
        SDL_SetWindowSize(native.sdl, units(fitted.width(), m_unitsPerPoint), units(fitted.height(), m_unitsPerPoint));
        native.needsFullPresent = true;
    }
    const SDL_Point origin = sdlOrigin(fitted);
    x11MoveWindowTo(native.sdl, origin.x, origin.y, d.left, d.top);
    native.frame = fitted;
}

void SDLBackend::raiseWithTransients(const ui::Window& window)
{
    auto found = m_natives.find(window.windowNumber());
    if (found == m_natives.end() || !found->second->sdl)
        return;
    SDL_RaiseWindow(found->second->sdl);
    // Then what belongs to it, back to front, so that no menu, popover, sheet or dialog
    // ends up behind its window (without a window manager nobody else restacks them).
    auto windows = ui::Application::shared()->windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        bool belongs = false;
        for (auto p = (*it)->parentWindow(); p && !belongs; p = p->parentWindow())
            belongs = p.get() == &window;
        if (!belongs)
            continue;
        auto child = m_natives.find((*it)->windowNumber());
        if (child != m_natives.end() && child->second->sdl && child->second->x11)
            x11Raise(child->second->sdl);
    }
}

void SDLBackend::startGlobalEvents()
{
    X11GlobalEvents::Hooks hooks;
    hooks.isOwnWindow = [this](unsigned long window) {
        for (const auto& [number, native] : m_natives)
            if (native->sdl && x11WindowOf(native->sdl) == window)
                return true;
        return false;
    };
    hooks.screenPoint = [this](int x, int y) {
        return ui::Point(x / m_unitsPerPoint, (m_screenHeight - y) / m_unitsPerPoint);
    };
    m_globalEvents = X11GlobalEvents::open(std::move(hooks));
    if (!m_globalEvents)
        return;
    auto app = ui::Application::shared();
    app->onGlobalMonitorMaskChange = [this](ui::EventMask mask) { m_globalEvents->listen(mask); };
    m_globalEvents->listen(app->globalMonitorMask());
}

void SDLBackend::handleDrop(const SDL_DropEvent& event)
{
    switch (event.type) {
    case SDL_DROPBEGIN:
        m_droppedFiles.clear();
        m_dropWindow = event.windowID;
        break;
    case SDL_DROPFILE:
        if (event.file)
            m_droppedFiles.emplace_back(event.file);
        m_dropWindow = event.windowID ? event.windowID : m_dropWindow;
        SDL_free(event.file);
        break;
    case SDL_DROPTEXT:
        SDL_free(event.file);
        break;
    case SDL_DROPCOMPLETE: {
        std::vector<std::string> files;
        files.swap(m_droppedFiles);
        uint32_t id = event.windowID ? event.windowID : m_dropWindow;
        m_dropWindow = 0;
        ui::WindowPtr window;
        if (NativeWindow* native = nativeFor(id))
            window = native->window.lock();
        if (!window)
            window = ui::Application::shared()->keyWindow();
        if (!window || files.empty())
            break;
        // Drops carry no position of their own: the pointer is where the files were let go.
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        ui::Point screen(x / m_unitsPerPoint, (m_screenHeight - y) / m_unitsPerPoint);
        ui::DragAndDrop::dropFiles(window, window->convertPointFromScreen(screen), files);
        break;
    }
    default:
        break;
    }
}

// --- Modal sessions

void SDLBackend::runModal(const ui::WindowPtr& window, const std::function<bool()>& isDone)
{
    auto& loop = base::RunLoop::main();
    auto app = ui::Application::shared();
    auto finished = [&] { return isDone() || app->isTerminated() || !window->isVisible() || displayGone(); };
    while (!finished()) {
        // One pass of work at a time, so that work that keeps coming leaves the display
        // its turn.
        loop.runPass();
        if (finished())
            break;
        synchronize();
        double wait = std::numeric_limits<double>::infinity();
        auto clock = base::Clock::shared();
        if (loop.hasWorkDue()) {
            wait = 0;
        } else if (!clock->isManual()) {
            if (auto next = loop.nextFireTime())
                wait = std::max(0.0, *next - clock->now());
        }
        waitForEvents(wait);
    }
    synchronize();
}

} // namespace display
