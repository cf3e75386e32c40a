#include "Application/UserStories/Gradient/VXGradientControlView.h"

#include "Common/VXBrushCursor.h"
#include "Common/VXCursorManager.h"

#include "Color.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

bool isPressOrDrag(ui::EventType type)
{
    return type == ui::EventType::LeftMouseDown || type == ui::EventType::LeftMouseDragged;
}

} // namespace

VXGradientControlView::VXGradientControlView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
{
}

VXGradientControlView::~VXGradientControlView()
{
    if (auto application = m_monitorApplication.lock(); application && m_monitorInstalled)
        application->removeMonitor(m_monitor);
}

void VXGradientControlView::commonInit()
{
    if (m_monitorInstalled)
        return;
    reset();
    m_userInteractionEnabled = true;
    std::weak_ptr<VXGradientControlView> weak = self<VXGradientControlView>();
    auto application = ui::Application::shared();
    m_monitorApplication = application;
    m_monitor = application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weak](const ui::EventPtr& event) -> ui::EventPtr {
            if (auto control = weak.lock(); control && event)
                control->updateStateForEvent(*event);
            return event;
        });
    m_monitorInstalled = true;
}

void VXGradientControlView::reset()
{
    resetExceptMode();
    m_gradientMode = false;
}

void VXGradientControlView::resetExceptMode()
{
    m_state = StateEmpty;
    setTilt(0);
    setRelativeOrigin({ 1.2, 1.2 });
    setRelativeHeight(0);
}

void VXGradientControlView::invert()
{
    setTilt(m_tilt + kPi);
}

void VXGradientControlView::setRelativeOrigin(ui::Point origin)
{
    m_relativeOrigin = origin;
    setNeedsDisplay(true);
}

void VXGradientControlView::setTilt(double tilt, bool)
{
    m_tilt = std::isfinite(tilt) ? std::fmod(tilt, kTwoPi) : 0.0;
    m_sin = std::sin(m_tilt);
    m_cos = std::cos(m_tilt);
    m_backSin = std::sin(kTwoPi - m_tilt);
    m_backCos = std::cos(kTwoPi - m_tilt);
    setNeedsDisplay(true);
}

void VXGradientControlView::setRelativeHeight(double height)
{
    m_relativeHeight = height;
    setNeedsDisplay(true);
}

void VXGradientControlView::setCursorRectsDisabled(bool disabled)
{
    if (disabled == m_cursorRectsDisabled)
        return;
    m_cursorRectsDisabled = disabled;
    if (auto window = this->window())
        disabled ? window->disableCursorRects() : window->enableCursorRects();
}

ui::Point VXGradientControlView::center() const
{
    const ui::Size size = bounds().size;
    return { m_relativeOrigin.x * size.width, m_relativeOrigin.y * size.height };
}

ui::Point VXGradientControlView::tiltedPoint(ui::Point point, bool backwards) const
{
    const ui::Point c = center();
    const double dx = point.x - c.x, dy = point.y - c.y;
    const double cs = backwards ? m_backCos : m_cos, sn = backwards ? m_backSin : m_sin;
    return { c.x + cs * dx + sn * dy, c.y - sn * dx + cs * dy };
}

void VXGradientControlView::sendCallbackForLowRes(bool lowRes)
{
    if (m_callback)
        m_callback(m_tilt, m_relativeHeight, m_relativeOrigin, m_gradientMode, lowRes);
}

// --- Pointer locations

ui::Point VXGradientControlView::locationInView(const ui::Event& event) const
{
    ui::Point inWindow = event.locationInWindow();
    auto own = window();
    auto from = event.window();
    if (own && from && from != own)
        inWindow = own->convertPointFromScreen(from->convertPointToScreen(inWindow));
    return convertPointFromView(inWindow, nullptr);
}

ui::Point VXGradientControlView::currentMouseLocation() const
{
    auto own = window();
    return own ? convertPointFromView(own->mouseLocationOutsideOfEventStream(), nullptr) : ui::Point {};
}

bool VXGradientControlView::isWindowKey() const
{
    auto own = window();
    return own && own->isKeyWindow();
}

// --- Hover

void VXGradientControlView::updateStateForEvent(const ui::Event& event)
{
    if (!window() || !m_userInteractionEnabled || m_state == StateEmpty)
        return;
    m_state = stateForPoint(event.window() ? locationInView(event) : currentMouseLocation());
    applyCursorForEvent(event);
}

