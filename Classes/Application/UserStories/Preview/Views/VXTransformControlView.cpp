#include "Application/UserStories/Preview/Views/VXTransformControlView.h"

#include "Common/VXBrushCursor.h"
#include "GraphicsContext.h"
#include "Log.h"
#include "Path.h"
#include "Window.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

bool finite(ui::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

const gfx::Color& activeColor()
{
    static const gfx::Color orange = gfx::Color::from255(255, 137, 24);
    return orange;
}

} // namespace

VXTransformControlView::VXTransformControlView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
    , m_angle(std::numbers::pi / 4)
{
}

VXTransformControlView::~VXTransformControlView() = default;

// --- Properties: a change redisplays, the same value does not.

void VXTransformControlView::setLineColor(const gfx::Color& color)
{
    if (color == m_lineColor)
        return;
    m_lineColor = color;
    setNeedsDisplay(true);
}

void VXTransformControlView::setControlPointColor(const gfx::Color& color)
{
    if (color == m_controlPointColor)
        return;
    m_controlPointColor = color;
    setNeedsDisplay(true);
}

void VXTransformControlView::setLineWidth(double width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    setNeedsDisplay(true);
}

void VXTransformControlView::setControlPointRadius(double radius)
{
    if (radius == m_controlPointRadius)
        return;
    m_controlPointRadius = radius;
    setNeedsDisplay(true);
}

void VXTransformControlView::setCenter(ui::Point center)
{
    if (!finite(center) || center == m_center)
        return;
    m_center = center;
    setNeedsDisplay(true);
}

void VXTransformControlView::setSize(ui::Size size)
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size == m_size)
        return;
    m_size = size;
    setNeedsDisplay(true);
}

void VXTransformControlView::setAngle(double angle)
{
    // A turn that is not a number would be drawn nowhere and stored into the layer.
    if (!std::isfinite(angle)) {
        VXLogError("refused an angle that is not a finite number");
        return;
    }
    if (angle == m_angle)
        return;
    m_angle = angle;
    setNeedsDisplay(true);
}

void VXTransformControlView::setHighlightedControlPoint(int32_t type)
{
    if (type == m_highlightedControlPoint)
        return;
    m_highlightedControlPoint = type;
    setNeedsDisplay(true);
}

const std::vector<int32_t>& VXTransformControlView::controlPoints()
{
    if (m_controlPoints.empty())
        m_controlPoints = { 1, 2, 3, 4, 5, 6, 7, 8 };
    return m_controlPoints;
}

void VXTransformControlView::setCursorRectsDisabled(bool disabled)
{
    if (disabled == m_cursorRectsDisabled)
        return;
    m_cursorRectsDisabled = disabled;
    if (auto w = window()) {
        if (disabled)
            w->disableCursorRects();
        else
            w->enableCursorRects();
    }
}

// --- Geometry

ui::Point VXTransformControlView::absoluteCenter() const
{
    ui::Rect b = bounds();
    return { b.minX() + m_center.x * b.width(), b.minY() + m_center.y * b.height() };
}

ui::Size VXTransformControlView::absoluteSize() const
{
    ui::Rect b = bounds();
    return { m_size.width * b.width(), m_size.height * b.height() };
}

gfx::AffineTransform VXTransformControlView::getAffineTransformAtCenter(ui::Point relativeCenter, double angle) const
{
    ui::Rect b = bounds();
    return gfx::AffineTransform::translation(b.minX() + relativeCenter.x * b.width(), b.minY() + relativeCenter.y * b.height())
        .rotatedBy(angle);
}

gfx::AffineTransform VXTransformControlView::getAfffineTransform() const
{
    return getAffineTransformAtCenter(m_center, m_angle);
}

gfx::AffineTransform VXTransformControlView::getInvertedAffineTransform() const
{
    return getAfffineTransform().inverted();
}

ui::Point VXTransformControlView::controlPointForType(int32_t type)
{
    static const std::array<ui::Point, 8> units = { {
        { -0.5, 0.5 }, { 0, 0.5 }, { 0.5, 0.5 }, { 0.5, 0 }, { 0.5, -0.5 }, { 0, -0.5 }, { -0.5, -0.5 }, { -0.5, 0 } } };
    if (type < 1 || type > 8) {
        VXLogError("Unsupported control point type.");
        return {};
    }
    return units[static_cast<size_t>(type - 1)];
}

