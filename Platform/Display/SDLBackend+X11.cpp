// The X11 window behind an SDL window. Kept apart: the X11 headers define names (None,
// Status, ...) that clash with ours.

#include <SDL.h>
#include <SDL_syswm.h>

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

} // namespace display
