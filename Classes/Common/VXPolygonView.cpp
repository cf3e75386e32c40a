#include "Common/VXPolygonView.h"

#include "Common/VXBrushCursor.h"
#include "Common/VXPathAdditions.h"
#include "GraphicsContext.h"
#include "Window.h"

namespace {

// Half the side of the square around the first point in which the pointer snaps to it.
constexpr double kFirstPointSnapRadius = 7;

// A copy of path with the end of its last element moved to point; stroke settings stay.
gfx::Path pathWithLastPoint(const gfx::Path& path, ui::Point point)
{
    gfx::Path result = emptiedPath(path);
    const auto& elements = path.elements();
    for (size_t i = 0; i < elements.size(); ++i) {
        const bool last = i + 1 == elements.size();
        const auto& e = elements[i];
        switch (e.verb) {
        case gfx::Path::Verb::Move:
            result.moveTo(last ? point : e.points[0]);
            break;
        case gfx::Path::Verb::Line:
            result.lineTo(last ? point : e.points[0]);
            break;
        case gfx::Path::Verb::Curve:
            result.curveTo(last ? point : e.points[2], e.points[0], e.points[1]);
            break;
        case gfx::Path::Verb::Close:
            result.close();
            break;
        }
    }
    return result;
}

// The stroke of path with the given width and dashes.
gfx::Path dashed(const gfx::Path& path, double width, std::vector<double> pattern, double phase)
{
    gfx::Path result = path;
    result.setLineWidth(width);
    result.setDashPattern(std::move(pattern), phase);
    return result;
}

} // namespace

VXPolygonView::VXPolygonView(const std::shared_ptr<VXPolygonViewDelegate>& delegate)
    : m_delegate(delegate)
{
}

VXPolygonView::~VXPolygonView()
{
    // Monitors left behind would swallow every click, key and scroll of the application.
    if (auto application = m_monitorApplication.lock()) {
        for (const auto& token : m_eventMonitors)
            application->removeMonitor(token);
    }
}

const gfx::Color& VXPolygonView::whiteColor()
{
    static const gfx::Color color(1, 1, 1, 1, gfx::Color::Space::Calibrated);
    return color;
}

const gfx::Color& VXPolygonView::blackColor()
{
    static const gfx::Color color(0, 0, 0, 1, gfx::Color::Space::Calibrated);
    return color;
}

ui::Point VXPolygonView::firstPoint() const
{
    if (!m_path || m_path->isEmpty())
        return {};
    return m_path->elements().front().points[0];
}

ui::Rect VXPolygonView::firstPointArea() const
{
    // Without a polygon there is no first point to snap to.
    if (!m_path || m_path->isEmpty())
        return ui::Rect::null();
    const ui::Point p = firstPoint();
    return ui::Rect(p.x - kFirstPointSnapRadius, p.y - kFirstPointSnapRadius, 2 * kFirstPointSnapRadius,
                    2 * kFirstPointSnapRadius);
}

ui::Point VXPolygonView::locationInView(const ui::Event& event) const
{
    ui::Point inWindow = event.locationInWindow();
    auto ownWindow = window();
    auto eventWindow = event.window();
    if (ownWindow && eventWindow && eventWindow != ownWindow)
        inWindow = ownWindow->convertPointFromScreen(eventWindow->convertPointToScreen(inWindow));
    // An event of another application has no window: its location is on the screen.
    else if (ownWindow && !eventWindow && event.isMouseEvent())
        inWindow = ownWindow->convertPointFromScreen(inWindow);
    return convertPointFromView(inWindow, nullptr);
}

void VXPolygonView::mouseDown(const ui::Event& event)
{
    auto keepAlive = weak_from_this().lock();
    const ui::Point p = locationInView(event);
    if (!m_path) {
        addMonitors();
        gfx::Path path;
        path.setLineWidth(3);
        path.moveTo(p);
        m_path = std::move(path);
    } else if (event.clickCount() == 2 || firstPointArea().contains(p)) {
        closePolygon();
        return;
    }
    m_path->lineTo(p);
    setNeedsDisplay(true);
}