int32_t VXTransformControlView::oppositeType(int32_t type)
{
    return type < 1 || type > 8 ? 0 : (type + 3) % 8 + 1;
}

ui::Point VXTransformControlView::controlPointCenterForType(int32_t type) const
{
    ui::Point u = controlPointForType(type);
    ui::Size s = absoluteSize();
    return { u.x * s.width, u.y * s.height };
}

ui::Rect VXTransformControlView::controlPointRectAtCenter(ui::Point point) const
{
    const double r = m_controlPointRadius;
    return ui::Rect(point.x - r, point.y - r, 2 * r, 2 * r);
}

ui::Rect VXTransformControlView::controlPointRectForType(int32_t type) const
{
    return controlPointRectAtCenter(controlPointCenterForType(type));
}

ui::Rect VXTransformControlView::rectAtBottomLeftPoint(ui::Point a, ui::Point b)
{
    return ui::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

ui::Point VXTransformControlView::absoluteTopLeft() const { return getAfffineTransform().apply(controlPointCenterForType(1)); }
ui::Point VXTransformControlView::absoluteBottomLeft() const { return getAfffineTransform().apply(controlPointCenterForType(7)); }
ui::Point VXTransformControlView::absoluteBottomRight() const { return getAfffineTransform().apply(controlPointCenterForType(5)); }

bool VXTransformControlView::adjustParametersForPoints(const std::map<int32_t, ui::Point>& points)
{
    std::vector<gfx::Point> from, to;
    for (const auto& [type, point] : points) {
        if (type < 1 || type > 8)
            continue;
        from.push_back(controlPointForType(type));
        to.push_back(point);
    }
    const gfx::AffineTransform t = gfx::AffineTransform::affineTransformForTransformPoints(from, to);
    gfx::Size scale;
    double rotation = 0;
    ui::Rect b = bounds();
    const bool ok = t.obtainScale(scale, rotation) && b.width() > 0 && b.height() > 0;
    const ui::Point center { (t.tx - b.minX()) / b.width(), (t.ty - b.minY()) / b.height() };
    const ui::Size size { scale.width / b.width(), scale.height / b.height() };
    // Nothing that is not a finite number reaches the drawing or the layer.
    if (!ok || !finite(center) || !std::isfinite(size.width) || !std::isfinite(size.height) || !std::isfinite(rotation)) {
        VXLogError("Could not adjust parameters.");
        return false;
    }
    setCenter(center);
    setSize(size);
    setAngle(rotation);
    return true;
}

// --- Drawing

void VXTransformControlView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    if (isHidden())
        return;
    VXMouseEventTrackingView::draw(dirtyRect, context);
    context.saveGState();
    context.concatCTM(getAfffineTransform());
    const ui::Size s = absoluteSize();
    const ui::Rect r(-s.width / 2, -s.height / 2, s.width, s.height);
    auto stroke = [&](const gfx::Path& shape, double width, const gfx::Color& color) {
        gfx::Path p = shape;
        p.setLineWidth(width);
        context.setStrokeColor(color);
        context.strokePath(p);
    };
    stroke(gfx::Path::rect(r), m_lineWidth, m_lineColor);
    const gfx::Color shade(0, 0, 0, 0.7);
    stroke(gfx::Path::rect(r.insetBy(-1, -1)), 1, shade);
    stroke(gfx::Path::rect(r.insetBy(1, 1)), 1, shade);
    for (int32_t type : controlPoints()) {
        context.setFillColor(type == m_highlightedControlPoint ? activeColor() : gfx::Color::whiteColor());
        context.fillPath(gfx::Path::oval(controlPointRectForType(type)));
    }
    for (int32_t type : controlPoints())
        stroke(gfx::Path::oval(controlPointRectForType(type)), 1, shade);
    context.restoreGState();
}

// --- Mouse

ui::Point VXTransformControlView::locationInView(const ui::Event& event) const
{
    ui::Point inWindow = event.locationInWindow();
    auto own = window();
    auto from = event.window();
    if (own && from && own != from)
        inWindow = own->convertPointFromScreen(from->convertPointToScreen(inWindow));
    return convertPointFromView(inWindow, nullptr);
}