unsigned VXGradientControlView::stateForPoint(ui::Point p) const
{
    const ui::Point c = center();
    const ui::Point t = tiltedPoint(p, true);
    const double dy = t.y - c.y;
    if (std::abs(dy) < kHitDistance) {
        if (std::abs(t.x - c.x) < kHitDistance)
            return StateMove;
        // With the lines closer together than that, the centre line stretches.
        return m_relativeHeight > kRotateMinimumHeight ? StateRotate : StateStretchUp;
    }
    const double h = m_relativeHeight * bounds().height();
    if (std::abs(dy - h) < kHitDistance)
        return StateStretchUp;
    if (std::abs(dy + h) < kHitDistance)
        return StateStretchDown;
    return StateAway;
}

void VXGradientControlView::applyCursorForEvent(const ui::Event& event)
{
    auto cursor = cursorForStateAndEvent(event);
    if (!cursor)
        return;
    m_lastCursor = cursor;
    VXCursorManager::vxSetForView(cursor, *this, &event);
}

ui::CursorPtr VXGradientControlView::cursorForStateAndEvent(const ui::Event& event)
{
    if (!isWindowKey())
        return nullptr;
    setCursorRectsDisabled(event.type() == ui::EventType::LeftMouseUp);
    const ui::Point p = event.window() ? locationInView(event) : currentMouseLocation();
    if (!bounds().contains(p))
        return ui::Cursor::arrowCursor();
    switch (m_state) {
    case StateEmpty: return beginDrawingCursor(event);
    case StateMove:
    case StateStretchUp:
    case StateStretchDown: return handCursor(event);
    case StateRotate: return tiltCursor(event);
    default: return ui::Cursor::arrowCursor();
    }
}

ui::CursorPtr VXGradientControlView::beginDrawingCursor(const ui::Event& event) const
{
    return isPressOrDrag(event.type()) ? ui::Cursor::closedHandCursor() : ui::Cursor::arrowCursor();
}

ui::CursorPtr VXGradientControlView::handCursor(const ui::Event& event) const
{
    if (isPressOrDrag(event.type()))
        return ui::Cursor::closedHandCursor();
    if (event.type() == ui::EventType::LeftMouseUp || event.type() == ui::EventType::MouseMoved)
        return ui::Cursor::openHandCursor();
    return ui::Cursor::arrowCursor();
}

ui::CursorPtr VXGradientControlView::tiltCursor(const ui::Event& event) const
{
    // The control's frame is never turned on this platform: the frame rotation term is 0.
    const ui::Point p = event.window() ? locationInView(event) : currentMouseLocation();
    const ui::Point c = center();
    return VXBrushCursor::rotationCursor(kTwoPi - std::atan2(p.x - c.x, p.y - c.y) + kPi / 4);
}

// --- Mouse

void VXGradientControlView::leftMouseDown(const ui::Event& event)
{
    if (!m_userInteractionEnabled)
        return;
    const ui::Point l = locationInView(event);
    m_pressPoint = l;
    if (m_state == StateMove || m_state == StateStretchUp || m_state == StateStretchDown)
        m_lastDragLocation = l;
    if (m_state == StateRotate) {
        const ui::Point c = center();
        m_lastAngle = std::atan2(l.x - c.x, l.y - c.y);
    }
    applyCursorForEvent(event);
}

void VXGradientControlView::leftMouseDragged(const ui::Event& event)
{
    if (!m_userInteractionEnabled || m_state == StateAway)
        return;
    const ui::Point l = locationInView(event);
    switch (m_state) {
    case StateEmpty: beginDrawingCalculationForLocation(l); break;
    case StateMove: dragCalculationForLocation(l); break;
    case StateRotate: rotateCalculationForLocation(l); break;
    case StateStretchUp:
    case StateStretchDown: stretchCalculationForLocation(l); break;
    default: return;
    }
    sendCallbackForLowRes(true);
    applyCursorForEvent(event);
}

void VXGradientControlView::leftMouseUp(const ui::Event& event)
{
    if (!m_userInteractionEnabled)
        return;
    // A gradient has just been drawn: the pointer ends on the −height line.
    if (m_state == StateEmpty && m_relativeOrigin.x <= 1)
        m_state = StateStretchDown;
    if (m_state != StateEmpty)
        sendCallbackForLowRes(false);
    applyCursorForEvent(event);
}

// --- Drag arithmetic

