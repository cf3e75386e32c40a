#include "Slider.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "KeyInput.h"
#include "NumberFormatter.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kKnob = 14;
constexpr double kTrackThickness = 4;

} // namespace

Slider::Slider(Rect frame, double minValue, double maxValue, double value)
    : Control(frame)
    , m_min(minValue)
    , m_max(maxValue)
{
    setContinuous(true);
    Control::setObjectValue(constrained(value));
}

void Slider::setMinValue(double value)
{
    m_min = value;
    Control::setObjectValue(constrained(doubleValue()));
}

void Slider::setMaxValue(double value)
{
    m_max = value;
    Control::setObjectValue(constrained(doubleValue()));
}

void Slider::setObjectValue(const base::Value& value)
{
    double v = value.isString() ? NumberFormatter::parse(value.asString()).value_or(m_min) : value.asDouble();
    Control::setObjectValue(constrained(v));
}

double Slider::constrained(double value) const
{
    double lo = std::min(m_min, m_max), hi = std::max(m_min, m_max);
    if (!std::isfinite(value))
        value = lo;
    value = std::clamp(value, lo, hi);
    if (m_tickValuesOnly && m_tickMarks > 0)
        value = closestTickMarkValueToValue(value);
    return value;
}

bool Slider::isVertical() const
{
    if (m_vertical)
        return *m_vertical;
    return frame().height() > frame().width();
}

void Slider::setVertical(std::optional<bool> vertical)
{
    m_vertical = vertical;
    setNeedsDisplay(true);
}

void Slider::setNumberOfTickMarks(int count)
{
    m_tickMarks = std::max(count, 0);
    Control::setObjectValue(constrained(doubleValue()));
}

void Slider::setAllowsTickMarkValuesOnly(bool only)
{
    m_tickValuesOnly = only;
    Control::setObjectValue(constrained(doubleValue()));
}

double Slider::tickMarkValueAtIndex(int index) const
{
    if (m_tickMarks <= 1)
        return m_min;
    return m_min + (m_max - m_min) * index / double(m_tickMarks - 1);
}

double Slider::closestTickMarkValueToValue(double value) const
{
    if (m_tickMarks <= 1 || m_max == m_min)
        return m_min;
    double step = (m_max - m_min) / double(m_tickMarks - 1);
    double index = std::round((value - m_min) / step);
    return tickMarkValueAtIndex(int(std::clamp(index, 0.0, double(m_tickMarks - 1))));
}

Rect Slider::trackRect() const
{
    Rect b = bounds();
    if (isVertical())
        return Rect(b.midX() - kTrackThickness / 2, b.y() + kKnob / 2, kTrackThickness, std::max(b.height() - kKnob, 0.0));
    return Rect(b.x() + kKnob / 2, b.midY() - kTrackThickness / 2, std::max(b.width() - kKnob, 0.0), kTrackThickness);
}

double Slider::fraction() const
{
    if (m_max == m_min)
        return 0;
    return std::clamp((doubleValue() - m_min) / (m_max - m_min), 0.0, 1.0);
}

Rect Slider::knobRect() const
{
    Rect t = trackRect();
    double f = fraction();
    if (isVertical())
        return Rect(t.midX() - kKnob / 2, t.y() + f * t.height() - kKnob / 2, kKnob, kKnob);
    return Rect(t.x() + f * t.width() - kKnob / 2, t.midY() - kKnob / 2, kKnob, kKnob);
}

double Slider::valueForPoint(Point point) const
{
    Rect t = trackRect();
    double f = isVertical() ? (t.height() > 0 ? (point.y - t.y()) / t.height() : 0)
                            : (t.width() > 0 ? (point.x - t.x()) / t.width() : 0);
    return m_min + std::clamp(f, 0.0, 1.0) * (m_max - m_min);
}

