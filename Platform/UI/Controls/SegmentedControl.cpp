#include "SegmentedControl.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "KeyInput.h"

#include <algorithm>
#include <cmath>

namespace ui {

SegmentedControl::SegmentedControl(Rect frame, int segmentCount)
    : Control(frame)
{
    setSegmentCount(segmentCount);
    Control::setObjectValue(int64_t(-1));
}

void SegmentedControl::setSegmentCount(int count)
{
    m_segments.resize(size_t(std::max(count, 0)));
    if (m_selected >= segmentCount())
        setSelectedSegment(-1);
    setNeedsDisplay(true);
}

void SegmentedControl::setTrackingMode(SegmentTracking mode)
{
    m_mode = mode;
    if (mode != SegmentTracking::SelectAny) {
        int keep = mode == SegmentTracking::Momentary ? -1 : m_selected;
        for (int i = 0; i < segmentCount(); ++i)
            m_segments[size_t(i)].selected = i == keep;
        m_selected = keep;
        Control::setObjectValue(int64_t(keep));
    }
}

std::string SegmentedControl::labelForSegment(int s) const { return valid(s) ? m_segments[size_t(s)].label : std::string(); }
gfx::Image SegmentedControl::imageForSegment(int s) const { return valid(s) ? m_segments[size_t(s)].image : gfx::Image(); }
double SegmentedControl::widthForSegment(int s) const { return valid(s) ? m_segments[size_t(s)].width : 0; }
bool SegmentedControl::isEnabledForSegment(int s) const { return valid(s) && m_segments[size_t(s)].enabled; }
int64_t SegmentedControl::tagForSegment(int s) const { return valid(s) ? m_segments[size_t(s)].tag : 0; }
bool SegmentedControl::isSelectedForSegment(int s) const { return valid(s) && m_segments[size_t(s)].selected; }

void SegmentedControl::setLabel(const std::string& label, int s)
{
    if (valid(s))
        m_segments[size_t(s)].label = label;
    setNeedsDisplay(true);
}

void SegmentedControl::setImage(const gfx::Image& image, int s)
{
    if (valid(s))
        m_segments[size_t(s)].image = image;
    setNeedsDisplay(true);
}

void SegmentedControl::setWidth(double width, int s)
{
    if (valid(s))
        m_segments[size_t(s)].width = std::max(width, 0.0);
    setNeedsDisplay(true);
}

void SegmentedControl::setEnabled(bool enabled, int s)
{
    if (valid(s))
        m_segments[size_t(s)].enabled = enabled;
    setNeedsDisplay(true);
}

void SegmentedControl::setTag(int64_t tag, int s)
{
    if (valid(s))
        m_segments[size_t(s)].tag = tag;
}

void SegmentedControl::setSelected(bool selected, int s)
{
    if (!valid(s))
        return;
    if (selected && m_mode != SegmentTracking::SelectAny) {
        for (auto& seg : m_segments)
            seg.selected = false;
    }
    m_segments[size_t(s)].selected = selected;
    if (selected)
        m_selected = s;
    else if (m_selected == s) {
        m_selected = -1;
        for (int i = 0; i < segmentCount(); ++i)
            if (m_segments[size_t(i)].selected)
                m_selected = i;
    }
    Control::setObjectValue(int64_t(m_selected));
}

void SegmentedControl::setSelectedSegment(int segment)
{
    if (segment < 0) {
        for (auto& seg : m_segments)
            seg.selected = false;
        m_selected = -1;
        Control::setObjectValue(int64_t(-1));
        return;
    }
    setSelected(true, segment);
}

bool SegmentedControl::selectSegmentWithTag(int64_t tag)
{
    for (int i = 0; i < segmentCount(); ++i) {
        if (m_segments[size_t(i)].tag == tag) {
            setSelectedSegment(i);
            return true;
        }
    }
    return false;
}

void SegmentedControl::setObjectValue(const base::Value& value)
{
    setSelectedSegment(int(value.asInt(-1)));
}

Rect SegmentedControl::rectForSegment(int segment) const
{
    if (!valid(segment))
        return {};
    Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    for (auto& s : m_segments) {
        fixed += s.width;
        flexible += s.width == 0;
    }
    double share = flexible > 0 ? std::max(b.width() - fixed, 0.0) / flexible : 0;
    double x = b.x();
    for (int i = 0; i < segment; ++i)
        x += m_segments[size_t(i)].width > 0 ? m_segments[size_t(i)].width : share;
    double w = m_segments[size_t(segment)].width > 0 ? m_segments[size_t(segment)].width : share;
    return Rect(x, b.y(), w, b.height());
}

int SegmentedControl::segmentAtPoint(Point point) const
{
    for (int i = 0; i < segmentCount(); ++i)
        if (rectForSegment(i).contains(point))
            return i;
    return -1;
}

void SegmentedControl::activate(int segment)
{
    auto keep = self<SegmentedControl>();
    switch (m_mode) {
    case SegmentTracking::SelectOne:
        setSelectedSegment(segment);
        sendAction();
        break;
    case SegmentTracking::SelectAny:
        setSelected(!isSelectedForSegment(segment), segment);
        m_selected = segment;
        Control::setObjectValue(int64_t(segment));
        sendAction();
        break;
    case SegmentTracking::Momentary:
        setSelectedSegment(segment);
        sendAction();
        setSelectedSegment(-1);
        break;
    }
    setNeedsDisplay(true);
}

void SegmentedControl::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    int s = segmentAtPoint(convertPointFromView(event.locationInWindow(), nullptr));
    m_pressed = isEnabledForSegment(s) ? s : -1;
    m_pressInside = m_pressed >= 0;
    setHighlighted(m_pressInside);
}

