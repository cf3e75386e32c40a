// Kept apart from the other test sources: the X11 headers define names (None, Status, ...)
// that clash with ours.

#include "VirtualDisplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

} // namespace displaytest
