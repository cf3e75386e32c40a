#include "CairoImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

namespace gfx::detail {

cairo_surface_t* createCairoSurface(const Image& image)
{
    if (image.isEmpty()) return nullptr;
    // Straight 8-bit pixels (decoded photographs, renders) are premultiplied on the way in,
    // as Image::converted does it, without a converted copy of the whole image first.
    const bool straight8 = image.format() == PixelFormat::RGBA8;
    const Image source = straight8 ? image : image.converted(PixelFormat::RGBA8Premultiplied);
    const int w = source.pixelWidth(), h = source.pixelHeight();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = source.row(y);
        auto* d = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * y);
        if (straight8) {
            for (int x = 0; x < w; ++x, s += 4) {
                const uint32_t a = s[3];
                if (a == 255) {
                    d[x] = 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | uint32_t(s[2]);
                    continue;
                }
                const uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
                d[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
            continue;
        }
        for (int x = 0; x < w; ++x, s += 4)
            d[x] = (uint32_t(s[3]) << 24) | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | uint32_t(s[2]);
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

void copyCairoSurface(cairo_surface_t* surface, Image& target)
{
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = std::min(target.pixelWidth(), cairo_image_surface_get_width(surface));
    const int h = std::min(target.pixelHeight(), cairo_image_surface_get_height(surface));
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * y);
        uint8_t* d = target.mutableRow(y);
        for (int x = 0; x < w; ++x, d += 4) {
            const uint32_t p = s[x];
            d[0] = static_cast<uint8_t>(p >> 16);
            d[1] = static_cast<uint8_t>(p >> 8);
            d[2] = static_cast<uint8_t>(p);
            d[3] = static_cast<uint8_t>(p >> 24);
        }
    }
}

Image imageFromCairoSurface(cairo_surface_t* surface, double backingScale)
{
    Image image(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                PixelFormat::RGBA8Premultiplied, backingScale);
    if (!image.isEmpty()) copyCairoSurface(surface, image);
    return image;
}

} // namespace gfx::detail
