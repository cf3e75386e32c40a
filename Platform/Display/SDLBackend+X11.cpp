// The X11 window behind an SDL window. Kept apart: the X11 headers define names (None,
// Status, ...) that clash with ours.

#include <SDL.h>
#include <SDL_syswm.h>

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

} // namespace display
