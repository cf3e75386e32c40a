#include "Application/UserStories/Preview/Views/VXCloneAndStampView.h"

#include "Common/VXBrushCursor.h"
#include "Common/VXDuvoVuzoda.h"

#include "Event.h"
#include "RunLoop.h"
#include "TrackingArea.h"
#include "VXSuperPopoverController.h"
#include "Window.h"

VXCloneAndStampView::VXCloneAndStampView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXSuperPopoverDidShow, nullptr, [this](const base::Notification&) {
        setPopoverShown(true);
        adjustCursor();
        adjustDuvoVuzodaVisibility();
    });
    center.addObserver(this, kVXSuperPopoverDidClose, nullptr, [this](const base::Notification&) {
        setPopoverShown(false);
        adjustCursor();
        adjustDuvoVuzodaVisibility();
    });
}

VXCloneAndStampView::~VXCloneAndStampView()
{
    *m_alive = false;
    if (m_monitor)
        ui::Application::shared()->removeMonitor(m_monitor);
    if (m_cursorRectsDisabled)
        if (auto window = m_observedWindow.lock())
            window->enableCursorRects();
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

// --- Properties

void VXCloneAndStampView::setMode(int mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    adjustCursor();
    adjustDuvoVuzodaVisibility();
    // In mode 1 the twin cursor stays on the source; in mode 2 it follows the brush. The
    // helper is started only once the tool needs the twin cursor.
    if (m_duvoVuzoda || mode == 1 || mode == 2)
        duvoVuzoda()->setFrozen(mode == 1);
}

void VXCloneAndStampView::setEraseMode(bool erase)
{
    if (erase == m_eraseMode)
        return;
    m_eraseMode = erase;
    m_brushCursor = nullptr;
    adjustCursor();
}

void VXCloneAndStampView::setAdjustMode(bool adjust)
{
    if (adjust == m_adjustMode)
        return;
    m_adjustMode = adjust;
    m_brushCursor = nullptr;
    adjustCursor();
}

void VXCloneAndStampView::setBrushRadius(double radius)
{
    if (radius == m_brushRadius)
        return;
    m_brushRadius = radius;
    m_brushCursor = nullptr;
    updateCursorAndNotify();
}

void VXCloneAndStampView::setSoftness(double softness)
{
    if (softness == m_softness)
        return;
    m_softness = softness;
    m_brushCursor = nullptr;
    adjustCursor();
}

void VXCloneAndStampView::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_brushCursor = nullptr;
    adjustCursor();
}

void VXCloneAndStampView::setWorkingRegion(ui::Rect region)
{
    if (region == m_workingRegion)
        return;
    m_workingRegion = region;
    adjustCursor();
}

void VXCloneAndStampView::setClonePoint(ui::Point point)
{
    if (point == m_clonePoint)
        return;
    m_clonePoint = point;
    if (m_mode == 1 || m_mode == 2)
        adjustDuvoVuzodaVisibility();
    if (m_duvoVuzoda)
        m_duvoVuzoda->setFrozenPosition(convertPointToScreenPoint(m_clonePoint));
    adjustDuvoVuzodaOffset();
}

void VXCloneAndStampView::setStampPoint(ui::Point point)
{
    if (point == m_stampPoint)
        return;
    m_stampPoint = point;
    if (m_mode == 2)
        adjustDuvoVuzodaVisibility();
    adjustDuvoVuzodaOffset();
}

void VXCloneAndStampView::setCurrentPosition(ui::Point point)
{
    if (point == m_currentPosition)
        return;
    m_currentPosition = point;
    if (m_mode == 2)
        adjustDuvoVuzodaVisibility();
}

void VXCloneAndStampView::setForceHideDuvoVuzoda(bool hide)
{
    if (hide == m_forceHideDuvoVuzoda)
        return;
    m_forceHideDuvoVuzoda = hide;
    adjustDuvoVuzodaVisibility();
}

void VXCloneAndStampView::setOptionPressed(bool pressed)
{
    if (pressed == m_optionPressed)
        return;
    m_optionPressed = pressed;
    adjustCursor();
    adjustDuvoVuzodaVisibility();
    if (auto d = delegate())
        d->viewOptionFlagDidChange(*this, pressed);
}

