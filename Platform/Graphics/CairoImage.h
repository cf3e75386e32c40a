#pragma once

#include "Image.h"

typedef struct _cairo_surface cairo_surface_t;

// Moving pixels between Image (R, G, B, A bytes) and cairo image surfaces (native-endian
// premultiplied ARGB32). Used inside the graphics layer only.
namespace gfx::detail {

// A new ARGB32 surface holding the image's pixels (the caller destroys it); nullptr for an
// empty image.
cairo_surface_t* createCairoSurface(const Image& image);
// Writes the surface's pixels into a RGBA8Premultiplied image of the same size.
void copyCairoSurface(cairo_surface_t* surface, Image& premultipliedTarget);
Image imageFromCairoSurface(cairo_surface_t* surface, double backingScale = 1.0);

} // namespace gfx::detail
