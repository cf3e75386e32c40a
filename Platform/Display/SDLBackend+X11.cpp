// The X11 window behind an SDL window. Kept apart: the X11 headers define names (None,
// Status, ...) that clash with ours.

#include <SDL.h>
#include <SDL_syswm.h>

#include "Log.h"
#include "ScreenColorProfile.h"
#include "X11PointerEvent.h"
#include "X11ConnectionLoss.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace display {

namespace {

struct X11Handle {
    Display* display = nullptr;
    Window window = 0;
};

X11Handle x11HandleOf(SDL_Window* window)
{
    if (!window)
        return {};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return {};
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return { info.info.x11.display, info.info.x11.window };
#endif
    return {};
}

} // namespace

unsigned long x11WindowOf(SDL_Window* window)
{
    if (!window)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

// The window's connection (SDL's) fails quietly when the X server goes away; lost tells.
void x11WatchConnectionLoss(SDL_Window* window, std::atomic<bool>* lost)
{
    watchX11ConnectionLoss(x11HandleOf(window).display, lost);
}

// SDL asks the server for the name of every property that changes on a window it does
// not know, and reads the name without checking it. Two kinds of window send it such
// notices: the root, whose changes SDL watches for a screen profile that nothing here
// follows, and a window of ours that SDL has just destroyed while the server had not yet
// taken that request. When the X server goes, it deletes the properties of every window
// it still has, and those last notices come in with the connection already lost: the name
// comes back empty, and SDL's read of it crashed the process. Xlib's event filters run
// before SDL looks at an event, so those notices are filtered out there: always for the
// root, and for one of our windows from the moment it is to be destroyed.
namespace {

using EventFilter = Bool (*)(Display*, Window, XEvent*, XPointer);

} // namespace

extern "C" {
// Xlib's own event filters (those of input methods), run by XFilterEvent.
void _XRegisterFilterByType(Display*, Window, int startType, int endType, EventFilter, XPointer);
void _XUnregisterFilter(Display*, Window, EventFilter, XPointer);
}

namespace {

struct PropertyNoticeGuard {
    Display* display = nullptr;
    Window window = 0;
    // Notices of the window go from now on.
    bool dropping = false;
    std::chrono::steady_clock::time_point since;
};

// Main thread only, as SDL's windows are.
std::vector<std::unique_ptr<PropertyNoticeGuard>>& propertyNoticeGuards()
{
    static auto* guards = new std::vector<std::unique_ptr<PropertyNoticeGuard>>();
    return *guards;
}

Bool dropPropertyNotice(Display*, Window, XEvent*, XPointer data)
{
    return reinterpret_cast<const PropertyNoticeGuard*>(data)->dropping ? True : False;
}

void guardPropertyNotices(Display* display, Window window, bool dropping)
{
    auto guard = std::make_unique<PropertyNoticeGuard>();
    guard->display = display;
    guard->window = window;
    guard->dropping = dropping;
    _XRegisterFilterByType(display, window, PropertyNotify, PropertyNotify, dropPropertyNotice,
                           reinterpret_cast<XPointer>(guard.get()));
    propertyNoticeGuards().push_back(std::move(guard));
}

} // namespace

void x11GuardPropertyNotices(SDL_Window* window)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || x11ConnectionLost())
        return;
    auto& guards = propertyNoticeGuards();
    const Window root = DefaultRootWindow(handle.display);
    const bool rootGuarded = std::any_of(guards.begin(), guards.end(), [&](const auto& guard) {
        return guard->display == handle.display && guard->window == root;
    });
    if (!rootGuarded)
        guardPropertyNotices(handle.display, root, true);
    // A destroyed window's last notices come within moments, while the server may not yet
    // have taken the request; after that its filter only costs time on every event.
    const auto now = std::chrono::steady_clock::now();
    guards.erase(std::remove_if(guards.begin(), guards.end(),
                                [&](const auto& guard) {
                                    if (guard->window == root || !guard->dropping
                                        || now - guard->since < std::chrono::seconds(10))
                                        return false;
                                    _XUnregisterFilter(guard->display, guard->window, dropPropertyNotice,
                                                       reinterpret_cast<XPointer>(guard.get()));
                                    return true;
                                }),
                 guards.end());
    guardPropertyNotices(handle.display, handle.window, false);
}

// SDL's connection has closed, and its filters with it: the guards go too. Kept, they would
// be unregistered later from a connection that no longer exists (or from another opened
// since at the same address, which would also look guarded already).
void x11ForgetPropertyNoticeGuards()
{
    propertyNoticeGuards().clear();
}

