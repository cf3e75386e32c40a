#pragma once

#include "Color.h"
#include "View.h"

#include <optional>

// The services component's plain view: an optional background colour filling its bounds
// (rounded by cornerRadius) and an optional border drawn inside them. Swatches, frames and
// backdrops are made of it.
class VXSView : public ui::View {
public:
    explicit VXSView(ui::Rect frame = {});

    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> borderColor() const { return m_borderColor; }
    void setBorderColor(std::optional<gfx::Color> color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::optional<gfx::Color> m_backgroundColor;
    std::optional<gfx::Color> m_borderColor;
    double m_borderWidth = 1;
    double m_cornerRadius = 0;
};
