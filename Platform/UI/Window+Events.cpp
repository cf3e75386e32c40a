// Event delivery, tracking areas and cursor rectangles of a window.

#include "Window.h"

#include "Application.h"
#include "Controls/FieldEditor.h"
#include "Controls/TextField.h"
#include "RunLoop.h"
#include "ToolTip.h"

#include <algorithm>
#include <optional>

namespace ui {

namespace {

bool carriesPointerLocation(EventType type)
{
    switch (type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::FlagsChanged:
    case EventType::TabletProximity:
        return false;
    default:
        return true;
    }
}

bool isPress(EventType type)
{
    return type == EventType::LeftMouseDown || type == EventType::RightMouseDown || type == EventType::OtherMouseDown;
}

bool isRelease(EventType type)
{
    return type == EventType::LeftMouseUp || type == EventType::RightMouseUp || type == EventType::OtherMouseUp;
}

bool isDragOrRelease(EventType type)
{
    return isRelease(type) || type == EventType::LeftMouseDragged || type == EventType::RightMouseDragged
        || type == EventType::OtherMouseDragged;
}

// The window the pointer's buttons were last pressed in, until they are released.
std::weak_ptr<Window>& pressedWindow()
{
    static std::weak_ptr<Window> window;
    return window;
}

uint32_t buttonBit(const Event& event)
{
    return 1u << std::min(event.buttonNumber(), 31);
}

// Every view of the tree in drawing order (back to front), skipping hidden branches
// unless includeHidden is set.
void collectViews(const ViewPtr& view, std::vector<ViewPtr>& out, bool includeHidden)
{
    if (!view || (!includeHidden && view->isHidden()))
        return;
    out.push_back(view);
    for (auto& sub : view->subviews())
        collectViews(sub, out, includeHidden);
}

// Where a view sits for one pointer location: the location in the view's coordinates,
// the part of its bounds its ancestors and the window leave visible (null when none), and
// whether it or an ancestor is hidden.
struct Placement {
    Point local;
    Rect visible;
    bool hidden = false;
};

// One view's placement, from its superview's: the location and the visible part converted
// one step.
Placement placeInSuperview(const View& view, Point inSuperview, Rect visibleInSuperview, bool superviewFlipped,
                           bool hiddenAbove)
{
    Placement placement;
    placement.hidden = hiddenAbove || view.isHidden();
    placement.local = view.convertPointFromSuperview(inSuperview, superviewFlipped);
    const Rect frame = view.frame(), bounds = view.bounds();
    // A frame squeezed to nothing on an axis shows nothing of the view or below it.
    const bool collapsed = (bounds.width() != 0 && frame.width() == 0) || (bounds.height() != 0 && frame.height() == 0);
    if (visibleInSuperview.isNull() || collapsed) {
        placement.visible = Rect::null();
    } else {
        placement.visible = view.convertRectFromSuperview(visibleInSuperview, superviewFlipped).intersection(bounds);
    }
    return placement;
}

// A view on the way down the tree whose placement is worked out only when it, or a view
// below it, is asked for: most views carry no tracking area and no cursor rectangle, and
// the pointer's every move would otherwise convert through all of them.
struct LazyPlacement {
    const View& view;
    LazyPlacement* superview; // null for the top view
    Point location;           // for the top view: the location in the window
    Rect windowRect;          // for the top view: the window's own rectangle
    std::optional<Placement> placed;

