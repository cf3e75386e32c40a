#pragma once

#include "Path.h"

#include <optional>

// The outline of path alone (moves, lines, curves and closes, without its stroke settings),
// as a new path the caller owns; nothing for a path without elements.
std::optional<gfx::Path> quartzPath(const gfx::Path& path);

// Takes the last point off path, keeping its element count: the last element's points all
// move to the point the element before it ends at, so the last segment collapses onto that
// point. A path with fewer than two elements loses all its points. Stroke settings stay.
void removeLastPoint(gfx::Path& path);

// A path with path's stroke settings (width, cap, join, miter, dashes, winding) and no elements.
gfx::Path emptiedPath(const gfx::Path& path);
