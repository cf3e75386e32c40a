#pragma once

#include "Color.h"
#include "Lists/Scroller.h"

// The services component's thin scroller: a rounded knob of a chosen colour in a slot of
// a chosen width, floating over the content and fading when scrolling stops.
class VXAbstractScroller : public ui::Scroller {
public:
    explicit VXAbstractScroller(ui::Rect frame = {}, bool vertical = true);

    // The width every thin scroller takes unless told otherwise.
    static double defaultScrollerWidth();

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    gfx::Color knobColorValue() const { return m_knobColor; }
    void setKnobColor(const gfx::Color& color);
    double scrollerWidthValue() const { return m_scrollerWidth; }
    void setScrollerWidth(double width);
    double knobSlotWidthValue() const { return m_knobSlotWidth; }
    void setKnobSlotWidth(double width);

    double scrollerWidth() const override { return m_scrollerWidth; }

protected:
    gfx::Color knobColor() const override { return m_knobColor; }
    double knobCornerRadius() const override { return m_cornerRadius; }
    double knobSlotWidth() const override { return m_knobSlotWidth; }

private:
    double m_cornerRadius = 5;
    gfx::Color m_knobColor { 1, 1, 1, 0.2 };
    double m_scrollerWidth;
    double m_knobSlotWidth;
};