void SegmentedControl::mouseDragged(const Event& event)
{
    if (m_pressed < 0)
        return;
    m_pressInside = segmentAtPoint(convertPointFromView(event.locationInWindow(), nullptr)) == m_pressed;
    setHighlighted(m_pressInside);
}

void SegmentedControl::mouseUp(const Event& event)
{
    if (m_pressed < 0)
        return;
    int pressed = m_pressed;
    bool inside = segmentAtPoint(convertPointFromView(event.locationInWindow(), nullptr)) == pressed;
    m_pressed = -1;
    setHighlighted(false);
    if (inside)
        activate(pressed);
}

void SegmentedControl::keyDown(const Event& event)
{
    char32_t c = Key::firstCharacter(event);
    if (isEnabled() && m_mode == SegmentTracking::SelectOne && (c == Key::LeftArrow || c == Key::RightArrow)) {
        int step = c == Key::RightArrow ? 1 : -1;
        for (int s = m_selected + step; s >= 0 && s < segmentCount(); s += step) {
            if (isEnabledForSegment(s)) {
                activate(s);
                break;
            }
        }
        return;
    }
    Control::keyDown(event);
}

void SegmentedControl::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    ControlTheme::drawBezel(context, b, 5, ControlTheme::controlFill(), ControlTheme::controlBorder());
    for (int i = 0; i < segmentCount(); ++i) {
        const Segment& seg = m_segments[size_t(i)];
        Rect r = rectForSegment(i);
        bool pressed = i == m_pressed && m_pressInside;
        if (seg.selected || pressed) {
            unsigned corners = 0;
            if (i == 0)
                corners |= gfx::RectCornerBottomLeft | gfx::RectCornerTopLeft;
            if (i == segmentCount() - 1)
                corners |= gfx::RectCornerBottomRight | gfx::RectCornerTopRight;
            context.setFillColor(seg.selected ? ControlTheme::accent() : ControlTheme::controlFillPressed());
            context.fillPath(gfx::Path::roundedRect(r.insetBy(1, 1), 4, 4, corners));
        }
        if (i > 0 && !seg.selected && !m_segments[size_t(i - 1)].selected) {
            context.setFillColor(ControlTheme::controlBorder());
            context.fillRect(Rect(std::round(r.x()), r.y() + 4, 1, r.height() - 8));
        }
        gfx::Color color = !(isEnabled() && seg.enabled) ? ControlTheme::disabledText()
            : seg.selected                               ? gfx::Color::from255(24, 24, 26)
                                                         : ControlTheme::text();
        if (!seg.image.isEmpty()) {
            Size s = seg.image.size();
            context.drawImage(seg.image, Rect(r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height),
                              seg.enabled ? 1.0 : 0.5);
        } else {
            ControlTheme::drawLabel(context, seg.label, r.insetBy(4, 0), font(), color);
        }
    }
    drawFocusRingIfNeeded(context, b, 5);
}

} // namespace ui
