#include "VXSSegmentedControl.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Path.h"

#include <cmath>

void VXSSegmentedControl::setButtonDefaultColor(const gfx::Color& defaultColor, const gfx::Color& highlightedColor,
                                                const gfx::Color& highlightedLineColor)
{
    m_defaultColor = defaultColor;
    m_highlightedColor = highlightedColor;
    m_highlightedLineColor = highlightedLineColor;
    setNeedsDisplay(true);
}

void VXSSegmentedControl::setTextColor(const gfx::Color& color)
{
    m_textColor = color;
    m_segmentTextColors.clear();
    setNeedsDisplay(true);
}

void VXSSegmentedControl::setTextColor(const gfx::Color& color, int segment)
{
    m_segmentTextColors[segment] = color;
    setNeedsDisplay(true);
}

void VXSSegmentedControl::setSelectedTextColor(const gfx::Color& color)
{
    m_selectedTextColor = color;
    setNeedsDisplay(true);
}

gfx::Color VXSSegmentedControl::textColorForSegment(int segment) const
{
    auto it = m_segmentTextColors.find(segment);
    return it != m_segmentTextColors.end() ? it->second : m_textColor;
}

void VXSSegmentedControl::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect b = bounds();
    context.saveGState();
    context.clipToPath(gfx::Path::roundedRect(b, kCornerRadius, kCornerRadius));
    context.setFillColor(m_defaultColor);
    context.fillRect(b);
    const int count = segmentCount();
    for (int i = 0; i < count; ++i) {
        const ui::Rect r = rectForSegment(i);
        const bool selected = isSelectedForSegment(i);
        if (selected) {
            context.setFillColor(m_highlightedColor);
            context.fillRect(r);
            context.setFillColor(m_highlightedLineColor);
            context.fillRect(ui::Rect(r.x(), isFlipped() ? r.maxY() - 1 : r.y(), r.width(), 1));
        } else if (i > 0 && !isSelectedForSegment(i - 1)) {
            // A hairline between two unselected segments.
            context.setFillColor(m_highlightedLineColor);
            context.fillRect(ui::Rect(std::round(r.x()), r.y() + 4, 1, r.height() - 8));
        }
        const bool enabled = isEnabled() && isEnabledForSegment(i);
        gfx::Color color = selected ? m_selectedTextColor : textColorForSegment(i);
        if (!enabled)
            color = color.withAlpha(color.alpha() * 0.4);
        const gfx::Image image = imageForSegment(i);
        if (!image.isEmpty()) {
            const ui::Size s = image.size();
            context.drawImage(image, ui::Rect(r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height), enabled ? 1.0 : 0.5);
        } else {
            ui::ControlTheme::drawLabel(context, labelForSegment(i), r.insetBy(4, 0), font(), color);
        }
    }
    context.restoreGState();
    drawFocusRingIfNeeded(context, b, kCornerRadius);
}
