#pragma once

#include "Geometry.h"

namespace ui {

// The UI layer measures in the graphics layer's y-up points.
using gfx::EdgeInsets;
using gfx::Point;
using gfx::Rect;
using gfx::Size;

} // namespace ui
