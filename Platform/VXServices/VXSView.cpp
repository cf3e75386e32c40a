#include "VXSView.h"

#include "GraphicsContext.h"
#include "Path.h"

#include <algorithm>
#include <cmath>

VXSView::VXSView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXSView::setBackgroundColor(std::optional<gfx::Color> color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

void VXSView::setBorderColor(std::optional<gfx::Color> color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    setNeedsDisplay(true);
}

void VXSView::setBorderWidth(double width)
{
    if (!std::isfinite(width) || width < 0 || width == m_borderWidth)
        return;
    m_borderWidth = width;
    setNeedsDisplay(true);
}

void VXSView::setCornerRadius(double radius)
{
    if (!std::isfinite(radius) || radius < 0 || radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    setNeedsDisplay(true);
}

void VXSView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect box = bounds();
    if (box.isEmpty())
        return;
    const double maxRadius = std::min(box.width(), box.height()) / 2;
    context.saveGState();
    if (m_backgroundColor && m_backgroundColor->alpha() > 0) {
        const double radius = std::min(m_cornerRadius, maxRadius);
        context.setFillColor(*m_backgroundColor);
        context.fillPath(radius > 0 ? gfx::Path::roundedRect(box, radius, radius) : gfx::Path::rect(box));
    }
    if (m_borderColor && m_borderWidth > 0) {
        // Inside the bounds: the stroke's centre line is half its width in.
        const double half = std::min(m_borderWidth / 2, maxRadius);
        const ui::Rect line = box.insetBy(half, half);
        const double radius = std::max(0.0, std::min(m_cornerRadius - half, std::min(line.width(), line.height()) / 2));
        gfx::Path path = radius > 0 ? gfx::Path::roundedRect(line, radius, radius) : gfx::Path::rect(line);
        path.setLineWidth(m_borderWidth);
        context.setStrokeColor(*m_borderColor);
        context.strokePath(path);
    }
    context.restoreGState();
}