    const Placement& get()
    {
        if (!placed) {
            if (superview) {
                const Placement& above = superview->get();
                placed = placeInSuperview(view, above.local, above.visible, superview->view.isFlipped(), above.hidden);
            } else {
                placed = placeInSuperview(view, location, windowRect, false, false);
            }
        }
        return *placed;
    }
};

// Visits, in drawing order (back to front), the views `wanted` picks, each with its
// placement, worked out in one walk down: each view converts its superview's results one
// step, and only the views on the way to a wanted one are converted at all. Hidden
// branches are skipped unless includeHidden is set.
template <typename Wanted, typename Visit>
void placeViews(const ViewPtr& view, LazyPlacement* superview, Point location, Rect windowRect, bool includeHidden,
                Wanted& wanted, Visit& visit)
{
    if (!view || (!includeHidden && view->isHidden()))
        return;
    LazyPlacement here { *view, superview, location, windowRect, std::nullopt };
    if (wanted(*view))
        visit(view, here.get());
    for (const auto& sub : view->subviews())
        placeViews(sub, &here, location, windowRect, includeHidden, wanted, visit);
}

// The content view's tree placed for a location in the window.
template <typename Wanted, typename Visit>
void placeContent(const Window& window, const ViewPtr& content, Point location, bool includeHidden, Wanted wanted,
                  Visit visit)
{
    const Rect inWindow(0, 0, window.frame().width(), window.frame().height());
    placeViews(content, nullptr, location, inWindow, includeHidden, wanted, visit);
}

} // namespace

// --- Entry point

void Window::sendEvent(const Event& event)
{
    // Clicks, drags, scrolls, gestures and pen input alike: keys still come.
    if (m_ignoresMouseEvents && carriesPointerLocation(event.type()))
        return;
    auto self = this->self<Window>();
    // The drags and the release that follow a press belong to the window the press was
    // in, as the pointer's own grab has it, whichever window the system reports them in (a
    // window manager may leave another window of ours holding the pointer): they go on to
    // the pressed window, at the same point of the screen.
    auto& pressed = pressedWindow();
    if (isPress(event.type())) {
        pressed = self;
    } else if (isDragOrRelease(event.type())) {
        auto owner = pressed.lock();
        if (isRelease(event.type()))
            pressed.reset();
        if (owner && owner != self && owner->isVisible()) {
            const Point onScreen = convertPointToScreen(event.locationInWindow());
            owner->sendEvent(*event.ptr()->with([&](EventData& d) {
                d.locationInWindow = owner->convertPointFromScreen(onScreen);
                d.window = owner;
                d.windowNumber = owner->windowNumber();
            }));
            return;
        }
    }
    EventPtr ev = event.ptr();
    if (ev->window() != self) {
        ev = ev->with([&](EventData& d) {
            d.window = self;
            d.windowNumber = m_windowNumber;
        });
    }
    // Monitors that ask where the pointer is learn where this event put it, not where the
    // one before left it (the pointer leaving the window and coming back would otherwise be
    // seen one event late each time).
    if (carriesPointerLocation(ev->type()))
        Event::setMouseLocation(convertPointToScreen(ev->locationInWindow()));
    ev = Application::shared()->applyLocalMonitors(ev);
    if (!ev)
        return;
    dispatchEvent(*ev);
}

void Window::trackEvents(EventMask mask, std::function<bool(const Event&)> handler)
{
    m_trackerMask = mask;
    m_tracker = std::move(handler);
}

void Window::stopTrackingEvents()
{
    m_tracker = nullptr;
    m_trackerMask = 0;
}

void Window::dispatchEvent(const Event& event)
{
    auto keep = self<Window>();

    // What the rest of the system reads outside the event stream.
    if (carriesPointerLocation(event.type()))
        Event::setMouseLocation(convertPointToScreen(event.locationInWindow()));
    if (event.type() != EventType::MouseEntered && event.type() != EventType::MouseExited)
        Event::setCurrentModifierFlags(event.modifierFlags());
    switch (event.type()) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown:
        Event::setPressedMouseButtons(Event::pressedMouseButtons() | buttonBit(event));
        break;
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::OtherMouseUp:
        Event::setPressedMouseButtons(Event::pressedMouseButtons() & ~buttonBit(event));
        break;
    default:
        break;
    }

    if (m_tracker && event.matches(m_trackerMask)) {
        auto tracker = m_tracker;
        bool keepGoing = tracker(event);
        if (!keepGoing && m_tracker && m_trackerMask != 0) {
            // Unless the handler installed a new tracker meanwhile.
            m_tracker = nullptr;
            m_trackerMask = 0;
        }
        if (event.type() == EventType::LeftMouseUp || event.type() == EventType::RightMouseUp
            || event.type() == EventType::OtherMouseUp) {
            m_mouseDownView.reset();
            updateTracking(event, false);
            updateCursorForPointer(event.locationInWindow());
        }
        return;
    }

