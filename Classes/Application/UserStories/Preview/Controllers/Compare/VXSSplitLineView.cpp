#include "Application/UserStories/Preview/Controllers/Compare/VXSSplitLineView.h"

#include "Cursor.h"
#include "GraphicsContext.h"

#include <cmath>

VXSSplitLineView::VXSSplitLineView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
{
}

void VXSSplitLineView::setLineWidth(double width)
{
    m_lineWidth = width;
    setNeedsDisplay(true);
}

void VXSSplitLineView::leftMouseDown(const ui::Event& event)
{
    if (auto d = delegate())
        d->splitLineViewHandleMouseDown(*this, event);
    viewCursor()->set();
}

void VXSSplitLineView::leftMouseDragged(const ui::Event& event)
{
    if (auto d = delegate())
        d->splitLineViewHandleMouseDragged(*this, event);
    viewCursor()->set();
}

ui::CursorPtr VXSSplitLineView::viewCursor() const
{
    return ui::Cursor::resizeLeftRightCursor();
}

void VXSSplitLineView::resetCursorRects()
{
    addCursorRect(bounds(), viewCursor());
}

void VXSSplitLineView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    ui::Rect r = bounds();
    if (m_lineWidth > 0)
        r = ui::Rect(std::floor((r.width() - m_lineWidth) * 0.5), r.y(), m_lineWidth, r.height());
    context.setFillColor(gfx::Color::black());
    context.fillRect(r);
    context.setFillColor(gfx::Color::fromCalibratedRGBA(0.9739, 0.3586, 0.0382, 1));
    context.fillRect(r.insetBy(1, 0));
}