bool VXPolygonView::isOnOverlay(const ui::Event& event)
{
    auto ownWindow = window();
    if (!ownWindow)
        return false;
    // A click in another window of the application adds the point where it lies.
    if (event.window() && event.window() != ownWindow)
        return true;
    if (!bounds().contains(locationInView(event)))
        return false;
    // Within the overlay's frame, a view above it (a panel laid over the canvas) takes the click.
    auto content = ownWindow->contentView();
    auto hit = content ? content->hitTest(content->convertPointFromView(event.locationInWindow(), nullptr)) : nullptr;
    return !hit || hit.get() == this || hit->isDescendantOf(this) || isDescendantOf(hit.get());
}

void VXPolygonView::finishAtOutsideClick()
{
    auto keepAlive = weak_from_this().lock();
    if (!m_path) {
        clearMonitors();
        return;
    }
    // The clicked points without the rubber band, which followed the pointer off the canvas.
    const auto& elements = m_path->elements();
    if (elements.size() < 4) {
        clearMonitors();
        clear();
        return;
    }
    gfx::Path closed;
    closed.setLineWidth(m_path->lineWidth());
    closed.moveTo(elements.front().points[0]);
    for (size_t i = 1; i + 1 < elements.size(); ++i)
        closed.lineTo(elements[i].points[0]);
    closed.close();
    clearMonitors();
    if (auto delegate = this->delegate())
        delegate->polygonViewPoligonPath(*this, closed);
    clear();
}

void VXPolygonView::closePolygon()
{
    auto keepAlive = weak_from_this().lock();
    m_path->close();
    const gfx::Path closed = *m_path;
    clearMonitors();
    if (auto delegate = this->delegate())
        delegate->polygonViewPoligonPath(*this, closed);
    clear();
}

void VXPolygonView::mouseMoved(const ui::Event& event)
{
    if (!m_path)
        return;
    const ui::Point p = validateRangeFirstPoint(locationInView(event));
    if (m_path->elements().size() > 1) {
        m_path = pathWithLastPoint(*m_path, p);
        setNeedsDisplay(true);
    }
}

void VXPolygonView::clear()
{
    m_path.reset();
    setNeedsDisplay(true);
}

void VXPolygonView::close()
{
    // A polygon left open would keep its monitors, which swallow the application's clicks,
    // keys and scrolls; the tool ending cancels it.
    clearMonitors();
    clear();
    removeFromSuperview();
}

void VXPolygonView::viewDidMoveToWindow()
{
    ui::View::viewDidMoveToWindow();
    // Taken out of its window (by its owner, without close()), the overlay can no longer
    // show the polygon: its monitors would add points to an invisible outline and swallow
    // the next key, so the open polygon is cancelled.
    if (!window() && (m_path || !m_eventMonitors.empty())) {
        clearMonitors();
        clear();
    }
}