    auto content = contentView();
    auto viewAt = [&](Point p) -> ViewPtr {
        // The tab bar lies across the top, outside the content.
        if (m_tabBarView && m_tabBarView->frame().contains(p))
            return m_tabBarView->hitTest(p);
        return content ? content->hitTest(p) : nullptr;
    };
    auto hitOrSelf = [&](Point p) -> ResponderPtr {
        if (auto v = viewAt(p))
            return v;
        return keep;
    };

    switch (event.type()) {
    case EventType::LeftMouseDown:
    case EventType::RightMouseDown:
    case EventType::OtherMouseDown: {
        ToolTip::hide();
        ViewPtr hit = viewAt(event.locationInWindow());
        if (event.type() == EventType::LeftMouseDown && !isKeyWindow() && canBecomeKeyWindow()) {
            // The click that activates a window acts only on views that want it.
            makeKeyAndOrderFront();
            if (hit && !hit->acceptsFirstMouse(&event))
                return;
        }
        if (event.type() == EventType::LeftMouseDown && hit && hit != firstResponder() && hit->acceptsFirstResponder())
            makeFirstResponder(hit);
        m_mouseDownView = hit;
        m_mouseDownType = event.type();
        m_windowDrag.reset();
        if (event.type() == EventType::LeftMouseDown && hit && hit->mouseDownCanMoveWindow() && !isFullScreen())
            m_windowDrag = WindowDrag { convertPointToScreen(event.locationInWindow()), m_frame.origin };
        ResponderPtr target = hit ? ResponderPtr(hit) : ResponderPtr(keep);
        target->dispatch(event);
        break;
    }
    case EventType::LeftMouseDragged:
        if (m_windowDrag) {
            // The pointer's screen position, read against the frame the event was made in.
            const Point pointer = convertPointToScreen(event.locationInWindow());
            const Point origin { m_windowDrag->startOrigin.x + pointer.x - m_windowDrag->startPointer.x,
                                 m_windowDrag->startOrigin.y + pointer.y - m_windowDrag->startPointer.y };
            setFrameOrigin(origin);
            if (onWindowMoveRequest)
                onWindowMoveRequest(*this, origin);
            break;
        }
        [[fallthrough]];
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged: {
        ResponderPtr target = m_mouseDownView.lock();
        if (!target)
            target = hitOrSelf(event.locationInWindow());
        updateTracking(event, true);
        target->dispatch(event);
        break;
    }
    case EventType::LeftMouseUp:
    case EventType::RightMouseUp:
    case EventType::OtherMouseUp: {
        ResponderPtr target = m_mouseDownView.lock();
        if (!target)
            target = hitOrSelf(event.locationInWindow());
        m_mouseDownView.reset();
        if (event.type() == EventType::LeftMouseUp)
            m_windowDrag.reset();
        target->dispatch(event);
        updateTracking(event, false);
        updateCursorForPointer(event.locationInWindow());
        break;
    }
    case EventType::MouseMoved:
        ToolTip::pointerMoved(*this, event.locationInWindow());
        updateTracking(event, false);
        updateCursorForPointer(event.locationInWindow());
        if (m_acceptsMouseMoved)
            firstResponder()->mouseMoved(event);
        break;
    case EventType::MouseEntered:
    case EventType::MouseExited:
        if (auto area = event.trackingArea()) {
            if (auto owner = area->owner())
                owner->dispatch(event);
        } else if (event.type() == EventType::MouseEntered) {
            // The pointer came into the window.
            updateTracking(event, false);
            updateCursorForPointer(event.locationInWindow());
        } else {
            // The pointer left the window: every area it was in reports an exit.
            ToolTip::hide();
            updateTracking(event, false);
            m_activeCursorRect.reset();
        }
        break;
    case EventType::ScrollWheel:
    case EventType::Magnify:
    case EventType::Rotate:
    case EventType::SmartMagnify:
    case EventType::Swipe:
    case EventType::BeginGesture:
    case EventType::EndGesture:
    case EventType::Gesture:
    case EventType::CursorUpdate:
        hitOrSelf(event.locationInWindow())->dispatch(event);
        break;
    case EventType::TabletPoint:
    case EventType::Pressure: {
        ResponderPtr target = m_mouseDownView.lock();
        if (!target)
            target = hitOrSelf(event.locationInWindow());
        target->dispatch(event);
        break;
    }
    case EventType::TabletProximity:
    case EventType::KeyUp:
    case EventType::FlagsChanged:
        firstResponder()->dispatch(event);
        break;
    case EventType::KeyDown: {
        ToolTip::hide();
        // A text field being edited keeps its editing keys (Ctrl+A, the arrows, ...) from
        // the menus; Return, Escape and Tab still reach the panel's buttons first.
        auto field = std::dynamic_pointer_cast<TextField>(firstResponder());
        if (field && field->isEditing() && FieldEditor::isTextEditingCommand(FieldEditor::commandForKeyEvent(event))) {
            field->keyDown(event);
            break;
        }
        if (performKeyEquivalent(event))
            break;
        firstResponder()->keyDown(event);
        break;
    }
    }
}

