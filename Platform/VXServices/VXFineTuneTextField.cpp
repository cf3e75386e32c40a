#include "VXFineTuneTextField.h"

#include "GraphicsContext.h"
#include "Path.h"
#include "Window.h"

VXFineTuneTextField::VXFineTuneTextField(ui::Rect frame)
    : ui::View(frame)
{
}

void VXFineTuneTextField::setCustomCursorEnabled(bool enabled)
{
    if (enabled == m_customCursorEnabled)
        return;
    m_customCursorEnabled = enabled;
    if (auto w = window())
        w->invalidateCursorRectsForView(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void VXFineTuneTextField::setCustomCursor(const ui::CursorPtr& cursor)
{
    if (cursor == m_customCursor)
        return;
    m_customCursor = cursor;
    if (auto w = window())
        w->invalidateCursorRectsForView(std::static_pointer_cast<ui::View>(shared_from_this()));
}

void VXFineTuneTextField::mouseDown(const ui::Event& event)
{
    m_last = convertPointFromView(event.locationInWindow(), nullptr);
    m_tracking = true;
    m_moved = false;
}

void VXFineTuneTextField::mouseDragged(const ui::Event& event)
{
    if (!m_tracking)
        return;
    ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    double change = p.x - m_last.x;
    m_last = p;
    if (change == 0)
        return;
    m_moved = true;
    if (onChange)
        onChange(change);
}

void VXFineTuneTextField::mouseUp(const ui::Event&)
{
    const bool clicked = m_tracking && !m_moved;
    m_tracking = false;
    // A click without a drag steps once, towards the arrow clicked.
    if (clicked && onChange)
        onChange(m_last.x < bounds().midX() ? -1 : 1);
}

void VXFineTuneTextField::resetCursorRects()
{
    if (m_customCursorEnabled)
        addCursorRect(bounds(), m_customCursor ? m_customCursor : ui::Cursor::resizeLeftRightCursor());
}

void VXFineTuneTextField::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    // Two small arrows pointing apart.
    ui::Rect b = bounds();
    double cx = b.midX(), cy = b.midY();
    gfx::Path path;
    path.moveTo({ cx - 2, cy - 4 });
    path.lineTo({ cx - 7, cy });
    path.lineTo({ cx - 2, cy + 4 });
    path.close();
    path.moveTo({ cx + 2, cy - 4 });
    path.lineTo({ cx + 7, cy });
    path.lineTo({ cx + 2, cy + 4 });
    path.close();
    context.setFillColor(gfx::Color::white(0.8));
    context.fillPath(path);
}
