#pragma once

#include "Geometry.h"

namespace ui {
class View;
}

// The largest rectangle with the aspect ratio of the target size (tw × th) centred in the
// source size (sw × sh), in the source's coordinates, with whole-number origin and size and
// never reaching past the source: the piece of a picture that fills a target of another
// shape (the crop of an aspect-fill thumbnail). Only the target's ratio matters, not its
// size. A source without area, or a target with neither width nor height, gives an empty
// rectangle at the origin.
gfx::Rect CGRectFit(double sw, double sh, double tw, double th);

// Where the pointer is now, in view's own coordinates. Outside a window the screen position
// is not used: the result is the window point (0, 0) converted to the view.
gfx::Point mouseLocation(const ui::View& view);