// --- Cursors and the twin cursor

ui::CursorPtr VXCloneAndStampView::brushCursor()
{
    if (!m_brushCursor)
        m_brushCursor = VXBrushCursor::brushCursorWithDiameter(2 * m_brushRadius, m_softness, m_eraseMode, m_adjustMode);
    return m_brushCursor;
}

ui::CursorPtr VXCloneAndStampView::selectClonePointCursor()
{
    if (!m_selectClonePointCursor)
        m_selectClonePointCursor = VXBrushCursor::rotationCursorWithImageName("clon_cursor");
    return m_selectClonePointCursor;
}

void VXCloneAndStampView::showBrushCursor()
{
    if (auto cursor = brushCursor())
        cursor->set();
}

std::shared_ptr<VXDuvoVuzoda> VXCloneAndStampView::duvoVuzoda()
{
    if (!m_duvoVuzoda) {
        m_duvoVuzoda = std::make_shared<VXDuvoVuzoda>();
        m_duvoVuzoda->setFrozen(m_mode == 1);
        m_duvoVuzoda->setFrozenPosition(convertPointToScreenPoint(m_clonePoint));
        adjustDuvoVuzodaOffsetImpl();
    }
    return m_duvoVuzoda;
}

ui::Point VXCloneAndStampView::twinPoint() const
{
    if (m_mode == 2)
        return { m_currentPosition.x + m_clonePoint.x - m_stampPoint.x, m_currentPosition.y + m_clonePoint.y - m_stampPoint.y };
    return m_clonePoint;
}

ui::Point VXCloneAndStampView::convertPointToScreenPoint(ui::Point point) const
{
    auto window = this->window();
    if (!window)
        return {};
    return window->convertPointToScreen(convertPointToView(point, nullptr));
}

bool VXCloneAndStampView::isKeyAndShown() const
{
    auto window = this->window();
    return window && window->isKeyWindow() && !isHiddenOrHasHiddenAncestor();
}

bool VXCloneAndStampView::isPointOverThisView(ui::Point point) const
{
    auto window = this->window();
    auto content = window ? window->contentView() : nullptr;
    if (!content)
        return false;
    const ui::Point inWindow = convertPointToView(point, nullptr);
    auto superview = content->superview();
    const ui::Point inSuper = superview ? superview->convertPointFromView(inWindow, nullptr) : inWindow;
    return content->hitTest(inSuper).get() == this;
}

void VXCloneAndStampView::setCursorRectsDisabled(bool disabled)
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

void VXCloneAndStampView::adjustCursor() { adjustCursor(ui::Event::mouseLocation()); }

void VXCloneAndStampView::adjustCursor(ui::Point pointerOnScreen)
{
    bool applicable = false;
    ui::CursorPtr cursor;
    if (!m_popoverShown && isKeyAndShown()) {
        auto window = this->window();
        const ui::Point p = convertPointFromView(window->convertPointFromScreen(pointerOnScreen), nullptr);
        ui::Rect region = m_workingRegion.intersection(bounds());
        if (region.isEmpty())
            region = bounds();
        if (isPointOverThisView(p)) {
            if ((m_mode == 1 || m_mode == 2) && !m_optionPressed) {
                applicable = region.insetBy(-m_brushRadius, -m_brushRadius).contains(p);
                cursor = brushCursor();
            } else if (m_mode == 0 || m_mode == 1 || m_mode == 2) {
                applicable = region.contains(p);
                cursor = selectClonePointCursor();
            }
        }
    }
    if (applicable && cursor)
        cursor->set();
    if (applicable != m_cursorRectsDisabled) {
        setCursorRectsDisabled(applicable);
        adjustDuvoVuzodaVisibility();
    }
}

