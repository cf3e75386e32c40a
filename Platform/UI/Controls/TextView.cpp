#include "Controls/TextView.h"

namespace ui {

TextView::TextView(Rect frame)
    : View(frame)
{
}

void TextView::setString(const std::string& text)
{
    m_string = text;
    setNeedsDisplay(true);
}

void TextView::setFont(const gfx::Font& font)
{
    m_font = font;
    setNeedsDisplay(true);
}

void TextView::setTextColor(const gfx::Color& color)
{
    m_textColor = color;
    setNeedsDisplay(true);
}

void TextView::setAlignment(gfx::TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay(true);
}

void TextView::draw(const Rect&, gfx::GraphicsContext& context)
{
    gfx::TextStyle style;
    style.font = m_font;
    style.color = m_textColor;
    style.alignment = m_alignment;
    style.wraps = true;
    gfx::Text::draw(context, m_string, bounds(), style);
}

} // namespace ui