void VXTransformControlView::leftMouseDown(const ui::Event& event)
{
    const ui::Point p = locationInView(event);
    m_startDragLocation = p;
    const gfx::AffineTransform t = getAfffineTransform();
    m_dragPointType = 0;
    m_dragging = false;
    m_rotating = false;
    for (int32_t type : controlPoints()) {
        const ui::Point c = t.apply(controlPointCenterForType(type));
        if (controlPointRectAtCenter(c).contains(p)) {
            m_dragPointType = type;
            m_dragging = true;
            m_dragPointStartLocation = c;
            m_oppositePointStartLocation = t.apply(controlPointCenterForType(oppositeType(type)));
            break;
        }
    }
    if (!m_dragging && bounds().contains(p)) {
        m_dragging = true;
        m_dragPointStartLocation = t.apply(ui::Point {});
        const ui::Rect own = rectAtBottomLeftPoint(controlPointCenterForType(7), controlPointCenterForType(3));
        m_rotating = !own.contains(getInvertedAffineTransform().apply(p));
    }
    if (m_dragging)
        adjustCursor();
}

void VXTransformControlView::leftMouseDragged(const ui::Event& event)
{
    if (!m_dragging)
        return;
    const ui::Point p = locationInView(event);
    const ui::Point s = m_startDragLocation;
    const ui::Rect b = bounds();
    const double W = b.width(), H = b.height();
    if (m_dragPointType != 0 && W > 0 && H > 0) {
        const int32_t type = m_dragPointType;
        ui::Point v { m_aspectRatio == 0 ? 1 : m_aspectRatio, 1 };
        if (type == 4 || type == 8)
            v.y = 0;
        else if (type == 2 || type == 6)
            v.x = 0;
        if (type == 1 || type == 5)
            v.x = -v.x;
        v = gfx::AffineTransform::rotation(m_angle).apply(v);
        const double length = std::hypot(v.x, v.y);
        if (length > 0)
            v = { v.x / length, v.y / length };
        if (!m_locked && type % 2 == 1)
            v = {};
        const ui::Point d { p.x - s.x, p.y - s.y };
        ui::Point q;
        if (v.x == 0 && v.y == 0) {
            q = { m_dragPointStartLocation.x + d.x, m_dragPointStartLocation.y + d.y };
        } else {
            const double along = d.x * v.x + d.y * v.y;
            q = { m_dragPointStartLocation.x + v.x * along, m_dragPointStartLocation.y + v.y * along };
        }
        const ui::Point m { (m_oppositePointStartLocation.x + q.x) / 2, (m_oppositePointStartLocation.y + q.y) / 2 };
        const ui::Point center { (m.x - b.minX()) / W, (m.y - b.minY()) / H };
        const ui::Point own = getAffineTransformAtCenter(center, m_angle).inverted().apply(q);
        const double X = own.x, Y = own.y;
        double sw = m_size.width, sh = m_size.height;
        switch (type) {
        case 1: sw = -2 * X / W; sh = 2 * Y / H; break;
        case 3: sw = 2 * X / W; sh = 2 * Y / H; break;
        case 5: sw = 2 * X / W; sh = -2 * Y / H; break;
        case 7: sw = -2 * X / W; sh = -2 * Y / H; break;
        case 2:
        case 6:
            sh = (type == 2 ? 2 : -2) * Y / H;
            if (m_locked)
                sw = H * sh * m_aspectRatio / W;
            break;
        case 4:
        case 8:
            sw = (type == 4 ? 2 : -2) * X / W;
            if (m_locked && m_aspectRatio != 0)
                sh = W * sw / m_aspectRatio / H;
            break;
        default: break;
        }
        setCenter(center);
        setSize({ sw, sh });
    } else if (m_rotating) {
        const ui::Point c = m_dragPointStartLocation;
        const ui::Point a { s.x - c.x, s.y - c.y }, bv { p.x - c.x, p.y - c.y };
        const double norms = std::hypot(a.x, a.y) * std::hypot(bv.x, bv.y);
        // On the centre itself the step has no direction; rounding may leave the sine a
        // hair beyond ±1. Neither may turn the rectangle by something not a number.
        if (norms > 0) {
            const double sine = std::clamp((a.x * bv.y - a.y * bv.x) / norms, -1.0, 1.0);
            setAngle(m_angle + std::asin(sine));
            m_startDragLocation = p;
        }
    } else if (W > 0 && H > 0) {
        const ui::Point c { m_dragPointStartLocation.x + p.x - s.x, m_dragPointStartLocation.y + p.y - s.y };
        setCenter({ (c.x - b.minX()) / W, (c.y - b.minY()) / H });
    }
    adjustCursor();
    if (eventCallback)
        eventCallback(event);
}