// SDL destroys a shown window by withdrawing it and then waiting in Xlib's queue for the
// server's notice that it is unmapped. If the server goes meanwhile, that notice never
// comes and the wait never ends (Xlib's wait does not stop for a lost connection). A
// notice of our own goes into the queue first: the wait, if SDL waits, ends at once; the
// notice, if it does not, later names a window SDL no longer knows, and goes.
void x11WindowWillBeDestroyed(SDL_Window* window)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || x11ConnectionLost())
        return;
    XEvent unmapped {};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.send_event = True;
    unmapped.xunmap.display = handle.display;
    unmapped.xunmap.event = handle.window;
    unmapped.xunmap.window = handle.window;
    XPutBackEvent(handle.display, &unmapped);
    for (const auto& guard : propertyNoticeGuards()) {
        if (guard->display == handle.display && guard->window == handle.window && !guard->dropping) {
            guard->dropping = true;
            guard->since = std::chrono::steady_clock::now();
        }
    }
}

// An X error (a request naming a window that went away meanwhile, such as SDL's wake-up
// message to a window closed a moment before) is logged; Xlib's own handler would end
// the process instead.
void installX11ErrorLogger()
{
    XSetErrorHandler([](Display* display, XErrorEvent* error) {
        char text[128] = {};
        XGetErrorText(display, error->error_code, text, sizeof text - 1);
        VXLogError("X error: ", text, " (request ", int(error->request_code), ", resource ",
                   static_cast<unsigned long>(error->resourceid), ")");
        return 0;
    });
}

// The desktop's text density (the Xft.dpi resource), which X11 desktops use for their
// scaling; 0 when it is not set.
double x11ResourceDPI()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    double dpi = 0;
    if (const char* resources = XResourceManagerString(display)) {
        const char* found = std::strstr(resources, "Xft.dpi:");
        if (found && (found == resources || found[-1] == '\n'))
            dpi = std::strtod(found + std::strlen("Xft.dpi:"), nullptr);
    }
    XCloseDisplay(display);
    return dpi > 0 && dpi < 10000 ? dpi : 0;
}

// Makes sure the server knows the atom SDL names a window's decorations by. SDL looks it up
// without creating it and, on a server that has never heard of it (no window manager has
// run), makes every window it creates transient for the root window in its place, which
// tells the desktop that a document window is a dialog of nothing.
void x11InternDecorationHintsAtom(const std::string& x11Display)
{
    Display* display = XOpenDisplay(x11Display.empty() ? nullptr : x11Display.c_str());
    if (!display)
        return;
    XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XSync(display, False);
    XCloseDisplay(display);
}

std::vector<uint8_t> screenColorProfile(const std::string& x11Display)
{
    Display* display = XOpenDisplay(x11Display.empty() ? nullptr : x11Display.c_str());
    if (!display)
        return {};
    std::vector<uint8_t> profile;
    const Atom property = XInternAtom(display, "_ICC_PROFILE", True);
    if (property != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Asked for one byte more than the limit allows, so that a larger one shows.
        const long longs = static_cast<long>(kMaxScreenProfileBytes / 4 + 1);
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, longs, False,
                                              AnyPropertyType, &type, &format, &count, &remaining, &data);
        if (status == Success && data && format == 8 && remaining == 0 && count > 0 && count <= kMaxScreenProfileBytes)
            profile.assign(data, data + count);
        if (data)
            XFree(data);
    }
    XCloseDisplay(display);
    return profile;
}

} // namespace display

namespace display {

// Where the window's top-left corner is on the screen now, asked of the server: whatever
// configure event told of the move (real ones are relative to a window manager's frame,
// synthetic ones absolute, and some moves send none SDL takes), this is the truth.
bool x11WindowOrigin(SDL_Window* window, int* x, int* y)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || !handle.window)
        return false;
    Window child = 0;
    return XTranslateCoordinates(handle.display, handle.window, DefaultRootWindow(handle.display), 0, 0, x, y, &child);
}

// The X window a configure notification is about (0 for any other event).
unsigned long x11ConfiguredWindow(const SDL_SysWMmsg& message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem == SDL_SYSWM_X11 && message.msg.x11.event.type == ConfigureNotify)
        return static_cast<unsigned long>(message.msg.x11.event.xconfigure.window);
#endif
    return 0;
}

// The window whose decoration sizes (_NET_FRAME_EXTENTS) the window manager just set (0 for
// any other event).
unsigned long x11FrameExtentsChanged(const SDL_SysWMmsg& message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != PropertyNotify)
        return 0;
    const XPropertyEvent& event = message.msg.x11.event.xproperty;
    if (event.atom != XInternAtom(event.display, "_NET_FRAME_EXTENTS", False))
        return 0;
    return static_cast<unsigned long>(event.window);
#else
    (void)message;
    return 0;
#endif
}