void VXPolygonView::addMonitors()
{
    clearMonitors();
    auto application = ui::Application::shared();
    m_monitorApplication = application;
    std::weak_ptr<base::Object> weakSelf = weak_from_this();
    auto view = [weakSelf]() { return std::static_pointer_cast<VXPolygonView>(weakSelf.lock()); };

    // In other applications: the rubber band follows the pointer there; a right click, a
    // key or a scroll cancels the polygon; a left click drops it but leaves the monitors.
    m_eventMonitors.push_back(application->addGlobalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [view](const ui::EventPtr& event) {
            if (auto self = view())
                self->mouseMoved(*event);
        }));
    m_eventMonitors.push_back(application->addGlobalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::RightMouseDown) | ui::eventMaskFor(ui::EventType::KeyDown)
            | ui::eventMaskFor(ui::EventType::ScrollWheel),
        [view](const ui::EventPtr&) {
            if (auto self = view()) {
                self->clearMonitors();
                self->clear();
            }
        }));
    m_eventMonitors.push_back(application->addGlobalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::LeftMouseDown), [view](const ui::EventPtr&) {
            if (auto self = view())
                self->clear();
        }));

    // A click on the canvas (or in another window) adds a point or closes the polygon. A click
    // on another control of the canvas's window (the tool's Erase or Apply, above all) ends the
    // polygon as clicked so far and then reaches that control, which acts on it.
    m_eventMonitors.push_back(application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::LeftMouseDown) | ui::eventMaskFor(ui::EventType::RightMouseDown),
        [view](const ui::EventPtr& event) -> ui::EventPtr {
            auto self = view();
            if (!self)
                return event;
            if (!self->isOnOverlay(*event)) {
                self->finishAtOutsideClick();
                return event;
            }
            self->mouseDown(*event);
            return nullptr;
        }));
    // The click's release goes up the responder chain instead of to the view under it.
    m_eventMonitors.push_back(application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::LeftMouseUp), [view](const ui::EventPtr& event) -> ui::EventPtr {
            auto self = view();
            if (!self)
                return event;
            self->mouseUp(*event);
            return nullptr;
        }));
    // A scroll or a key press cancels the polygon and goes no further. With no polygon left
    // to cancel (a left click in another application dropped it) it goes on to the
    // application: nothing shows that it would be taken.
    m_eventMonitors.push_back(application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::ScrollWheel) | ui::eventMaskFor(ui::EventType::KeyDown),
        [view](const ui::EventPtr& event) -> ui::EventPtr {
            auto self = view();
            if (!self)
                return event;
            const bool cancelled = self->m_path.has_value();
            self->clearMonitors();
            self->clear();
            return cancelled ? nullptr : event;
        }));
}

void VXPolygonView::clearMonitors()
{
    if (auto application = m_monitorApplication.lock()) {
        for (const auto& token : m_eventMonitors)
            application->removeMonitor(token);
    }
    m_eventMonitors.clear();
    m_highlightedFirstPoint = false;
}

void VXPolygonView::resetCursorRects()
{
    if (!m_cursor)
        m_cursor = VXBrushCursor::polygonalCursor();
    addCursorRect(bounds(), m_cursor);
}

void VXPolygonView::updateTrackingAreas()
{
    // An unchanged area is kept: a new one would count the pointer as outside until it
    // enters again, and the rubber band would miss the next move.
    if (m_trackingArea && m_trackingArea->rect() == bounds()) {
        ui::View::updateTrackingAreas();
        return;
    }
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::MouseMoved | ui::TrackingArea::ActiveAlways);
    addTrackingArea(m_trackingArea);
    ui::View::updateTrackingAreas();
}

ui::Point VXPolygonView::validateRangeFirstPoint(ui::Point point)
{
    m_highlightedFirstPoint = firstPointArea().contains(point);
    return m_highlightedFirstPoint ? firstPoint() : point;
}

void VXPolygonView::highlightFirstPointInContext(gfx::GraphicsContext& context)
{
    const ui::Rect area = firstPointArea();
    if (area.isNull())
        return;
    gfx::Path circle = gfx::Path::oval(area);
    circle.setLineWidth(1);
    context.setStrokeColor(whiteColor());
    context.strokePath(circle);
}

void VXPolygonView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    ui::View::draw(dirtyRect, context);
    context.saveGState();
    if (m_path) {
        context.setStrokeColor(blackColor());
        context.strokePath(dashed(*m_path, 2, { 8, 4 }, 0));
        context.setStrokeColor(whiteColor());
        context.strokePath(dashed(*m_path, 1.5, { 6, 6 }, -1));
    }
    if (m_highlightedFirstPoint)
        highlightFirstPointInContext(context);
    context.restoreGState();
}