void VXTransformControlView::leftMouseUp(const ui::Event&)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    adjustCursor();
}

void VXTransformControlView::mouseMoved(const ui::Event&) { adjustCursor(); }
void VXTransformControlView::mouseEntered(const ui::Event&) { adjustCursor(); }
void VXTransformControlView::mouseExited(const ui::Event&) { adjustCursor(); }
void VXTransformControlView::viewDidHide() { adjustCursor(); }

void VXTransformControlView::viewDidUnhide()
{
    adjustCursor();
    setNeedsDisplay(true);
}

void VXTransformControlView::smartMagnifyWithEvent(const ui::Event& event)
{
    if (eventCallback)
        eventCallback(event);
}

void VXTransformControlView::magnifyWithEvent(const ui::Event& event)
{
    if (eventCallback)
        eventCallback(event);
}

void VXTransformControlView::scrollWheel(const ui::Event& event)
{
    if (eventCallback)
        eventCallback(event);
}

void VXTransformControlView::updateTrackingAreas()
{
    for (auto area : std::vector<std::shared_ptr<ui::TrackingArea>>(trackingAreas()))
        removeTrackingArea(area);
    auto self = std::dynamic_pointer_cast<ui::Responder>(shared_from_this());
    m_trackingArea = std::make_shared<ui::TrackingArea>(
        bounds(), ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::MouseMoved | ui::TrackingArea::ActiveInActiveApp,
        self);
    addTrackingArea(m_trackingArea);
    VXMouseEventTrackingView::updateTrackingAreas();
}

// --- Cursor

ui::CursorPtr VXTransformControlView::cursorForPoint(ui::Point p)
{
    const ui::Point C = absoluteCenter();
    auto rotation = [&] { return VXBrushCursor::rotationCursor(std::atan2(p.y - C.y, p.x - C.x) - std::numbers::pi / 4); };
    auto resizing = [&](int32_t type) {
        const ui::Point o = controlPointCenterForType(type);
        return VXBrushCursor::resizingCursor(std::atan2(o.y, o.x) + m_angle);
    };
    if (m_dragging) {
        if (m_rotating)
            return rotation();
        if (m_dragPointType != 0)
            return resizing(m_dragPointType);
        return ui::Cursor::closedHandCursor();
    }
    const gfx::AffineTransform t = getAfffineTransform();
    for (int32_t type : controlPoints()) {
        if (controlPointRectAtCenter(t.apply(controlPointCenterForType(type))).contains(p)) {
            setHighlightedControlPoint(type);
            if (auto cursor = resizing(type))
                return cursor;
            break;
        }
        if (m_highlightedControlPoint == type)
            setHighlightedControlPoint(0);
    }
    const ui::Rect own = rectAtBottomLeftPoint(controlPointCenterForType(7), controlPointCenterForType(3));
    if (own.contains(getInvertedAffineTransform().apply(p)))
        return ui::Cursor::openHandCursor();
    return rotation();
}

void VXTransformControlView::adjustCursor()
{
    auto w = window();
    if (!w) {
        setCursorRectsDisabled(false);
        return;
    }
    const ui::Point inWindow = w->convertPointFromScreen(ui::Event::mouseLocation());
    const ui::Point p = convertPointFromView(inWindow, nullptr);
    auto content = w->contentView();
    ui::ViewPtr top;
    if (content) {
        auto above = content->superview();
        top = content->hitTest(above ? above->convertPointFromView(inWindow, nullptr) : inWindow);
    }
    if (isHiddenOrHasHiddenAncestor() || !bounds().contains(p) || top.get() != this) {
        setCursorRectsDisabled(false);
        return;
    }
    ui::CursorPtr cursor = cursorForPoint(p);
    if (!cursor)
        cursor = ui::Cursor::current();
    setCursorRectsDisabled(true);
    m_lastCursor = cursor;
    if (cursor)
        cursor->set();
}
