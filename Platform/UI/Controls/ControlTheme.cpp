#include "ControlTheme.h"

#include "GraphicsContext.h"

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