void VXCloneAndStampView::adjustDuvoVuzodaVisibility()
{
    bool shown = isKeyAndShown() && !m_optionPressed && !m_popoverShown && !m_forceHideDuvoVuzoda
        && (m_mode == 1 || m_mode == 2) && m_cursorRectsDisabled;
    if (shown) {
        const ui::Point twin = twinPoint();
        shown = isPointOverThisView(twin) && m_workingRegion.contains(twin);
    }
    // Nothing to hide before the twin cursor exists.
    if (!shown && !m_duvoVuzoda)
        return;
    duvoVuzoda()->setHidden(!shown);
}

void VXCloneAndStampView::adjustDuvoVuzodaOffset()
{
    // Several changes in one pass cost one update.
    if (m_offsetUpdatePending)
        return;
    m_offsetUpdatePending = true;
    std::weak_ptr<bool> alive = m_alive;
    base::RunLoop::main().post([this, alive] {
        if (alive.expired())
            return;
        m_offsetUpdatePending = false;
        adjustDuvoVuzodaOffsetImpl();
    });
}

void VXCloneAndStampView::adjustDuvoVuzodaOffsetImpl()
{
    if (!m_duvoVuzoda)
        return;
    const ui::Point clone = convertPointToScreenPoint(m_clonePoint);
    const ui::Point stamp = convertPointToScreenPoint(m_stampPoint);
    m_duvoVuzoda->setOffset({ clone.x - stamp.x, clone.y - stamp.y });
}

void VXCloneAndStampView::adjustEventsMonitor()
{
    auto app = ui::Application::shared();
    if (isKeyAndShown()) {
        if (m_monitor)
            return;
        std::weak_ptr<VXCloneAndStampView> weak = std::static_pointer_cast<VXCloneAndStampView>(shared_from_this());
        m_monitor = app->addLocalMonitorForEvents(
            ui::eventMaskFor(ui::EventType::MouseMoved) | ui::eventMaskFor(ui::EventType::FlagsChanged),
            [weak](const ui::EventPtr& event) {
                if (auto view = weak.lock()) {
                    // Monitors see an event before its window takes it, so the pointer's
                    // place and the modifier keys are read from the event itself: the global
                    // ones are still those of the event before (Alt let go after choosing the
                    // source would otherwise still count as held).
                    if (event->type() == ui::EventType::MouseMoved)
                        view->updateCursorAndNotify(screenLocationOf(*event));
                    else
                        view->setOptionPressed(choosesSource(event->modifierFlags()));
                }
                return event;
            });
    } else if (m_monitor) {
        app->removeMonitor(m_monitor);
        m_monitor = nullptr;
    }
}

void VXCloneAndStampView::updateCursorAndNotify() { updateCursorAndNotify(ui::Event::mouseLocation()); }

void VXCloneAndStampView::updateCursorAndNotify(ui::Point pointerOnScreen)
{
    auto window = this->window();
    if (window)
        m_currentPosition = convertPointFromView(window->convertPointFromScreen(pointerOnScreen), nullptr);
    if (m_mode == 2)
        adjustDuvoVuzodaVisibility();
    adjustCursor(pointerOnScreen);
    notifyDelegateOfMouseMovement();
}

// The stamp preview follows the pointer while the brush shows over the picture; once the
// pointer is elsewhere (beside the picture, over another view or window) the preview goes.
void VXCloneAndStampView::notifyDelegateOfMouseMovement()
{
    auto d = delegate();
    if (!d)
        return;
    const bool overPicture = m_cursorRectsDisabled && (m_mode == 1 || m_mode == 2) && !m_optionPressed;
    if (overPicture) {
        m_pointerOverPicture = true;
        d->viewMoveToPoint(*this, m_currentPosition);
    } else if (m_pointerOverPicture) {
        m_pointerOverPicture = false;
        d->viewPointerDidLeave(*this);
    }
}

bool VXCloneAndStampView::choosesSource(uint64_t modifierFlags)
{
    return (modifierFlags & (ui::ModifierFlags::Option | ui::ModifierFlags::Command)) != 0;
}

ui::Point VXCloneAndStampView::screenLocationOf(const ui::Event& event)
{
    if (auto window = event.window())
        return window->convertPointToScreen(event.locationInWindow());
    return ui::Event::mouseLocation();
}

// --- Input

