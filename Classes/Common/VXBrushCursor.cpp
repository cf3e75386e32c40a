#include "Common/VXBrushCursor.h"

#include "GraphicsContext.h"
#include "Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const std::string VXCursorDidChangeNotification = "VXCursorDidChangeNotification";

namespace {

constexpr double kAdjustCursorSide = 400;

gfx::Color deviceColor(double r, double g, double b, double a) { return gfx::Color::fromDeviceRGBA(r, g, b, a); }

void strokeOval(gfx::GraphicsContext& context, const gfx::Rect& rect, double width, const gfx::Color& color)
{
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    gfx::Path path = gfx::Path::oval(rect);
    path.setLineWidth(width);
    context.setStrokeColor(color);
    context.strokePath(path);
}

void fillOval(gfx::GraphicsContext& context, const gfx::Rect& rect, const gfx::Color& color)
{
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    context.setFillColor(color);
    context.fillPath(gfx::Path::oval(rect));
}

// The plus or minus in the middle: light bars under dark ones, so the sign reads on any
// picture.
void drawSign(gfx::GraphicsContext& context, double diameter, bool minus)
{
    const double c = std::floor(static_cast<float>(diameter) / 2.0f);
    context.setFillColor(deviceColor(1, 1, 1, 0.7));
    if (!minus)
        context.fillRect({ c - 1, c - 3, 3, 7 });
    context.fillRect({ c - 3, c - 1, 7, 3 });
    context.setFillColor(deviceColor(0, 0, 0, 0.7));
    if (!minus)
        context.fillRect({ c, c - 2, 1, 5 });
    context.fillRect({ c - 2, c, 5, 1 });
}

int pixelSide(double points) { return std::max(1, static_cast<int>(std::ceil(points))); }

ui::CursorPtr centredCursor(const gfx::Image& image, gfx::Size logicalSize)
{
    return std::make_shared<ui::Cursor>(image, ui::Point { std::round(logicalSize.width / 2), std::round(logicalSize.height / 2) });
}

} // namespace

gfx::Image VXBrushCursor::brushCursorImage(double d, double softness, bool erase, bool showsAdjustArrows)
{
    gfx::Image drawing(pixelSide(d), pixelSide(d), gfx::PixelFormat::RGBA8Premultiplied);
    {
        gfx::GraphicsContext context(drawing);
        const gfx::Rect outer { 1, 1, d - 2, d - 2 };
        strokeOval(context, outer, 1.5, deviceColor(1, 1, 1, 0.7));
        fillOval(context, outer, deviceColor(1, 1, 1, 0.15));
        strokeOval(context, { 2, 2, d - 4, d - 4 }, 1.5, deviceColor(0, 0, 0, 0.7));

        if (d > 20) {
            if (showsAdjustArrows) {
                gfx::Image arrows = gfx::Image::named("leftright_cursor");
                gfx::Size size = arrows.size();
                context.drawImage(arrows, { std::floor((d - size.width) / 2), std::floor((d - size.height) / 2),
                                            size.width, size.height });
            } else {
                drawSign(context, d, erase);
            }
        }

        const double h = d * (1 - 0.005 * softness);
        if (h - 2 > 0) {
            const double inset = (d - h) / 2 + 1;
            strokeOval(context, { inset, inset, h - 2, h - 2 }, 1, deviceColor(0.9739, 0.3586, 0.0382, 0.5));
        }
    }
    if (!showsAdjustArrows)
        return drawing;

    gfx::Image image(static_cast<int>(kAdjustCursorSide), static_cast<int>(kAdjustCursorSide),
                     gfx::PixelFormat::RGBA8Premultiplied);
    gfx::GraphicsContext context(image);
    const double origin = std::round((kAdjustCursorSide - d) / 2);
    context.drawImage(drawing, { origin, origin, drawing.size().width, drawing.size().height }, 1.0,
                      gfx::Interpolation::None);
    context.flush();
    return image;
}

ui::CursorPtr VXBrushCursor::brushCursorWithDiameter(double diameter, double softness, bool erase, bool showsAdjustArrows)
{
    gfx::Image image = brushCursorImage(diameter, softness, erase, showsAdjustArrows);
    gfx::Size size = showsAdjustArrows ? gfx::Size { kAdjustCursorSide, kAdjustCursorSide } : gfx::Size { diameter, diameter };
    return centredCursor(image, size);
}

ui::CursorPtr VXBrushCursor::cursorWithImageName(const std::string& name, double rotationInRadians)
{
    gfx::Image source = gfx::Image::named(name);
    gfx::Image turned(source.pixelWidth(), source.pixelHeight(), gfx::PixelFormat::RGBA8Premultiplied,
                      source.backingScale());
    const gfx::Size size = source.size();
    if (!source.isEmpty()) {
        gfx::GraphicsContext context(turned);
        context.translate(size.width / 2, size.height / 2);
        context.rotate(rotationInRadians);
        context.setCompositeOperator(gfx::CompositeOperator::Copy);
        context.drawImage(source, { -size.width / 2, -size.height / 2, size.width, size.height });
    }
    return std::make_shared<ui::Cursor>(turned, ui::Point { size.width / 2, size.height / 2 });
}

ui::CursorPtr VXBrushCursor::leftRightCursor(double angle) { return cursorWithImageName("leftright_cursor", angle); }
ui::CursorPtr VXBrushCursor::rotationCursor(double angle) { return cursorWithImageName("gr_rotate_icon", angle); }

ui::CursorPtr VXBrushCursor::resizingCursor(double angle)
{
    return cursorWithImageName("cursor-resize-n", angle - std::numbers::pi / 2);
}

ui::CursorPtr VXBrushCursor::rescalingCursor(double angle)
{
    return cursorWithImageName("cursor-rescale", angle + std::numbers::pi / 2);
}

ui::CursorPtr VXBrushCursor::rotationCursorWithImageName(const std::string& name)
{
    gfx::Image image = gfx::Image::named(name);
    gfx::Size size = image.size();
    return std::make_shared<ui::Cursor>(image, ui::Point { size.width / 2, size.height / 2 });
}

ui::CursorPtr VXBrushCursor::rotationTopCursor() { return rotationCursorWithImageName("cursor-rotate-top"); }
ui::CursorPtr VXBrushCursor::rotationRightTopCursor() { return rotationCursorWithImageName("cursor-rotate-top-right"); }
ui::CursorPtr VXBrushCursor::rotationLeftTopCursor() { return rotationCursorWithImageName("cursor-rotate-top-left"); }
ui::CursorPtr VXBrushCursor::rotationLeftCursor() { return rotationCursorWithImageName("cursor-rotate-left"); }
ui::CursorPtr VXBrushCursor::rotationLeftBottomCursor() { return rotationCursorWithImageName("cursor-rotate-bottom-left"); }
ui::CursorPtr VXBrushCursor::rotationBottomCursor() { return rotationCursorWithImageName("cursor-rotate-bottom"); }
ui::CursorPtr VXBrushCursor::rotationRightBottomCursor() { return rotationCursorWithImageName("cursor-rotate-bottom-right"); }
ui::CursorPtr VXBrushCursor::rotationRightCursor() { return rotationCursorWithImageName("cursor-rotate-right"); }

ui::CursorPtr VXBrushCursor::polygonalCursor()
{
    return std::make_shared<ui::Cursor>(gfx::Image::named("poly_lasso_cursor"), ui::Point { 15, 15 });
}