void Slider::trackTo(const Event& event)
{
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (isVertical())
        p.y -= m_grabOffset;
    else
        p.x -= m_grabOffset;
    double before = doubleValue();
    Control::setObjectValue(constrained(valueForPoint(p)));
    if (doubleValue() != before && isContinuous())
        sendAction();
}

void Slider::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    if ((event.modifierFlags() & ModifierFlags::Option) && handleAltClick(event))
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    Rect knob = knobRect();
    // Grabbing the knob off its centre keeps that offset while dragging.
    m_grabOffset = knob.contains(p) ? (isVertical() ? p.y - knob.midY() : p.x - knob.midX()) : 0;
    m_tracking = true;
    setHighlighted(true);
    willBeginTracking();
    trackTo(event);
}

void Slider::mouseDragged(const Event& event)
{
    if (m_tracking)
        trackTo(event);
}

void Slider::mouseUp(const Event& event)
{
    if (!m_tracking)
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (isVertical())
        p.y -= m_grabOffset;
    else
        p.x -= m_grabOffset;
    Control::setObjectValue(constrained(valueForPoint(p)));
    m_tracking = false;
    setHighlighted(false);
    didEndTracking();
    sendAction();
}

void Slider::keyDown(const Event& event)
{
    char32_t c = Key::firstCharacter(event);
    double step = m_increment.value_or((m_max - m_min) / 20);
    if (m_tickValuesOnly && m_tickMarks > 1)
        step = (m_max - m_min) / (m_tickMarks - 1);
    double delta = 0;
    if (c == Key::RightArrow || c == Key::UpArrow)
        delta = step;
    else if (c == Key::LeftArrow || c == Key::DownArrow)
        delta = -step;
    if (delta == 0 || !isEnabled()) {
        Control::keyDown(event);
        return;
    }
    Control::setObjectValue(constrained(doubleValue() + delta));
    sendAction();
}

void Slider::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect t = trackRect();
    if (m_tickMarks > 0)
        drawTickMarks(context, t);
    drawTrack(context, t);
    drawKnob(context, knobRect());
}

void Slider::drawTrack(gfx::GraphicsContext& context, Rect track)
{
    gfx::Path path = gfx::Path::roundedRect(track, kTrackThickness / 2, kTrackThickness / 2);
    context.setFillColor(ControlTheme::fieldBackground());
    context.fillPath(path);
    Rect filled = track;
    if (isVertical())
        filled.size.height = track.height() * fraction();
    else
        filled.size.width = track.width() * fraction();
    if (!filled.isEmpty()) {
        context.setFillColor(isEnabled() ? ControlTheme::accent() : ControlTheme::disabledText());
        context.fillPath(gfx::Path::roundedRect(filled, kTrackThickness / 2, kTrackThickness / 2));
    }
}

void Slider::drawTickMarks(gfx::GraphicsContext& context, Rect track)
{
    context.setFillColor(ControlTheme::secondaryText());
    for (int i = 0; i < m_tickMarks; ++i) {
        double f = m_tickMarks > 1 ? double(i) / (m_tickMarks - 1) : 0;
        if (isVertical()) {
            double y = std::round(track.y() + f * track.height());
            context.fillRect(Rect(track.maxX() + 4, y - 0.5, 4, 1));
        } else {
            double x = std::round(track.x() + f * track.width());
            context.fillRect(Rect(x - 0.5, track.y() - 8, 1, 4));
        }
    }
}

void Slider::drawKnob(gfx::GraphicsContext& context, Rect knob)
{
    gfx::Path circle = gfx::Path::oval(knob.insetBy(0.5, 0.5));
    context.setFillColor(isHighlighted() ? ControlTheme::accent() : ControlTheme::text());
    context.fillPath(circle);
    circle.setLineWidth(1);
    context.setStrokeColor(ControlTheme::controlBorder());
    context.strokePath(circle);
    drawFocusRingIfNeeded(context, knob.insetBy(-3, -3), kKnob / 2 + 3);
}

} // namespace ui