// The window the pointer was taken from by another client's grab (0 for any other event):
// a window manager that keeps a button with a modifier for itself (Alt-click to move
// windows) grabs the pointer on the window's frame, and the window sees the pointer leave
// for the grab instead of the press.
unsigned long x11PointerTakenByGrab(const SDL_SysWMmsg& message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != LeaveNotify)
        return 0;
    const XCrossingEvent& event = message.msg.x11.event.xcrossing;
    if (event.mode != NotifyGrab || event.detail == NotifyInferior)
        return 0;
    return static_cast<unsigned long>(event.window);
#else
    (void)message;
    return 0;
#endif
}

// The button of a press anywhere on the screen, whoever it goes to (the X Input extension's
// raw press, which SDL asks for on the root window and which comes before the press itself
// reaches a window); 0 for any other event, and for the wheel's notches.
int x11RawButtonPress(const SDL_SysWMmsg& message)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11)
        return 0;
    const XGenericEventCookie& cookie = message.msg.x11.event.xcookie;
    if (cookie.type != GenericEvent || cookie.evtype != XI_RawButtonPress || !cookie.data)
        return 0;
    // The extension's number on the application's one connection, asked once.
    static const int opcode = [&] {
        int major = 0, event = 0, error = 0;
        return XQueryExtension(cookie.display, "XInputExtension", &major, &event, &error) ? major : -1;
    }();
    if (cookie.extension != opcode)
        return 0;
    const int button = static_cast<const XIRawEvent*>(cookie.data)->detail;
    return button >= 4 && button <= 7 ? 0 : button;
#else
    (void)message;
    return 0;
#endif
}

// Pointer input as reported to a window: a press, a release, a move or the pointer leaving
// it (not for a grab), in the window's own coordinates. While a button is held the X server
// sends them to the window the press was in wherever the pointer is. False for any other
// event.
bool x11HeldPointerEvent(const SDL_SysWMmsg& message, X11PointerEvent* out)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (message.subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& event = message.msg.x11.event;
    switch (event.type) {
    case MotionNotify:
        *out = { static_cast<unsigned long>(event.xmotion.window), event.xmotion.x, event.xmotion.y, 0, false };
        return true;
    case LeaveNotify:
        // A grab's own crossings are another matter (see x11PointerTakenByGrab).
        if (event.xcrossing.mode != NotifyNormal)
            return false;
        *out = { static_cast<unsigned long>(event.xcrossing.window), event.xcrossing.x, event.xcrossing.y, 0, false };
        return true;
    case ButtonPress:
    case ButtonRelease:
        *out = { static_cast<unsigned long>(event.xbutton.window), event.xbutton.x, event.xbutton.y,
                  int(event.xbutton.button), event.type == ButtonPress };
        return true;
    default:
        return false;
    }
#else
    (void)message;
    (void)out;
    return false;
#endif
}

// Makes a window transient for its parent before it is mapped: window managers keep it
// above the parent (and raise and minimise it with the parent). A dialog is typed as one,
// and a modal one says so, so that the window manager gives it the focus in place of its
// parent.
void x11SetTransientFor(SDL_Window* window, SDL_Window* parent, bool dialog, bool modal)
{
    const X11Handle handle = x11HandleOf(window);
    const X11Handle parentHandle = x11HandleOf(parent);
    if (!handle.display || !handle.window || !parentHandle.window)
        return;
    Display* display = handle.display;
    XSetTransientForHint(display, handle.window, parentHandle.window);
    if (dialog) {
        Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display, handle.window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (modal) {
        Atom state = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
        XChangeProperty(display, handle.window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                        PropModeAppend, reinterpret_cast<unsigned char*>(&state), 1);
    }
    XFlush(display);
}

// Puts a window on top of the others (of this application) without asking the window
// manager to activate it: for the menus, popovers and dialogs of a window raised just now.
void x11Raise(SDL_Window* window)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || !handle.window)
        return;
    XRaiseWindow(handle.display, handle.window);
    XFlush(handle.display);
}

namespace {

// A property of 32-bit items (windows, atoms) of a window, at most maxItems of them; empty
// when unset or longer.
void x11WindowProperty(Display* display, Window of, const char* name, Atom type, long maxItems,
                       std::vector<unsigned long>& out)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, of, XInternAtom(display, name, False), 0, maxItems, False, type,
                                          &actual, &format, &count, &remaining, &data);
    out.clear();
    if (status == Success && data && format == 32 && count <= static_cast<unsigned long>(maxItems)) {
        const long* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            out.push_back(static_cast<unsigned long>(items[i]));
    }
    if (data)
        XFree(data);
}

// Whether a window manager runs: a running one names its check window on the root, and the
// check window itself.
bool x11ManagerRuns(Display* display)
{
    std::vector<unsigned long> check, self;
    x11WindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, check);
    if (check.size() != 1 || check[0] == 0)
        return false;
    x11WindowProperty(display, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, self);
    return self.size() == 1 && self[0] == check[0];
}

} // namespace

