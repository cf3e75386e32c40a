#pragma once

#include "UIGeometry.h"

namespace ui {

class Window;

// What a window tells its delegate. Every operation is optional (does nothing by default).
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    virtual bool windowShouldClose(Window&) { return true; }
    virtual void windowWillClose(Window&) {}
    virtual Size windowWillResizeToSize(Window&, Size frameSize) { return frameSize; }
    virtual void windowDidResize(Window&) {}
    virtual void windowDidMove(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidBecomeMain(Window&) {}
    virtual void windowDidResignMain(Window&) {}
    virtual void windowWillEnterFullScreen(Window&) {}
    virtual void windowDidEnterFullScreen(Window&) {}
    virtual void windowWillExitFullScreen(Window&) {}
    virtual void windowDidExitFullScreen(Window&) {}
    virtual void windowDidChangeBackingProperties(Window&) {}
    virtual void windowDidMiniaturize(Window&) {}
    virtual void windowDidDeminiaturize(Window&) {}
    virtual void windowWillBeginSheet(Window&) {}
    virtual void windowDidEndSheet(Window&) {}
};

} // namespace ui
