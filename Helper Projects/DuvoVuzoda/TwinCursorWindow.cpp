#include "TwinCursorWindow.h"

#include "Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace duvovuzoda {

namespace {

// The cursor's artwork at one pixel a point: a ring crossed by four ticks pointing at its
// centre and a dot in the middle, white on a black outline so it shows on any picture.
constexpr int kSide = 23;
constexpr int kRingRadius = 6;
constexpr int kTickOuter = 10; // from the centre
constexpr int kTickInner = 4;

// Draws the artwork at k pixels a point, its strokes `widening` pixels wider than the
// white core (the outline is the core widened).
void drawArtwork(Display* display, Drawable drawable, GC gc, int k, int widening)
{
    const int middle = kSide * k / 2;
    XSetLineAttributes(display, gc, static_cast<unsigned>(k + widening), LineSolid, CapProjecting, JoinMiter);
    const int r = kRingRadius * k;
    const auto diameter = static_cast<unsigned>(2 * r);
    XDrawArc(display, drawable, gc, middle - r, middle - r, diameter, diameter, 0, 360 * 64);
    const int outer = kTickOuter * k;
    const int inner = kTickInner * k;
    for (int sign : { -1, 1 }) {
        XDrawLine(display, drawable, gc, middle + sign * outer, middle, middle + sign * inner, middle);
        XDrawLine(display, drawable, gc, middle, middle + sign * outer, middle, middle + sign * inner);
    }
    const int dot = k + widening;
    XFillRectangle(display, drawable, gc, middle - dot / 2, middle - dot / 2, static_cast<unsigned>(dot),
                   static_cast<unsigned>(dot));
}

// A fault in one request (a window gone, a value refused) is logged, not fatal.
int logError(Display* display, XErrorEvent* error)
{
    char text[128] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    VXLogWarning("DuvoVuzoda: X error ", text, " (request ", static_cast<int>(error->request_code), ")");
    return 0;
}

// The desktop's Xft.dpi, 0 when unset.
double resourceDPI(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 0;
    const char* found = std::strstr(resources, "Xft.dpi:");
    if (!found || (found != resources && found[-1] != '\n'))
        return 0;
    return std::strtod(found + std::strlen("Xft.dpi:"), nullptr);
}

double monitorDPI(Display* display)
{
    const int screen = DefaultScreen(display);
    const int millimetres = DisplayWidthMM(display, screen);
    return millimetres > 0 ? DisplayWidth(display, screen) * 25.4 / millimetres : 0;
}

} // namespace

std::unique_ptr<TwinCursorWindow> TwinCursorWindow::open()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display)
        return nullptr;
    std::unique_ptr<TwinCursorWindow> window(new TwinCursorWindow(display));
    if (!window->create())
        return nullptr;
    return window;
}

TwinCursorWindow::TwinCursorWindow(Display* display)
    : m_display(display)
{
    XSetErrorHandler(logError);
}

TwinCursorWindow::~TwinCursorWindow()
{
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

bool TwinCursorWindow::create()
{
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(m_display, &eventBase, &errorBase)) {
        VXLogWarning("DuvoVuzoda: the display has no Shape extension; the twin cursor is not drawn");
        return false;
    }
    const int screen = DefaultScreen(m_display);
    const Window root = RootWindow(m_display, screen);
    int randrEvent = 0, randrError = 0, randrMajor = 0, randrMinor = 0;
    m_randr = XRRQueryExtension(m_display, &randrEvent, &randrError)
        && XRRQueryVersion(m_display, &randrMajor, &randrMinor) && (randrMajor > 1 || randrMinor >= 5);
    if (m_randr) {
        m_randrEventBase = randrEvent;
        XRRSelectInput(m_display, root, RRScreenChangeNotifyMask);
    }
    m_screen.scale = scaleForDotsPerInch(resourceDPI(m_display), monitorDPI(m_display));
    readScreenSize();
    const int k = m_screen.scale >= 2 ? 2 : 1;
    m_size = kSide * k;

    // The picture is the window's background, so the server repaints it by itself.
    const unsigned side = static_cast<unsigned>(m_size);
    const unsigned depth = static_cast<unsigned>(DefaultDepth(m_display, screen));
    Pixmap picture = XCreatePixmap(m_display, root, side, side, depth);
    GC gc = XCreateGC(m_display, picture, 0, nullptr);
    XSetForeground(m_display, gc, BlackPixel(m_display, screen));
    XFillRectangle(m_display, picture, gc, 0, 0, side, side);
    XSetForeground(m_display, gc, WhitePixel(m_display, screen));
    drawArtwork(m_display, picture, gc, k, 0);
    XFreeGC(m_display, gc);

    // The outline: the same strokes two pixels wider.
    Pixmap outline = XCreatePixmap(m_display, root, side, side, 1);
    GC maskGC = XCreateGC(m_display, outline, 0, nullptr);
    XSetForeground(m_display, maskGC, 0);
    XFillRectangle(m_display, outline, maskGC, 0, 0, side, side);
    XSetForeground(m_display, maskGC, 1);
    drawArtwork(m_display, outline, maskGC, k, 2 * k);
    XFreeGC(m_display, maskGC);

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixmap = picture;
    attributes.border_pixel = 0;
    attributes.save_under = True;
    m_window = XCreateWindow(m_display, root, -m_size, -m_size, side, side, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWSaveUnder,
                             &attributes);
    XFreePixmap(m_display, picture);
    XShapeCombineMask(m_display, m_window, ShapeBounding, 0, 0, outline, ShapeSet);
    XFreePixmap(m_display, outline);
    // No input anywhere: the pointer and clicks reach whatever lies below.
    XShapeCombineRectangles(m_display, m_window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

    XStoreName(m_display, m_window, kWindowName);
    XWMHints hints {};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(m_display, m_window, &hints);
    XClassHint classHint { const_cast<char*>(kWindowName), const_cast<char*>(kWindowName) };
    XSetClassHint(m_display, m_window, &classHint);

    // The root's size follows screen changes; a window raised over the twin cursor is
    // covered again.
    XSelectInput(m_display, root, StructureNotifyMask | SubstructureNotifyMask);
    // Raw events reach every client that asks for them only from XInput 2.1 on.
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &m_inputOpcode, &event, &error)
        || XIQueryVersion(m_display, &major, &minor) != Success) {
        m_inputOpcode = -1;
        VXLogInfo("DuvoVuzoda: no XInput2; the pointer is polled");
    }
    XFlush(m_display);
    return true;
}

