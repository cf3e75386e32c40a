// The X11 window behind an SDL window. Kept apart: the X11 headers define names (None,
// Status, ...) that clash with ours.

#include <SDL.h>
#include <SDL_syswm.h>

#include "Log.h"
#include "ScreenColorProfile.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace display {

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
