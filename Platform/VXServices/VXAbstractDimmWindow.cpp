#include "VXAbstractDimmWindow.h"

#include "VXSView.h"

#include <algorithm>

VXAbstractDimmWindow::VXAbstractDimmWindow(ui::Rect contentRect, uint64_t styleMask)
    : ui::Window(contentRect, styleMask)
{
    // Sheets dim the window while they show.
    onSheetBegin = [](ui::Window& parent, ui::Window&) {
        if (auto* dimming = dynamic_cast<VXAbstractDimmWindow*>(&parent))
            dimming->dimm();
    };
    onSheetEnd = [](ui::Window& parent, ui::Window&) {
        if (auto* dimming = dynamic_cast<VXAbstractDimmWindow*>(&parent))
            dimming->undimm();
    };
}

void VXAbstractDimmWindow::dimm()
{
    if (m_dimmCount++ > 0)
        return;
    m_dimmView = std::make_shared<VXSView>();
    m_dimmView->setBackgroundColor(gfx::Color(0, 0, 0, kDimmAlpha));
    placeDimmView();
}

void VXAbstractDimmWindow::undimm()
{
    if (m_dimmCount == 0 || --m_dimmCount > 0)
        return;
    if (m_dimmView)
        m_dimmView->removeFromSuperview();
    m_dimmView.reset();
}

void VXAbstractDimmWindow::setCorrectDimmBackgroundHeight(bool correct)
{
    m_correctDimmBackgroundHeight = correct;
    placeDimmView();
}

void VXAbstractDimmWindow::setFrame(ui::Rect frame, bool display, bool animate)
{
    ui::Window::setFrame(frame, display, animate);
    placeDimmView();
}

// Over every other subview of the content, covering it (less the title bar strip when
// corrected).
void VXAbstractDimmWindow::placeDimmView()
{
    auto content = contentView();
    if (!m_dimmView || !content)
        return;
    ui::Rect area = content->bounds();
    if (m_correctDimmBackgroundHeight)
        area.size.height = std::max(0.0, area.height() - kTitleBarHeight);
    m_dimmView->setFrame(area);
    if (m_dimmView->superview() != content || content->subviews().back() != m_dimmView) {
        m_dimmView->removeFromSuperview();
        content->addSubview(m_dimmView);
    }
}
