#include "Common/VXArrowCursorView.h"

#include "Event.h"
#include "NotificationCenter.h"
#include "Window.h"

VXArrowCursorView::VXArrowCursorView(ui::Rect frame)
    : ui::View(frame)
{
    // The view is not yet owned by a shared pointer here, so the frame observation filters
    // by address and the monitor looks the view up weakly when an event comes.
    base::NotificationCenter::defaultCenter().addObserver(
        this, ui::ViewFrameDidChangeNotification, nullptr, [this](const base::Notification& notification) {
            if (notification.object.get() == static_cast<base::Object*>(this))
                adjustCursor();
        });
    setPostsFrameChangedNotifications(true);
    auto application = ui::Application::shared();
    m_monitorApplication = application;
    m_eventsMonitor = application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [this](const ui::EventPtr& event) {
            if (auto self = std::dynamic_pointer_cast<VXArrowCursorView>(weak_from_this().lock()))
                self->adjustCursor();
            return event;
        });
}

VXArrowCursorView::~VXArrowCursorView()
{
    if (m_eventsMonitor) {
        if (auto application = m_monitorApplication.lock())
            application->removeMonitor(m_eventsMonitor);
    }
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXArrowCursorView::adjustCursor()
{
    auto window = this->window();
    if (!window || !window->isKeyWindow())
        return;
    const ui::Point screenPoint = ui::Event::mouseLocation();
    const ui::Point inWindow = window->convertPointFromScreen(screenPoint);
    const ui::Point p = convertPointFromView(inWindow, nullptr);
    ui::ViewPtr hit = hitTest(convertPointToSuperview(p));
    const bool hitShowsOwnCursor = dynamic_cast<VXCustomCursorProtocol*>(hit.get()) != nullptr;
    if (!isHiddenOrHasHiddenAncestor() && bounds().contains(p) && !hitShowsOwnCursor) {
        setCursorRectsDisabled(true);
        customCursor()->set();
    } else {
        setCursorRectsDisabled(false);
    }
}

void VXArrowCursorView::setCursorRectsDisabled(bool disabled)
{
    if (disabled == m_cursorRectsDisabled)
        return;
    m_cursorRectsDisabled = disabled;
    if (auto window = this->window()) {
        if (disabled)
            window->disableCursorRects();
        else
            window->enableCursorRects();
    }
}

void VXArrowCursorView::viewWillMoveToWindow(const std::shared_ptr<ui::Window>&)
{
    // The old window gets its cursor rectangles back before the view leaves it.
    setCursorRectsDisabled(false);
}

void VXArrowCursorView::viewDidMoveToWindow() { adjustCursor(); }
void VXArrowCursorView::viewDidHide() { adjustCursor(); }
void VXArrowCursorView::viewDidUnhide() { adjustCursor(); }