// Whether a window manager runs that says what it draws around its windows
// (_NET_FRAME_EXTENTS among what it supports): it then places a new window's frame, not the
// window itself, where the window asked to be.
bool x11ManagerReportsFrameExtents(SDL_Window* window)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display)
        return false;
    Display* display = handle.display;
    if (!x11ManagerRuns(display))
        return false;
    std::vector<unsigned long> supported;
    x11WindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM, 1024, supported);
    const unsigned long extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    for (unsigned long atom : supported)
        if (atom == extents)
            return true;
    return false;
}

namespace {

// The child of the root that holds `window` (a window manager's frame, or the window itself);
// 0 when the server cannot say.
Window x11TopLevelOf(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    Window current = window;
    for (int depth = 0; depth < 16 && current; ++depth) {
        Window rootOf = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &rootOf, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return current;
        current = parent;
    }
    return 0;
}

// Whether `top`, a child of the root, holds none of the given windows.
bool x11HoldsNoneOf(Display* display, Window top, const std::vector<unsigned long>& own)
{
    for (unsigned long ownWindow : own)
        if (x11TopLevelOf(display, Window(ownWindow)) == top)
            return false;
    return true;
}

} // namespace

// Whether the pointer is over a top-level window that holds none of the given windows (another
// program's); false over the root window, over one of them, or when the server cannot say.
bool x11PointerOverOtherClient(SDL_Window* window, const std::vector<unsigned long>& own)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display)
        return false;
    Display* display = handle.display;
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, under = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, root, &rootReturn, &under, &rootX, &rootY, &x, &y, &mask) || under == 0)
        return false;
    return x11HoldsNoneOf(display, under, own);
}

// Whether the keyboard is with a window that holds none of the given windows (another
// program's); false when nobody has it, when the root has it, or when the server cannot say.
bool x11KeyboardWithOtherClient(SDL_Window* window, const std::vector<unsigned long>& own)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display)
        return false;
    Display* display = handle.display;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display))
        return false;
    const Window top = x11TopLevelOf(display, focus);
    return top != 0 && x11HoldsNoneOf(display, top, own);
}

// Without a window manager, the window with the keyboard when it is another program's (a
// window that holds none of the given windows), and where the keyboard goes when that window
// goes; 0 when a window manager runs (it decides where the keyboard goes), or when nobody,
// the root, the window under the pointer or one of the given windows has it.
unsigned long x11OtherClientsKeyboardWithoutManager(SDL_Window* window, const std::vector<unsigned long>& own,
                                                    int* revert)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || x11ManagerRuns(handle.display))
        return 0;
    Display* display = handle.display;
    Window focus = 0;
    XGetInputFocus(display, &focus, revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display))
        return 0;
    const Window top = x11TopLevelOf(display, focus);
    return top != 0 && x11HoldsNoneOf(display, top, own) ? focus : 0;
}

// Gives the keyboard back to another program's window that had it, while it still shows.
void x11GiveKeyboardBack(SDL_Window* window, unsigned long holder, int revert)
{
    const X11Handle handle = x11HandleOf(window);
    XWindowAttributes attributes {};
    if (!handle.display || !holder || !XGetWindowAttributes(handle.display, Window(holder), &attributes)
        || attributes.map_state != IsViewable)
        return;
    XSetInputFocus(handle.display, Window(holder), revert, CurrentTime);
    XFlush(handle.display);
}

// Asks for the window's top-left corner at x, y on the screen when the window manager's
// frame around it is `left` and `top` wide: a move request places the frame.
void x11MoveWindowTo(SDL_Window* window, int x, int y, int left, int top)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || !handle.window)
        return;
    XMoveWindow(handle.display, handle.window, x - left, y - top);
    XFlush(handle.display);
}

} // namespace display

namespace display {

// The decorations the window manager draws around the window (_NET_FRAME_EXTENTS), in
// pixels; false while it has said nothing (or when there is no window manager).
bool x11FrameExtents(SDL_Window* window, int* top, int* left, int* bottom, int* right)
{
    const X11Handle handle = x11HandleOf(window);
    if (!handle.display || !handle.window)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(handle.display, handle.window,
                                          XInternAtom(handle.display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                                          XA_CARDINAL, &type, &format, &count, &remaining, &data);
    bool read = false;
    if (status == Success && data && format == 32 && count == 4) {
        const long* values = reinterpret_cast<const long*>(data);
        // Anything beyond a few hundred pixels is not a title bar or a border.
        auto sane = [](long v) { return v >= 0 && v <= 512; };
        if (sane(values[0]) && sane(values[1]) && sane(values[2]) && sane(values[3])) {
            *left = int(values[0]);
            *right = int(values[1]);
            *top = int(values[2]);
            *bottom = int(values[3]);
            read = true;
        }
    }
    if (data)
        XFree(data);
    return read;
}

} // namespace display
