#pragma once

#include "Text.h"
#include "View.h"

#include <optional>
#include <string>

namespace ui {

// Read-only text of several lines: wrapped at the view's width, drawn from the top with the
// view's font, colour and alignment (Justified fills every line but the last).
class TextView : public View {
public:
    explicit TextView(Rect frame = {});

    const std::string& string() const { return m_string; }
    void setString(const std::string& text);
    const gfx::Font& font() const { return m_font; }
    void setFont(const gfx::Font& font);
    const gfx::Color& textColor() const { return m_textColor; }
    void setTextColor(const gfx::Color& color);
    gfx::TextAlignment alignment() const { return m_alignment; }
    void setAlignment(gfx::TextAlignment alignment);

    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::string m_string;
    gfx::Font m_font;
    gfx::Color m_textColor = gfx::Color::black();
    gfx::TextAlignment m_alignment = gfx::TextAlignment::Left;
};

} // namespace ui
