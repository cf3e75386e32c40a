#include "ControlTheme.h"

#include "GraphicsContext.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>

namespace ui::ControlTheme {

gfx::Color windowBackground() { return gfx::Color::from255(38, 38, 40); }
gfx::Color controlFill() { return gfx::Color::from255(62, 62, 66); }
gfx::Color controlFillPressed() { return gfx::Color::from255(88, 88, 94); }
gfx::Color controlBorder() { return gfx::Color::from255(96, 96, 102); }
gfx::Color fieldBackground() { return gfx::Color::from255(26, 26, 28); }
gfx::Color text() { return gfx::Color::from255(232, 232, 234); }
gfx::Color secondaryText() { return gfx::Color::from255(150, 150, 156); }
gfx::Color disabledText() { return gfx::Color::from255(112, 112, 116); }
gfx::Color accent() { return gfx::Color::from255(255, 137, 24); }
gfx::Color selection() { return gfx::Color::from255(255, 137, 24, 110); }
gfx::Font controlFont() { return gfx::Font::systemFont(12); }
gfx::Color textOnLight() { return gfx::Color::from255(28, 28, 30); }
gfx::Color disabledTextOnLight() { return gfx::Color::from255(100, 100, 104); }

bool isLightSurface(gfx::GraphicsContext& context, Rect rect)
{
    cairo_t* cr = context.cairoContext();
    cairo_surface_t* target = cr ? cairo_get_group_target(cr) : nullptr;
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || rect.isEmpty())
        return false;
    cairo_surface_flush(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    const int stride = cairo_image_surface_get_stride(target);
    if (!data || width <= 0 || height <= 0)
        return false;
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    // A grid of samples over the rect; only opaque pixels say what the surface is.
    int opaque = 0, light = 0;
    constexpr int kColumns = 7, kRows = 3;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            double x = rect.minX() + rect.width() * (column + 0.5) / kColumns;
            double y = rect.minY() + rect.height() * (row + 0.5) / kRows;
            cairo_user_to_device(cr, &x, &y);
            const int px = static_cast<int>(x + offsetX), py = static_cast<int>(y + offsetY);
            if (px < 0 || py < 0 || px >= width || py >= height)
                continue;
            uint32_t pixel;
            std::memcpy(&pixel, data + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4, 4);
            const double alpha = ((pixel >> 24) & 0xff) / 255.0;
            if (alpha < 0.9)
                continue;
            ++opaque;
            const double r = ((pixel >> 16) & 0xff) / 255.0, g = ((pixel >> 8) & 0xff) / 255.0, b = (pixel & 0xff) / 255.0;
            if (0.2126 * r + 0.7152 * g + 0.0722 * b > 0.6)
                ++light;
        }
    }
    return opaque > 0 && light * 2 > opaque;
}

gfx::Color defaultText(gfx::GraphicsContext& context, Rect rect, bool enabled)
{
    const bool lightSurface = isLightSurface(context, rect);
    if (!enabled)
        return lightSurface ? disabledTextOnLight() : disabledText();
    return lightSurface ? textOnLight() : text();
}

void drawBezel(gfx::GraphicsContext& context, Rect rect, double radius, const gfx::Color& fill,
               const gfx::Color& border)
{
    Rect r = rect.insetBy(0.5, 0.5);
    if (r.isEmpty())
        return;
    gfx::Path path = gfx::Path::roundedRect(r, radius, radius);
    context.setFillColor(fill);
    context.fillPath(path);
    if (border.alpha() > 0) {
        path.setLineWidth(1);
        context.setStrokeColor(border);
        context.strokePath(path);
    }
}

void drawFocusRing(gfx::GraphicsContext& context, Rect rect, double radius)
{
    Rect r = rect.insetBy(1, 1);
    if (r.isEmpty())
        return;
    gfx::Path path = gfx::Path::roundedRect(r, radius, radius);
    path.setLineWidth(2);
    context.setStrokeColor(accent());
    context.strokePath(path);
}

void drawLabel(gfx::GraphicsContext& context, const std::string& text, Rect rect, const gfx::Font& font,
               const gfx::Color& color, gfx::TextAlignment alignment)
{
    if (text.empty() || rect.isEmpty())
        return;
    gfx::TextStyle style;
    style.font = font;
    style.color = color;
    style.alignment = alignment;
    style.verticalAlignment = gfx::TextVerticalAlignment::Center;
    style.truncation = gfx::TextTruncation::Tail;
    gfx::Text::draw(context, text, rect, style);
}

} // namespace ui::ControlTheme
