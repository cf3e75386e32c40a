#include "Lists/Scroller.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Timer.h"
#include "ViewAnimator.h"

#include <algorithm>

namespace ui {

Scroller::Scroller(Rect frame, bool vertical)
    : View(frame)
    , m_vertical(vertical)
{
}

void Scroller::setVertical(bool vertical)
{
    m_vertical = vertical;
    setNeedsDisplay(true);
}

void Scroller::setScrollerStyle(Style style)
{
    m_style = style;
    setAlphaValue(style == Style::Overlay ? 0.0 : 1.0);
    setNeedsDisplay(true);
}

void Scroller::setDoubleValue(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_value)
        return;
    m_value = value;
    setNeedsDisplay(true);
}

void Scroller::setKnobProportion(double proportion)
{
    proportion = std::clamp(proportion, 0.0, 1.0);
    if (proportion == m_proportion)
        return;
    m_proportion = proportion;
    setNeedsDisplay(true);
}

double Scroller::scrollerWidthForStyle(Style style)
{
    return style == Style::Overlay ? 11 : 15;
}

double Scroller::scrollerWidth() const
{
    return scrollerWidthForStyle(m_style);
}

double Scroller::knobSlotWidth() const
{
    return scrollerWidth() - 4;
}

double Scroller::knobCornerRadius() const
{
    return knobSlotWidth() / 2;
}

gfx::Color Scroller::knobColor() const
{
    return gfx::Color(1, 1, 1, 0.35);
}

Rect Scroller::knobSlotRect() const
{
    Rect b = bounds();
    double w = std::min(knobSlotWidth(), m_vertical ? b.width() : b.height());
    if (m_vertical)
        return Rect(b.maxX() - w - (b.width() - w) / 2, b.minY(), w, b.height());
    return Rect(b.minX(), b.maxY() - w - (b.height() - w) / 2, b.width(), w);
}

Rect Scroller::knobRect() const
{
    Rect slot = knobSlotRect();
    double length = m_vertical ? slot.height() : slot.width();
    double knob = std::max(std::min(length, 18.0), length * m_proportion);
    double offset = (length - knob) * m_value;
    if (m_vertical)
        return Rect(slot.minX(), slot.minY() + offset, slot.width(), knob);
    return Rect(slot.minX() + offset, slot.minY(), knob, slot.height());
}

void Scroller::flashScroller()
{
    if (m_style != Style::Overlay)
        return;
    setAlphaValue(1.0);
    base::cancelPreviousPerformRequests(this);
    std::weak_ptr<Scroller> weak = self<Scroller>();
    base::performAfterDelay(this, fadeDelay, [weak] {
        auto self = weak.lock();
        if (!self || self->m_tracking)
            return;
        AnimationContext::runAnimationGroup([&](AnimationContext& context) {
            context.setDuration(fadeDuration);
            self->animator().setAlphaValue(0.0);
        });
    });
}

void Scroller::drawKnobSlot(gfx::GraphicsContext& context, Rect slot)
{
    if (m_style != Style::Legacy)
        return;
    context.setFillColor(gfx::Color(0, 0, 0, 0.15));
    context.fillRect(slot);
}

void Scroller::drawKnob(gfx::GraphicsContext& context, Rect knob)
{
    double radius = std::min(knobCornerRadius(), std::min(knob.width(), knob.height()) / 2);
    context.setFillColor(knobColor());
    context.fillPath(gfx::Path::roundedRect(knob, radius, radius));
}

void Scroller::draw(const Rect&, gfx::GraphicsContext& context)
{
    drawKnobSlot(context, knobSlotRect());
    if (m_proportion < 1.0)
        drawKnob(context, knobRect());
}

double Scroller::positionAlongTrack(const Event& event) const
{
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    return m_vertical ? p.y : p.x;
}

void Scroller::mouseDown(const Event& event)
{
    if (m_proportion >= 1.0)
        return;
    Rect knob = knobRect();
    double at = positionAlongTrack(event);
    double knobStart = m_vertical ? knob.minY() : knob.minX();
    double knobLength = m_vertical ? knob.height() : knob.width();
    if (at < knobStart || at > knobStart + knobLength) {
        // A click in the slot centres the knob there.
        m_grab = knobLength / 2;
        m_tracking = true;
        mouseDragged(event);
    } else {
        m_grab = at - knobStart;
        m_tracking = true;
    }
    setAlphaValue(1.0);
}

void Scroller::mouseDragged(const Event& event)
{
    if (!m_tracking)
        return;
    Rect slot = knobSlotRect();
    Rect knob = knobRect();
    double slotStart = m_vertical ? slot.minY() : slot.minX();
    double travel = (m_vertical ? slot.height() - knob.height() : slot.width() - knob.width());
    if (travel <= 0)
        return;
    double value = (positionAlongTrack(event) - m_grab - slotStart) / travel;
    setDoubleValue(value);
    if (onScroll)
        onScroll(m_value);
}

void Scroller::mouseUp(const Event&)
{
    m_tracking = false;
    flashScroller();
}

} // namespace ui
