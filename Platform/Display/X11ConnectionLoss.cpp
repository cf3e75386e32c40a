#include "X11ConnectionLoss.h"

#include "Log.h"

#include <X11/Xlib.h>

#include <mutex>

namespace display {

void watchX11ConnectionLoss(Display* display, std::atomic<bool>* lost)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        // Called first, for any connection: it only notes the loss. The connection's exit
        // handler follows; Xlib ends the process only where none was set.
        XSetIOErrorHandler([](Display* lostDisplay) {
            VXLogError("the connection to the X server ", lostDisplay ? DisplayString(lostDisplay) : "", " was lost");
            return 0;
        });
    });
    if (!display || !lost)
        return;
    XSetIOErrorExitHandler(display, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); },
                           lost);
}

} // namespace display
