#pragma once

#include "Color.h"
#include "Image.h"

#include <string>

// The top bar's pictures, drawn as strokes at twice the point size so they stay sharp on
// dense screens. Names: "open", "batch", "zoomIn", "zoomOut", "fit", "originalSize",
// "compare", "quickCompare", "presets", "adjusters", "histogram", "layers", "undo", "redo",
// "history", "share", "file", "logo". An unknown name gives an empty image.
namespace VXTopbarIcons {

// The three looks of a button: normal, pushed (accent) and disabled (dimmed).
gfx::Color normalColor();
gfx::Color pushedColor();
gfx::Color disabledColor();

gfx::Image icon(const std::string& name, const gfx::Color& color, double pointSize = 18);

} // namespace VXTopbarIcons
