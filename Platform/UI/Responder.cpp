#include "Responder.h"

namespace ui {

ResponderPtr Responder::nextResponder() const
{
    return m_hasExplicitNext ? m_nextResponder.lock() : nullptr;
}

void Responder::setNextResponder(const ResponderPtr& responder)
{
    m_nextResponder = responder;
    m_hasExplicitNext = responder != nullptr;
}

namespace {

// Every default passes the event along the chain.
void forward(const Responder& self, void (Responder::*method)(const Event&), const Event& event)
{
    if (auto next = self.nextResponder())
        ((*next).*method)(event);
}

} // namespace

void Responder::mouseDown(const Event& e) { forward(*this, &Responder::mouseDown, e); }
void Responder::mouseDragged(const Event& e) { forward(*this, &Responder::mouseDragged, e); }
void Responder::mouseUp(const Event& e) { forward(*this, &Responder::mouseUp, e); }
void Responder::mouseMoved(const Event& e) { forward(*this, &Responder::mouseMoved, e); }
void Responder::mouseEntered(const Event& e) { forward(*this, &Responder::mouseEntered, e); }
void Responder::mouseExited(const Event& e) { forward(*this, &Responder::mouseExited, e); }
void Responder::rightMouseDown(const Event& e) { forward(*this, &Responder::rightMouseDown, e); }
void Responder::rightMouseDragged(const Event& e) { forward(*this, &Responder::rightMouseDragged, e); }
void Responder::rightMouseUp(const Event& e) { forward(*this, &Responder::rightMouseUp, e); }
void Responder::otherMouseDown(const Event& e) { forward(*this, &Responder::otherMouseDown, e); }
void Responder::otherMouseDragged(const Event& e) { forward(*this, &Responder::otherMouseDragged, e); }
void Responder::otherMouseUp(const Event& e) { forward(*this, &Responder::otherMouseUp, e); }
void Responder::cursorUpdate(const Event& e) { forward(*this, &Responder::cursorUpdate, e); }
void Responder::scrollWheel(const Event& e) { forward(*this, &Responder::scrollWheel, e); }
void Responder::magnifyWithEvent(const Event& e) { forward(*this, &Responder::magnifyWithEvent, e); }
void Responder::rotateWithEvent(const Event& e) { forward(*this, &Responder::rotateWithEvent, e); }
void Responder::smartMagnifyWithEvent(const Event& e) { forward(*this, &Responder::smartMagnifyWithEvent, e); }
void Responder::swipeWithEvent(const Event& e) { forward(*this, &Responder::swipeWithEvent, e); }
void Responder::beginGestureWithEvent(const Event& e) { forward(*this, &Responder::beginGestureWithEvent, e); }
void Responder::endGestureWithEvent(const Event& e) { forward(*this, &Responder::endGestureWithEvent, e); }
void Responder::touchesBeganWithEvent(const Event& e) { forward(*this, &Responder::touchesBeganWithEvent, e); }
void Responder::touchesMovedWithEvent(const Event& e) { forward(*this, &Responder::touchesMovedWithEvent, e); }
void Responder::touchesEndedWithEvent(const Event& e) { forward(*this, &Responder::touchesEndedWithEvent, e); }
void Responder::touchesCancelledWithEvent(const Event& e) { forward(*this, &Responder::touchesCancelledWithEvent, e); }
void Responder::tabletPoint(const Event& e) { forward(*this, &Responder::tabletPoint, e); }
void Responder::tabletProximity(const Event& e) { forward(*this, &Responder::tabletProximity, e); }
void Responder::pressureChangeWithEvent(const Event& e) { forward(*this, &Responder::pressureChangeWithEvent, e); }
void Responder::keyDown(const Event& e) { forward(*this, &Responder::keyDown, e); }
void Responder::keyUp(const Event& e) { forward(*this, &Responder::keyUp, e); }
void Responder::flagsChanged(const Event& e) { forward(*this, &Responder::flagsChanged, e); }

bool Responder::performKeyEquivalent(const Event&)
{
    return false;
}

void Responder::dispatch(const Event& event)
{
    switch (event.type()) {
    case EventType::LeftMouseDown: mouseDown(event); break;
    case EventType::LeftMouseUp: mouseUp(event); break;
    case EventType::LeftMouseDragged: mouseDragged(event); break;
    case EventType::RightMouseDown: rightMouseDown(event); break;
    case EventType::RightMouseUp: rightMouseUp(event); break;
    case EventType::RightMouseDragged: rightMouseDragged(event); break;
    case EventType::OtherMouseDown: otherMouseDown(event); break;
    case EventType::OtherMouseUp: otherMouseUp(event); break;
    case EventType::OtherMouseDragged: otherMouseDragged(event); break;
    case EventType::MouseMoved: mouseMoved(event); break;
    case EventType::MouseEntered: mouseEntered(event); break;
    case EventType::MouseExited: mouseExited(event); break;
    case EventType::CursorUpdate: cursorUpdate(event); break;
    case EventType::ScrollWheel: scrollWheel(event); break;
    case EventType::Magnify: magnifyWithEvent(event); break;
    case EventType::Rotate: rotateWithEvent(event); break;
    case EventType::SmartMagnify: smartMagnifyWithEvent(event); break;
    case EventType::Swipe: swipeWithEvent(event); break;
    case EventType::BeginGesture: beginGestureWithEvent(event); break;
    case EventType::EndGesture: endGestureWithEvent(event); break;
    case EventType::Gesture:
        if (event.phase() & EventPhase::Began)
            touchesBeganWithEvent(event);
        else if (event.phase() & EventPhase::Ended)
            touchesEndedWithEvent(event);
        else if (event.phase() & EventPhase::Cancelled)
            touchesCancelledWithEvent(event);
        else
            touchesMovedWithEvent(event);
        break;
    case EventType::TabletPoint: tabletPoint(event); break;
    case EventType::TabletProximity: tabletProximity(event); break;
    case EventType::Pressure: pressureChangeWithEvent(event); break;
    case EventType::KeyDown: keyDown(event); break;
    case EventType::KeyUp: keyUp(event); break;
    case EventType::FlagsChanged: flagsChanged(event); break;
    }
}

} // namespace ui