void VXGradientControlView::beginDrawingCalculationForLocation(ui::Point l)
{
    const ui::Size size = bounds().size;
    if (!(size.width > 0) || !(size.height > 0))
        return;
    const ui::Point b = m_pressPoint;
    setTilt(std::atan2(l.x - b.x, l.y - b.y) + kPi);
    setRelativeOrigin({ (b.x + l.x) / (2 * size.width), (b.y + l.y) / (2 * size.height) });
    setRelativeHeight(std::hypot(l.x - b.x, l.y - b.y) / size.height * 0.5);
}

void VXGradientControlView::dragCalculationForLocation(ui::Point l)
{
    const ui::Size size = bounds().size;
    if (!(size.width > 0) || !(size.height > 0))
        return;
    const ui::Point unclamped { m_relativeOrigin.x - (m_lastDragLocation.x - l.x) / size.width,
                                m_relativeOrigin.y - (m_lastDragLocation.y - l.y) / size.height };
    const ui::Point clamped { std::clamp(unclamped.x, 0.0, 1.0), std::clamp(unclamped.y, 0.0, 1.0) };
    setRelativeOrigin(clamped);
    // A pointer dragged past the edge has to come back by as much before the gradient follows.
    m_lastDragLocation = { l.x - (unclamped.x - clamped.x) * size.width, l.y - (unclamped.y - clamped.y) * size.height };
}

void VXGradientControlView::rotateCalculationForLocation(ui::Point l)
{
    const ui::Point c = center();
    const double a = std::atan2(l.x - c.x, l.y - c.y);
    setTilt(m_tilt + (a - m_lastAngle));
    m_lastAngle = a;
}

void VXGradientControlView::stretchCalculationForLocation(ui::Point l)
{
    const ui::Size size = bounds().size;
    const double w = size.width, h = size.height;
    if (!(w > 0) || !(h > 0))
        return;
    const double ty = tiltedPoint(l, true).y;
    const ui::Point c = tiltedPoint(center(), true);
    double d = 0, centreHeight = 0;
    if (m_state == StateStretchUp) {
        d = ty - (m_relativeOrigin.y + m_relativeHeight) * h;
        centreHeight = c.y + 0.5 * d;
    } else {
        d = (m_relativeOrigin.y - m_relativeHeight) * h - ty;
        centreHeight = c.y - 0.5 * d;
    }
    ui::Point n = tiltedPoint({ c.x, centreHeight }, false);
    n.x = std::clamp(static_cast<float>(n.x), 0.0f, static_cast<float>(w));
    n.y = std::clamp(static_cast<float>(n.y), 0.0f, static_cast<float>(h));
    const ui::Point q = tiltedPoint(n, true);
    double height = m_relativeHeight + (d - 2 * (q.y - centreHeight)) / h * 0.5;
    if (height < 0) {
        // The lines swap sides.
        height = -height;
        setTilt(m_tilt + kPi);
    }
    setRelativeHeight(height);
    setRelativeOrigin({ n.x / w, n.y / h });
}

// --- Drawing

void VXGradientControlView::drawLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to, const gfx::Color& color)
{
    gfx::Path path;
    path.setLineWidth(1);
    path.moveTo(from);
    path.lineTo(to);
    context.setStrokeColor(color);
    context.strokePath(path);
}

void VXGradientControlView::drawTripleLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to)
{
    drawLine(context, tiltedPoint(from, false), tiltedPoint(to, false), gfx::Color::whiteColor());
    const gfx::Color shade = gfx::Color::black().withAlpha(0.2);
    for (double offset : { -1.0, 1.0 })
        drawLine(context, tiltedPoint({ from.x, from.y + offset }, false), tiltedPoint({ to.x, to.y + offset }, false), shade);
}

void VXGradientControlView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect b = bounds();
    const double w = b.width(), h = b.height();
    const ui::Point c = center();
    const double band = m_relativeHeight * h;
    const double x0 = b.x() - 2 * w, x1 = b.x() + 3 * w;
    for (double y : { c.y, c.y + band, c.y - band })
        drawTripleLine(context, { x0, y }, { x1, y });
    gfx::Image thumb = gfx::Image::named("move_thumb");
    if (thumb.isEmpty())
        return;
    const ui::Size s = thumb.size();
    const double y = std::floor(static_cast<float>(c.y - s.height * 0.5));
    context.drawImage(thumb, ui::Rect(std::floor(c.x - s.width * 0.5), y, s.width, s.height));
}
