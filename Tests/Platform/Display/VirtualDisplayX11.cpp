// Kept apart from the other test sources: the X11 headers define names (None, Status, ...)
// that clash with ours.

#include "VirtualDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <poll.h>

namespace displaytest {

bool addKeysToKeyboard(const std::vector<std::string>& keysymNames)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    bool ok = map != nullptr;
    int next = maxCode;
    for (const auto& name : keysymNames) {
        KeySym sym = XStringToKeysym(name.c_str());
        if (!ok || sym == NoSymbol) {
            ok = false;
            break;
        }
        if (XKeysymToKeycode(display, sym) != 0)
            continue;
        // The highest key that types nothing yet.
        for (; next >= minCode; --next) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && map[(next - minCode) * perCode + i] == NoSymbol;
            if (empty)
                break;
        }
        if (next < minCode) {
            ok = false;
            break;
        }
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(sym, &lower, &upper);
        KeySym pair[2] = { lower, upper };
        XChangeKeyboardMapping(display, next, 2, pair, 1);
        map[(next - minCode) * perCode] = lower;
        --next;
    }
    XSync(display, False);
    if (map)
        XFree(map);
    XCloseDisplay(display);
    return ok;
}

namespace {

std::string fileURI(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

} // namespace

std::string dragFilesOnto(unsigned long targetWindow, int rootX, int rootY, const std::vector<std::string>& paths,
                          double timeoutSeconds)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return "no X display";
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"), status = atom("XdndStatus"),
         drop = atom("XdndDrop"), finished = atom("XdndFinished"), leave = atom("XdndLeave"), selection = atom("XdndSelection"),
         copy = atom("XdndActionCopy"), uriList = atom("text/uri-list");
    Window target = Window(targetWindow);
    Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    std::string uris;
    for (auto& p : paths)
        uris += fileURI(p) + "\r\n";

    std::string failure;
    auto finish = [&](const std::string& why) {
        failure = why;
        XDestroyWindow(display, source);
        XCloseDisplay(display);
        return failure;
    };

    // The target says which protocol version it speaks.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty(display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data && count == 1)
        version = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    if (version < 3)
        return finish("the window takes no drops (no XdndAware)");
    version = std::min(version, 5L);

    XSetSelectionOwner(display, selection, source, CurrentTime);
    auto send = [&](Atom message, long l1, long l2, long l3, long l4) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = message;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    };
    send(enter, version << 24, long(uriList), 0, 0);
    send(position, 0, (long(rootX) << 16) | (rootY & 0xFFFF), CurrentTime, long(copy));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    bool dropped = false;
    while (true) {
        while (!XPending(display)) {
            if (std::chrono::steady_clock::now() > deadline) {
                if (!dropped)
                    send(leave, 0, 0, 0, 0);
                return finish(dropped ? "the target never finished the drop" : "the target never answered");
            }
            pollfd p { ConnectionNumber(display), POLLIN, 0 };
            poll(&p, 1, 50);
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
            if (!(event.xclient.data.l[1] & 1)) {
                send(leave, 0, 0, 0, 0);
                return finish("the target refused the drop");
            }
            send(drop, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == uriList) {
                Atom property = request.property != None ? request.property : request.target;
                XChangeProperty(display, request.requestor, property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
                reply.xselection.property = property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            return finish("");
        }
    }
}

std::optional<PointerShape> currentPointerShape()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<PointerShape> shape;
    int event = 0, error = 0;
    if (XFixesQueryExtension(display, &event, &error)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            shape = PointerShape { image->width, image->height, image->xhot, image->yhot, {} };
            for (int i = 0; i < image->width * image->height; ++i)
                shape->pixels.push_back(uint32_t(image->pixels[i]));
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return shape;
}

bool waitForPointerAt(unsigned long window, int x, int y, double timeoutSeconds)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    bool reached = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!reached && std::chrono::steady_clock::now() < end) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned mask = 0;
        XQueryPointer(display, Window(window), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
        reached = windowX == x && windowY == y && !(mask & Button1Mask);
        if (!reached)
            poll(nullptr, 0, 5);
    }
    XCloseDisplay(display);
    return reached;
}

bool setDesktopDPI(int dpi)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    Window root = DefaultRootWindow(display);
    if (dpi > 0) {
        std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    } else {
        XDeleteProperty(display, root, XA_RESOURCE_MANAGER);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace displaytest