void VXCloneAndStampView::leftMouseDown(const ui::Event& event)
{
    const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (!m_workingRegion.contains(p))
        return;
    auto d = delegate();
    const bool option = choosesSource(event.modifierFlags());
    if (d) {
        if (option || m_mode == 0)
            d->viewChooseClonePoint(*this, p);
        else if (m_mode == 2)
            d->viewBeginDrawAtPoint(*this, p);
        else if (m_mode == 1)
            d->viewChooseStampPoint(*this, p);
    }
    setCurrentPosition(p);
}

void VXCloneAndStampView::leftMouseDragged(const ui::Event& event)
{
    const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    setCurrentPosition(p);
    if (m_mode == 2)
        if (auto d = delegate())
            d->viewDrawToPoint(*this, p, event.pressure());
    adjustCursor();
}

void VXCloneAndStampView::leftMouseUp(const ui::Event& event)
{
    if (m_mode != 2)
        return;
    if (auto d = delegate())
        d->viewEndDrawAtPoint(*this, convertPointFromView(event.locationInWindow(), nullptr));
}

void VXCloneAndStampView::magnifyWithEvent(const ui::Event& event)
{
    if (auto d = delegate())
        d->cloneAndStampViewMagnifyWithEvent(event);
}

void VXCloneAndStampView::smartMagnifyWithEvent(const ui::Event& event)
{
    if (auto d = delegate())
        d->viewSmartZoom(*this, event);
}

void VXCloneAndStampView::updateTrackingAreas()
{
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInKeyWindow | ui::TrackingArea::InVisibleRect);
    addTrackingArea(m_trackingArea);
    VXMouseEventTrackingView::updateTrackingAreas();
}

void VXCloneAndStampView::mouseExited(const ui::Event&)
{
    m_pointerOverPicture = false;
    if (auto d = delegate())
        d->viewPointerDidLeave(*this);
}

// --- Window, key state and visibility

void VXCloneAndStampView::viewWillMoveToWindow(const std::shared_ptr<ui::Window>&)
{
    if (auto old = m_observedWindow.lock()) {
        auto& center = base::NotificationCenter::defaultCenter();
        center.removeObserver(this, ui::WindowDidBecomeKeyNotification, old);
        center.removeObserver(this, ui::WindowDidResignKeyNotification, old);
        center.removeObserver(this, ui::WindowDidMoveNotification, old);
        setCursorRectsDisabled(false);
    }
    m_observedWindow.reset();
}

void VXCloneAndStampView::viewDidMoveToWindow()
{
    auto window = this->window();
    if (!window)
        return;
    m_observedWindow = window;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::WindowDidBecomeKeyNotification, window, [this](const base::Notification&) { windowDidBecomeKey(); });
    center.addObserver(this, ui::WindowDidResignKeyNotification, window, [this](const base::Notification&) { windowDidResignKey(); });
    center.addObserver(this, ui::WindowDidMoveNotification, window, [this](const base::Notification&) { windowMove(); });
    adjustEventsMonitor();
}

void VXCloneAndStampView::windowMove()
{
    if (!m_duvoVuzoda)
        return;
    m_duvoVuzoda->setFrozenPosition(convertPointToScreenPoint(m_clonePoint));
    adjustDuvoVuzodaOffset();
    adjustDuvoVuzodaVisibility();
}

void VXCloneAndStampView::windowDidBecomeKey()
{
    adjustDuvoVuzodaVisibility();
    adjustCursor();
    adjustEventsMonitor();
}

void VXCloneAndStampView::windowDidResignKey()
{
    setOptionPressed(false);
    windowDidBecomeKey();
    // Pointer moves are no longer followed.
    m_pointerOverPicture = false;
    if (auto d = delegate())
        d->viewPointerDidLeave(*this);
}

void VXCloneAndStampView::viewDidUnhide()
{
    adjustDuvoVuzodaVisibility();
    adjustEventsMonitor();
}

void VXCloneAndStampView::viewDidHide()
{
    adjustEventsMonitor();
    adjustCursor();
    adjustDuvoVuzodaVisibility();
}