// --- Tracking areas

void Window::updateTracking(const Event& event, bool dragging)
{
    auto content = contentView();
    if (!content)
        return;
    if (m_trackingAreasDirty) {
        m_trackingAreasDirty = false;
        std::vector<ViewPtr> views;
        collectViews(content, views, true);
        for (auto& v : views) {
            if (v->isHiddenOrHasHiddenAncestor())
                continue;
            // An area rebuilt while the pointer is in it takes over that it is inside: the
            // pointer leaving is told, and staying is not told as coming in again.
            const auto before = v->trackingAreas();
            v->updateTrackingAreas();
            const auto& now = v->trackingAreas();
            auto gone = [&](const std::shared_ptr<TrackingArea>& old) { return std::find(now.begin(), now.end(), old) == now.end(); };
            for (const auto& area : now) {
                if (std::find(before.begin(), before.end(), area) != before.end())
                    continue;
                area->m_inside = std::any_of(before.begin(), before.end(), [&](const std::shared_ptr<TrackingArea>& old) {
                    return old->m_inside && gone(old) && old->options() == area->options();
                });
            }
        }
    }

    bool pointerLeftWindow = event.type() == EventType::MouseExited && !event.trackingArea();
    bool appActive = Application::shared()->isActive();
    bool key = isKeyWindow();
    auto responder = firstResponder();
    Point location = event.locationInWindow();

    struct Change {
        std::shared_ptr<TrackingArea> area;
        bool inside;
    };
    std::vector<Change> exits, enters;
    std::vector<std::shared_ptr<TrackingArea>> moves;

    auto hasAreas = [](const View& v) { return !v.trackingAreas().empty(); };
    placeContent(*this, content, location, true, hasAreas, [&](const ViewPtr& v, const Placement& placed) {
        const auto& areas = v->trackingAreas();
        for (auto& area : areas) {
            uint32_t o = area->options();
            bool active = (o & TrackingArea::ActiveAlways) || ((o & TrackingArea::ActiveInActiveApp) && appActive)
                || ((o & TrackingArea::ActiveInKeyWindow) && key)
                || ((o & TrackingArea::ActiveWhenFirstResponder) && responder == v);
            if (dragging && !(o & TrackingArea::EnabledDuringMouseDrag))
                continue;
            bool inside = false;
            if (!pointerLeftWindow && active && !placed.hidden) {
                Rect r = (o & TrackingArea::InVisibleRect) ? placed.visible
                                                            : area->rect().standardized().intersection(placed.visible);
                inside = !r.isNull() && r.contains(placed.local);
            }
            if (inside != area->m_inside) {
                (inside ? enters : exits).push_back({ area, inside });
                area->m_inside = inside;
            } else if (inside && event.type() == EventType::MouseMoved && (o & TrackingArea::MouseMoved)) {
                moves.push_back(area);
            }
        }
    });

    auto notify = [&](const std::shared_ptr<TrackingArea>& area, EventType type) {
        auto owner = area->owner();
        if (!owner)
            return;
        uint32_t o = area->options();
        auto ev = event.with([&](EventData& d) {
            d.type = type;
            d.trackingArea = area;
            d.clickCount = 0;
            d.pressure = 0;
        });
        if (type == EventType::MouseMoved) {
            owner->mouseMoved(*ev);
            return;
        }
        if (o & TrackingArea::MouseEnteredAndExited)
            owner->dispatch(*ev);
        if (type == EventType::MouseEntered && (o & TrackingArea::CursorUpdate))
            owner->cursorUpdate(*event.with([&](EventData& d) {
                d.type = EventType::CursorUpdate;
                d.trackingArea = area;
            }));
    };
    for (auto& c : exits)
        notify(c.area, EventType::MouseExited);
    for (auto& c : enters)
        notify(c.area, EventType::MouseEntered);
    for (auto& area : moves)
        notify(area, EventType::MouseMoved);
}

