#include "VXMouseEventTrackingView.h"

#include "Window.h"

VXMouseEventTrackingView::VXMouseEventTrackingView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXMouseEventTrackingView::mouseDown(const ui::Event& event)
{
    auto keep = self<VXMouseEventTrackingView>();
    leftMouseDown(event);
    auto window = this->window();
    if (!window)
        return;
    ui::EventMask mask = ui::eventMaskFor(ui::EventType::LeftMouseUp) | ui::eventMaskFor(ui::EventType::LeftMouseDragged)
        | ui::eventMaskFor(ui::EventType::TabletPoint) | ui::eventMaskFor(ui::EventType::Pressure);
    std::weak_ptr<VXMouseEventTrackingView> weak = keep;
    window->trackEvents(mask, [weak](const ui::Event& e) {
        auto view = weak.lock();
        return view && view->trackEvent(e);
    });
}

bool VXMouseEventTrackingView::trackEvent(const ui::Event& event)
{
    auto keep = self<VXMouseEventTrackingView>();
    switch (event.type()) {
    case ui::EventType::LeftMouseDragged:
        if (!m_beganDragging) {
            m_beganDragging = true;
            if (auto callback = willBeginDraggingCallback)
                callback();
        }
        leftMouseDragged(event);
        return true;
    case ui::EventType::Pressure:
        pressureChangeWithEvent(event);
        return true;
    case ui::EventType::LeftMouseUp:
        m_beganDragging = false;
        leftMouseUp(event);
        return false;
    default:
        // Tablet points are taken from the queue and ignored.
        return true;
    }
}
