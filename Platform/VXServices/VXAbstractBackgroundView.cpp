#include "VXAbstractBackgroundView.h"

#include "GraphicsContext.h"

VXAbstractBackgroundView::VXAbstractBackgroundView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXAbstractBackgroundView::setBackgroundColor(const gfx::Color& color)
{
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

void VXAbstractBackgroundView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    if (m_backgroundColor.alpha() <= 0)
        return;
    context.setFillColor(m_backgroundColor);
    context.fillRect(bounds());
}

ui::ViewPtr VXAbstractBackgroundView::hitTest(ui::Point point)
{
    auto hit = ui::View::hitTest(point);
    if (!m_userInteractionEnabled && hit.get() == this)
        return nullptr;
    return hit;
}
