#pragma once

#include "Cursor.h"

#include <string>

// Posted when a cursor owner should rebuild its cursor: the brush and erase settings on a
// change of size, softness, opacity, modifier keys or tablet pen, and the canvas at the end
// of every mode change. No user info; the object is the settings that changed or nothing.
extern const std::string VXCursorDidChangeNotification;

// The drawn brush cursors and the turned tool cursors. Each call builds a new cursor; the
// owner keeps it.
class VXBrushCursor {
public:
    // Outer white and inner black circle of the diameter (points), a plus (painting) or
    // minus (erase) sign in the middle when the diameter is over 20 — or, with adjust
    // arrows, the left-right arrows image in a 400 × 400 point cursor — and an orange ring
    // whose diameter shrinks to half as softness (0..100) rises. Hot spot at the centre.
    static ui::CursorPtr brushCursorWithDiameter(double diameter, double softness, bool erase, bool showsAdjustArrows);
    // The picture the brush cursor shows.
    static gfx::Image brushCursorImage(double diameter, double softness, bool erase, bool showsAdjustArrows);

    // The named image turned about its centre (counter-clockwise for positive angles),
    // same size, corners outside cut off; hot spot at the centre.
    static ui::CursorPtr cursorWithImageName(const std::string& name, double rotationInRadians);
    static ui::CursorPtr leftRightCursor(double angle);
    static ui::CursorPtr rotationCursor(double angle);
    static ui::CursorPtr resizingCursor(double angle);  // "cursor-resize-n" turned by angle − π/2
    static ui::CursorPtr rescalingCursor(double angle); // "cursor-rescale" turned by angle + π/2

    // The named image unturned, hot spot at its centre.
    static ui::CursorPtr rotationCursorWithImageName(const std::string& name);
    static ui::CursorPtr rotationTopCursor();
    static ui::CursorPtr rotationRightTopCursor();
    static ui::CursorPtr rotationLeftTopCursor();
    static ui::CursorPtr rotationLeftCursor();
    static ui::CursorPtr rotationLeftBottomCursor();
    static ui::CursorPtr rotationBottomCursor();
    static ui::CursorPtr rotationRightBottomCursor();
    static ui::CursorPtr rotationRightCursor();

    // The lasso, hot spot at (15, 15) of its image.
    static ui::CursorPtr polygonalCursor();
};
