#include "VXAbstractScroller.h"

#include "Lists/ScrollView.h"

#include <algorithm>
#include <cmath>

VXAbstractScroller::VXAbstractScroller(ui::Rect frame, bool vertical)
    : ui::Scroller(frame, vertical)
    , m_scrollerWidth(defaultScrollerWidth())
    , m_knobSlotWidth(defaultScrollerWidth())
{
}

double VXAbstractScroller::defaultScrollerWidth()
{
    return 3;
}

static double sanePositive(double value, double fallback)
{
    return std::isfinite(value) && value > 0 ? value : fallback;
}

void VXAbstractScroller::setCornerRadius(double radius)
{
    m_cornerRadius = std::isfinite(radius) ? std::max(0.0, radius) : 0;
    setNeedsDisplay(true);
}

void VXAbstractScroller::setKnobColor(const gfx::Color& color)
{
    m_knobColor = color;
    setNeedsDisplay(true);
}

void VXAbstractScroller::setScrollerWidth(double width)
{
    m_scrollerWidth = sanePositive(width, defaultScrollerWidth());
    if (auto sv = std::dynamic_pointer_cast<ui::ScrollView>(superview()))
        sv->tile();
    setNeedsDisplay(true);
}

void VXAbstractScroller::setKnobSlotWidth(double width)
{
    m_knobSlotWidth = sanePositive(width, defaultScrollerWidth());
    setNeedsDisplay(true);
}
