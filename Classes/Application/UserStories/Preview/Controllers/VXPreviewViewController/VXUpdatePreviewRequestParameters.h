#pragma once

#include "Geometry.h"

// One render request of the canvas: the region of the image (image pixels), the pixel size
// of the image asked for, and where it goes in the canvas's preview (the zero rectangle: the
// whole preview).
struct VXUpdatePreviewRequestParameters {
    gfx::Rect roi;
    gfx::Size size;
    gfx::Rect updateRect;
};
