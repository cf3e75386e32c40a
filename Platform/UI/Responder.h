#pragma once

#include "Event.h"
#include "Object.h"

#include <memory>

namespace ui {

class Responder;
using ResponderPtr = std::shared_ptr<Responder>;

// A link in the responder chain. Every event method passes the event on to the next
// responder unless a subclass handles it; the chain ends silently.
class Responder : public base::Object {
public:
    // The next link: an explicit one when set, otherwise what the subclass derives
    // (a view's superview, a window's application, ...).
    virtual ResponderPtr nextResponder() const;
    void setNextResponder(const ResponderPtr& responder);

    // Mouse
    virtual void mouseDown(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseDragged(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void otherMouseDown(const Event& event);
    virtual void otherMouseDragged(const Event& event);
    virtual void otherMouseUp(const Event& event);
    virtual void cursorUpdate(const Event& event);

    // Trackpad and wheel
    virtual void scrollWheel(const Event& event);
    virtual void magnifyWithEvent(const Event& event);
    virtual void rotateWithEvent(const Event& event);
    virtual void smartMagnifyWithEvent(const Event& event);
    virtual void swipeWithEvent(const Event& event);
    virtual void beginGestureWithEvent(const Event& event);
    virtual void endGestureWithEvent(const Event& event);
    // Touches (gesture events carrying a phase: began, changed, ended or cancelled).
    virtual void touchesBeganWithEvent(const Event& event);
    virtual void touchesMovedWithEvent(const Event& event);
    virtual void touchesEndedWithEvent(const Event& event);
    virtual void touchesCancelledWithEvent(const Event& event);

    // Tablet
    virtual void tabletPoint(const Event& event);
    virtual void tabletProximity(const Event& event);
    virtual void pressureChangeWithEvent(const Event& event);

    // Keys
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    virtual void flagsChanged(const Event& event);
    // Offered a key down before ordinary key handling; true when handled.
    virtual bool performKeyEquivalent(const Event& event);

    // First responder
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    // Sends the event to the responder method its type calls for.
    void dispatch(const Event& event);

private:
    std::weak_ptr<Responder> m_nextResponder;
    bool m_hasExplicitNext = false;
};

} // namespace ui