int TwinCursorWindow::fileDescriptor() const
{
    return ConnectionNumber(m_display);
}

int TwinCursorWindow::timeoutMilliseconds() const
{
    int timeout = -1;
    if (following())
        timeout = m_inputOpcode < 0 ? kPollMilliseconds : kWarpCheckMilliseconds;
    if (m_raisePending) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_lastRaised + std::chrono::milliseconds(kRaiseMilliseconds) - std::chrono::steady_clock::now());
        const int raise = std::max(1, static_cast<int>(left.count()) + 1);
        timeout = timeout < 0 ? raise : std::min(timeout, raise);
    }
    return timeout;
}

void TwinCursorWindow::show(const TwinCursorState& state)
{
    m_state = state;
    selectMotion(following());
    place();
}

void TwinCursorWindow::processEvents()
{
    bool moved = false;
    bool covered = false;
    const Window root = DefaultRootWindow(m_display);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == GenericEvent && event.xcookie.extension == m_inputOpcode) {
            moved = true;
        } else if ((event.type == ConfigureNotify && event.xconfigure.window == root)
                   || (m_randr && event.type == m_randrEventBase + RRScreenChangeNotify)) {
            readScreenSize();
            moved = true;
        } else if ((event.type == MapNotify && event.xmap.window != m_window)
                   || (event.type == ConfigureNotify && event.xconfigure.window != m_window)) {
            covered = true;
        }
    }
    // Raised at most every kRaiseMilliseconds, so another window that insists on being
    // on top costs a few requests a second rather than a busy loop.
    m_raisePending = m_mapped && (m_raisePending || covered);
    const auto now = std::chrono::steady_clock::now();
    if (m_raisePending && now >= m_lastRaised + std::chrono::milliseconds(kRaiseMilliseconds)) {
        XRaiseWindow(m_display, m_window);
        m_lastRaised = now;
        m_raisePending = false;
    }
    if (following()) {
        const int interval = m_inputOpcode < 0 ? kPollMilliseconds : kWarpCheckMilliseconds;
        if (moved || now >= m_lastPlaced + std::chrono::milliseconds(interval))
            place();
    }
    XFlush(m_display);
}

void TwinCursorWindow::selectMotion(bool on)
{
    if (m_inputOpcode < 0 || on == m_motionSelected)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on)
        XISetMask(bits, XI_RawMotion);
    XIEventMask mask { XIAllDevices, sizeof bits, bits };
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    m_motionSelected = on;
}

void TwinCursorWindow::readScreenSize()
{
    const Window root = DefaultRootWindow(m_display);
    XWindowAttributes attributes {};
    if (XGetWindowAttributes(m_display, root, &attributes)) {
        m_screen.width = attributes.width;
        m_screen.height = attributes.height;
    }
    // The editor's screen is the primary monitor (else the first one).
    m_screen.baseline = 0;
    int count = 0;
    if (m_randr) {
        if (XRRMonitorInfo* monitors = XRRGetMonitors(m_display, root, True, &count)) {
            const XRRMonitorInfo* chosen = count > 0 ? &monitors[0] : nullptr;
            for (int i = 0; i < count; ++i) {
                if (monitors[i].primary)
                    chosen = &monitors[i];
            }
            if (chosen && chosen->height > 0)
                m_screen.baseline = chosen->height;
            XRRFreeMonitors(monitors);
        }
    }
}

void TwinCursorWindow::place()
{
    m_lastPlaced = std::chrono::steady_clock::now();
    PixelPoint pointer;
    bool onThisScreen = true;
    if (following()) {
        Window root = 0, child = 0;
        int x = 0, y = 0, windowX = 0, windowY = 0;
        unsigned buttons = 0;
        onThisScreen = XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &windowX,
                                     &windowY, &buttons);
        pointer = { x, y };
    }
    const auto centre = onThisScreen ? twinCursorCentre(m_state, pointer, m_screen, m_size) : std::nullopt;
    if (!centre) {
        if (m_mapped)
            XUnmapWindow(m_display, m_window);
        m_mapped = false;
        return;
    }
    const PixelPoint origin { centre->x - m_size / 2, centre->y - m_size / 2 };
    if (origin != m_origin || !m_mapped) {
        // Always on top: whatever was raised since is covered again.
        XWindowChanges changes {};
        changes.x = origin.x;
        changes.y = origin.y;
        changes.stack_mode = Above;
        XConfigureWindow(m_display, m_window, CWX | CWY | CWStackMode, &changes);
        m_origin = origin;
    }
    if (!m_mapped)
        XMapRaised(m_display, m_window);
    m_mapped = true;
}

} // namespace duvovuzoda
