#pragma once

#include "Color.h"
#include "Text.h"
#include "View.h"

#include <string>

namespace ui {

enum class BoxType {
    Primary,   // a titled, bordered group on a slightly lighter fill
    Separator, // a one-point line along the longer side
    Custom,    // fill, border and corner radius as set
};

// Groups controls under an optional title, or draws a separator line. Subviews go into
// the content view, which fills the box inside its margins (and below the title).
class Box : public View {
public:
    explicit Box(Rect frame = {}, BoxType type = BoxType::Primary);

    BoxType boxType() const { return m_type; }
    void setBoxType(BoxType type);
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    gfx::Color fillColor() const { return m_fill; }
    void setFillColor(const gfx::Color& color);
    gfx::Color borderColor() const { return m_border; }
    void setBorderColor(const gfx::Color& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double contentViewMargin() const { return m_margin; }
    void setContentViewMargin(double margin);

    // The view holding the box's controls (placed in the box on first use).
    const ViewPtr& contentView();
    // The area the content view fills, in the box's coordinates.
    Rect contentRect() const;
    Rect titleRect() const;

    void layout() override;
    void setFrame(Rect frame) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void viewDidMoveToSuperview() override;

private:
    BoxType m_type;
    std::string m_title;
    gfx::Color m_fill;
    gfx::Color m_border;
    double m_cornerRadius = 6;
    double m_margin = 8;
    ViewPtr m_contentView;
};

} // namespace ui