// --- Cursor rectangles

void Window::invalidateCursorRectsForView(const ViewPtr&)
{
    m_cursorRectsDirty = true;
    scheduleCursorUpdate();
}

void Window::resetCursorRects()
{
    m_cursorRectsDirty = true;
    rebuildCursorRectsIfNeeded();
    updateCursorForPointer(mouseLocationOutsideOfEventStream());
}

void Window::disableCursorRects()
{
    m_cursorRectsEnabled = false;
}

void Window::enableCursorRects()
{
    if (m_cursorRectsEnabled)
        return;
    m_cursorRectsEnabled = true;
    // The rectangle under the pointer applies again.
    m_activeCursorRect.reset();
    scheduleCursorUpdate();
}

void Window::scheduleCursorUpdate()
{
    if (m_cursorUpdateScheduled)
        return;
    m_cursorUpdateScheduled = true;
    auto weak = weakSelf<Window>();
    base::RunLoop::main().post([weak] {
        auto window = weak.lock();
        if (!window)
            return;
        window->m_cursorUpdateScheduled = false;
        window->rebuildCursorRectsIfNeeded();
        window->updateCursorForPointer(window->mouseLocationOutsideOfEventStream());
    });
}

void Window::rebuildCursorRectsIfNeeded()
{
    if (!m_cursorRectsDirty)
        return;
    m_cursorRectsDirty = false;
    std::vector<ViewPtr> views;
    collectViews(contentView(), views, true);
    for (auto& v : views) {
        v->discardCursorRects();
        if (!v->isHiddenOrHasHiddenAncestor())
            v->resetCursorRects();
    }
}

void Window::updateCursorForPointer(Point location)
{
    if (!m_cursorRectsEnabled || !m_visible || !isKeyWindow())
        return;
    rebuildCursorRectsIfNeeded();
    std::optional<ActiveCursorRect> found;
    // Views later in drawing order lie in front and win.
    auto hasCursorRects = [](const View& v) { return !v.cursorRects().empty(); };
    placeContent(*this, contentView(), location, false, hasCursorRects, [&](const ViewPtr& v, const Placement& placed) {
        for (auto& cr : v->cursorRects()) {
            Rect r = cr.rect.standardized().intersection(placed.visible);
            if (!r.isNull() && r.contains(placed.local))
                found = ActiveCursorRect { v, cr.rect, cr.cursor };
        }
    });
    auto same = [](const std::optional<ActiveCursorRect>& a, const std::optional<ActiveCursorRect>& b) {
        if (a.has_value() != b.has_value())
            return false;
        if (!a)
            return true;
        return a->view.lock() == b->view.lock() && a->rect == b->rect && a->cursor == b->cursor;
    };
    if (same(found, m_activeCursorRect))
        return;
    bool hadOne = m_activeCursorRect.has_value();
    m_activeCursorRect = found;
    if (found)
        found->cursor->set();
    else if (hadOne)
        Cursor::arrowCursor()->set();
}

// --- Views leaving

void Window::viewWillLeaveWindow(View& view)
{
    if (auto responder = std::dynamic_pointer_cast<View>(firstResponder())) {
        if (responder->isDescendantOf(&view))
            makeFirstResponder(nullptr);
    }
    if (auto down = m_mouseDownView.lock()) {
        if (down->isDescendantOf(&view))
            m_mouseDownView.reset();
    }
    viewGeometryDidChange();
}

void Window::viewGeometryDidChange()
{
    m_trackingAreasDirty = true;
    m_cursorRectsDirty = true;
}

} // namespace ui
