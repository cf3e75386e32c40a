#include "VXGeometry.h"

#include "Event.h"
#include "View.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

gfx::Rect CGRectFit(double sw, double sh, double tw, double th)
{
    if (!(sw > 0 && sh > 0) || !(tw > 0 || th > 0))
        return gfx::Rect(0, 0, 0, 0);
    // The target scaled down by k = max(tw / sw, th / sh) fits the source on both sides and
    // fills it on one. The side that fills is taken as the source's own length, so that
    // equal shapes give the whole source exactly (tw / k would fall a hair short in floating
    // point and lose a pixel to the rounding down).
    double fittedWidth, fittedHeight;
    if (tw * sh >= th * sw) {
        fittedWidth = sw;
        fittedHeight = th * sw / tw;
    } else {
        fittedWidth = tw * sh / th;
        fittedHeight = sh;
    }
    const double x = std::min(std::floor(std::max(0.0, (sw - fittedWidth) / 2)), sw);
    const double y = std::min(std::floor(std::max(0.0, (sh - fittedHeight) / 2)), sh);
    const double width = std::min(std::floor(fittedWidth), sw - x);
    const double height = std::min(std::floor(fittedHeight), sh - y);
    return gfx::Rect(x, y, width, height);
}

gfx::Point mouseLocation(const ui::View& view)
{
    gfx::Point inWindow;
    if (auto window = view.window()) {
        const gfx::Point onScreen = ui::Event::mouseLocation();
        inWindow = window->convertRectFromScreen(gfx::Rect(onScreen, gfx::Size { 0, 0 })).origin;
    }
    return view.convertPointFromView(inWindow, nullptr);
}
