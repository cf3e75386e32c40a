#include "Application/UserStories/Gradient/VXRadialGradientControlView.h"

#include "Common/VXBrushCursor.h"
#include "Common/VXCursorManager.h"

#include "Color.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const std::string kVXFocusBlurUserInfoTiltKey = "kVXFocusBlurUserInfoTiltKey";
const std::string kVXFocusBlurUserInfoInnerRadiusKey = "kVXFocusBlurUserInfoInnerRadiusKey";
const std::string kVXFocusBlurUserInfoOuterRadiusKey = "kVXFocusBlurUserInfoOuterRadiusKey";
const std::string kVXFocusBlurUserInfoAspectRatioKey = "kVXFocusBlurUserInfoAspectRatioKey";
const std::string kVXFocusBlurUserInfoRelativeOriginXKey = "kVXFocusBlurUserInfoRelativeOriginXKey";
const std::string kVXFocusBlurUserInfoRelativeOriginYKey = "kVXFocusBlurUserInfoRelativeOriginYKey";
const std::string kVXFocusBlurUserInfoInvertedKey = "kVXFocusBlurUserInfoInvertedKey";
const std::string kVXFocusBlurUserInfoRootKey = "kVXFocusBlurUserInfoRootKey";

namespace {

constexpr double kPi = std::numbers::pi;

bool isPressOrDrag(ui::EventType type)
{
    return type == ui::EventType::LeftMouseDown || type == ui::EventType::LeftMouseDragged;
}

} // namespace

VXRadialGradientControlView::VXRadialGradientControlView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
{
}

VXRadialGradientControlView::~VXRadialGradientControlView()
{
    if (auto application = m_monitorApplication.lock(); application && m_monitor)
        application->removeMonitor(m_monitor);
}

std::shared_ptr<VXRadialGradientControlView> VXRadialGradientControlView::make(ui::Rect frame)
{
    auto view = std::make_shared<VXRadialGradientControlView>(frame);
    view->commonInit();
    return view;
}

void VXRadialGradientControlView::commonInit()
{
    if (m_monitor)
        return;
    reset();
    m_userInteractionEnabled = true;
    std::weak_ptr<VXRadialGradientControlView> weak = self<VXRadialGradientControlView>();
    auto application = ui::Application::shared();
    m_monitorApplication = application;
    m_monitor = application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weak](const ui::EventPtr& event) -> ui::EventPtr {
            auto control = weak.lock();
            if (control && event && control->m_userInteractionEnabled && control->window() && !control->m_cursorDisabled)
                control->hoverAtPoint(control->locationInView(*event), event.get());
            return event;
        });
}

void VXRadialGradientControlView::reset()
{
    setTilt(0);
    setRelativeOrigin({ 0.5, 0.5 });
    setRelativeInnerRadiusX(0.2);
    setAspectRatio(1);
    setRelativeOuterRadiusX(0.4);
    setInverted(false);
    setGradientMode(false);
}

void VXRadialGradientControlView::configureWithDictionary(const base::Value& dictionary)
{
    if (!dictionary.isDictionary()) {
        reset();
        return;
    }
    // Each value read as a float; what is missing or unusable keeps the reset value.
    auto number = [&](const std::string& key, double fallback, bool positive) {
        if (!dictionary.contains(key) || !dictionary[key].isNumber())
            return fallback;
        const double value = static_cast<float>(dictionary[key].asDouble(fallback));
        if (!std::isfinite(value) || (positive && !(value > 0)))
            return fallback;
        return value;
    };
    setTilt(number(kVXFocusBlurUserInfoTiltKey, 0, false));
    setRelativeOrigin({ number(kVXFocusBlurUserInfoRelativeOriginXKey, 0.5, false),
                        number(kVXFocusBlurUserInfoRelativeOriginYKey, 0.5, false) });
    const double inner = number(kVXFocusBlurUserInfoInnerRadiusKey, 0.2, true);
    setRelativeInnerRadiusX(inner);
    setAspectRatio(number(kVXFocusBlurUserInfoAspectRatioKey, 1, true));
    // The outer ellipse never lies inside the inner one.
    setRelativeOuterRadiusX(std::max(inner, number(kVXFocusBlurUserInfoOuterRadiusKey, std::max(0.4, inner), true)));
    const base::Value& invertedValue = dictionary[kVXFocusBlurUserInfoInvertedKey];
    setInverted(invertedValue.isBool() ? invertedValue.asBool(false)
                                       : static_cast<int>(number(kVXFocusBlurUserInfoInvertedKey, 0, false)) != 0);
}

base::Value VXRadialGradientControlView::dictionary() const
{
    base::Value d = base::Value::Dictionary();
    d.set(kVXFocusBlurUserInfoTiltKey, double(static_cast<float>(m_tilt)));
    d.set(kVXFocusBlurUserInfoInnerRadiusKey, double(static_cast<float>(m_relativeInnerRadiusX)));
    d.set(kVXFocusBlurUserInfoOuterRadiusKey, double(static_cast<float>(m_relativeOuterRadiusX)));
    d.set(kVXFocusBlurUserInfoAspectRatioKey, double(static_cast<float>(m_aspectRatio)));
    d.set(kVXFocusBlurUserInfoRelativeOriginXKey, double(static_cast<float>(m_relativeOrigin.x)));
    d.set(kVXFocusBlurUserInfoRelativeOriginYKey, double(static_cast<float>(m_relativeOrigin.y)));
    d.set(kVXFocusBlurUserInfoInvertedKey, m_inverted);
    return d;
}

void VXRadialGradientControlView::setTilt(double tilt)
{
    m_tilt = std::isfinite(tilt) ? std::fmod(tilt, 2 * kPi) : 0.0;
}

void VXRadialGradientControlView::setInverted(bool inverted, bool silent)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    if (!silent && !m_waitForBeginning)
        sendCallbackForLowRes(false);
}

void VXRadialGradientControlView::setWaitForBeginning(bool wait)
{
    m_waitForBeginning = wait;
    setNeedsDisplay(true);
}

void VXRadialGradientControlView::setCursorRectsDisabled(bool disabled)
{
    if (disabled == m_cursorRectsDisabled)
        return;
    m_cursorRectsDisabled = disabled;
    if (auto window = this->window())
        disabled ? window->disableCursorRects() : window->enableCursorRects();
}

// --- Geometry

double VXRadialGradientControlView::minSide() const
{
    const ui::Size s = bounds().size;
    return std::min(s.width, s.height);
}

ui::Rect VXRadialGradientControlView::innerCircleRect() const
{
    const double r = innerRadiusX(), a = m_aspectRatio;
    return { -r, -a * r, 2 * r, 2 * a * r };
}

ui::Rect VXRadialGradientControlView::outerCircleRect() const
{
    const double r = outerRadiusX(), a = m_aspectRatio;
    return { -r, -a * r, 2 * r, 2 * a * r };
}

ui::Point VXRadialGradientControlView::centerPoint() const
{
    const ui::Size s = bounds().size;
    return { m_relativeOrigin.x * s.width, m_relativeOrigin.y * s.height };
}

ui::Point VXRadialGradientControlView::convertPointToControlCoordinates(ui::Point p) const
{
    const ui::Point c = centerPoint();
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double cs = std::cos(-m_tilt), sn = std::sin(-m_tilt);
    return { cs * dx - sn * dy, sn * dx + cs * dy };
}

gfx::AffineTransform VXRadialGradientControlView::transform() const
{
    const ui::Point c = centerPoint();
    return gfx::AffineTransform::translation(c.x, c.y).rotatedBy(m_tilt);
}

ui::Rect VXRadialGradientControlView::controlPointRectForPoint(ui::Point p)
{
    return { p.x - kHandleSize / 2, p.y - kHandleSize / 2, kHandleSize, kHandleSize };
}

double VXRadialGradientControlView::angleOfPoint(ui::Point p) const
{
    const ui::Point c = centerPoint();
    return -(std::atan2(p.x - c.x, p.y - c.y) + kPi / 2);
}

double VXRadialGradientControlView::angleOfCursor(ui::Point v) const
{
    const ui::Point p = convertPointToControlCoordinates(v);
    return m_tilt - (std::atan2(m_aspectRatio * p.x, p.y) + kPi / 2);
}

double VXRadialGradientControlView::distanceBetweenPoints(ui::Point a, ui::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

void VXRadialGradientControlView::sendCallbackForLowRes(bool lowRes)
{
    if (m_callback)
        m_callback(m_inverted, m_gradientMode, lowRes, m_tilt, m_relativeInnerRadiusX, m_relativeOuterRadiusX,
                   m_aspectRatio, m_relativeOrigin.x, m_relativeOrigin.y);
}

// --- Hover

ui::Point VXRadialGradientControlView::locationInView(const ui::Event& event) const
{
    ui::Point inWindow = event.locationInWindow();
    auto own = window();
    auto from = event.window();
    if (own && from && from != own)
        inWindow = own->convertPointFromScreen(from->convertPointToScreen(inWindow));
    return convertPointFromView(inWindow, nullptr);
}

bool VXRadialGradientControlView::isWindowKey() const
{
    auto own = window();
    return own && own->isKeyWindow();
}

int VXRadialGradientControlView::stateForPoint(ui::Point v) const
{
    const ui::Point p = convertPointToControlCoordinates(v);
    const double a = m_aspectRatio;
    const double d = std::abs(std::hypot(p.x, a != 0 ? p.y / a : 0.0));
    const double ri = innerRadiusX(), ro = outerRadiusX();
    auto in = [&](ui::Point handle) { return controlPointRectForPoint(handle).contains(p); };
    if (m_waitForBeginning)
        return StateWaiting;
    if (in({ -ri, 0 }))
        return StateInnerLeft;
    if (in({ ri, 0 }))
        return StateInnerRight;
    if (in({ 0, a * ri }))
        return StateInnerTop;
    if (in({ 0, -a * ri }))
        return StateInnerBottom;
    if (in(outerLeftControlPoint()))
        return StateOuterLeft;
    if (in(outerRightControlPoint()))
        return StateOuterRight;
    if (in(outerTopControlPoint()))
        return StateOuterTop;
    if (in(outerBottomControlPoint()))
        return StateOuterBottom;
    if (std::abs(ri - d) < kReachDistance)
        return StateInnerOutline;
    if (std::abs(ro - d) < kReachDistance)
        return StateOuterOutline;
    if (in(centerControlPoint()))
        return StateMove;
    if (std::abs(p.x) < kReachDistance || std::abs(p.y) < kReachDistance)
        return StateRotate;
    if (d > ro)
        return StateRotate;
    if (d < ro)
        return StateMove;
    return StateNone;
}

void VXRadialGradientControlView::hoverAtPoint(ui::Point v, const ui::Event* event)
{
    const bool inside = bounds().contains(v);
    // The control fades out when the pointer leaves it.
    setHidden(!(inside && isWindowKey()));
    m_state = inside ? stateForPoint(v) : StateNone;
    if (event)
        applyCursorForEvent(*event);
}

void VXRadialGradientControlView::applyCursorForEvent(const ui::Event& event)
{
    auto cursor = cursorForStateAndEvent(event);
    if (!cursor)
        return;
    m_lastCursor = cursor;
    VXCursorManager::vxSetForView(cursor, *this, &event);
}

ui::CursorPtr VXRadialGradientControlView::cursorForStateAndEvent(const ui::Event& event)
{
    if (!isWindowKey())
        return nullptr;
    setCursorRectsDisabled(event.type() == ui::EventType::LeftMouseUp);
    const ui::Point v = locationInView(event);
    if (!bounds().contains(v))
        return ui::Cursor::arrowCursor();
    switch (m_state) {
    case StateMove:
        if (isPressOrDrag(event.type()))
            return ui::Cursor::closedHandCursor();
        if (event.type() == ui::EventType::LeftMouseUp || event.type() == ui::EventType::MouseMoved)
            return ui::Cursor::openHandCursor();
        return ui::Cursor::arrowCursor();
    case StateRotate: return VXBrushCursor::rotationCursor(angleOfCursor(v) + 3 * kPi / 4);
    case StateInnerTop:
    case StateOuterTop:
    case StateInnerBottom:
    case StateOuterBottom:
    case StateInnerLeft:
    case StateOuterLeft:
    case StateInnerRight:
    case StateOuterRight: return VXBrushCursor::rescalingCursor(angleOfCursor(v));
    case StateInnerOutline:
    case StateOuterOutline: return VXBrushCursor::resizingCursor(angleOfCursor(v));
    case StateWaiting: return VXBrushCursor::cursorWithImageName("img_cursor", 0);
    default: return ui::Cursor::arrowCursor();
    }
}

// --- Mouse

void VXRadialGradientControlView::leftMouseDown(const ui::Event& event)
{
    if (!m_userInteractionEnabled)
        return;
    const ui::Point l = locationInView(event);
    const ui::Size s = bounds().size;
    if (m_state == StateWaiting && minSide() > 0) {
        // A new ellipse starts small at the press; the first drag grows it.
        m_relativeInnerRadiusX = kMinimumRadius / minSide();
        m_relativeOuterRadiusX = kMinimumRingWidth / minSide();
        m_relativeOrigin = { l.x / s.width, l.y / s.height };
    } else if (m_state == StateRotate) {
        m_lastAngle = angleOfPoint(l);
    } else if (m_state == StateMove) {
        m_lastDragLocation = l;
    }
    applyCursorForEvent(event);
}

void VXRadialGradientControlView::leftMouseDragged(const ui::Event& event)
{
    if (!m_userInteractionEnabled)
        return;
    applyCursorForEvent(event);
    dragToLocation(locationInView(event));
}

void VXRadialGradientControlView::dragToLocation(ui::Point location)
{
    const ui::Size s = bounds().size;
    const double m = minSide();
    ui::Point l = location;
    const double a = m_aspectRatio;
    // Nothing to measure against in an empty view, or with a collapsed ellipse.
    const bool measurable = m > 0 && s.width > 0 && s.height > 0 && m_relativeInnerRadiusX > 0 && a > 0;
    if (measurable) {
        const ui::Point clamped { std::clamp(l.x, 0.0, s.width), std::clamp(l.y, 0.0, s.height) };
        const ui::Point p = convertPointToControlCoordinates(clamped);
        const double e = std::abs(std::hypot(p.x, p.y / a));
        double& ri = m_relativeInnerRadiusX;
        double& ro = m_relativeOuterRadiusX;
        switch (m_state) {
        case StateMove: {
            const ui::Point unclamped { m_relativeOrigin.x + (l.x - m_lastDragLocation.x) / s.width,
                                        m_relativeOrigin.y + (l.y - m_lastDragLocation.y) / s.height };
            m_relativeOrigin = { std::clamp(unclamped.x, 0.0, 1.0), std::clamp(unclamped.y, 0.0, 1.0) };
            // The pointer keeps its grip on the centre at the edge.
            l = { l.x - (unclamped.x - m_relativeOrigin.x) * s.width, l.y - (unclamped.y - m_relativeOrigin.y) * s.height };
            break;
        }
        case StateRotate: {
            const double t = angleOfPoint(l);
            setTilt(m_tilt + (t - m_lastAngle));
            m_lastAngle = t;
            break;
        }
        case StateInnerTop:
        case StateInnerBottom: m_aspectRatio = std::max(kMinimumRadius, std::abs(p.y)) / (ri * m); break;
        case StateOuterTop:
        case StateOuterBottom:
            if (ro > 0)
                m_aspectRatio = std::max(9.0, std::abs(p.y)) / (ro * m);
            break;
        case StateInnerLeft:
        case StateInnerRight:
        case StateOuterLeft:
        case StateOuterRight: {
            const double k = ro / ri;
            const double v = ri * a;
            const bool outer = m_state == StateOuterLeft || m_state == StateOuterRight;
            ri = (outer ? std::max(kMinimumRadius, std::abs(p.x) / k) : std::max(kMinimumRadius, std::abs(p.x))) / m;
            ro = std::max(ri + kMinimumRingWidth / m, ri * k);
            // The inner ellipse keeps its height.
            m_aspectRatio = v / ri;
            break;
        }
        case StateInnerOutline:
            if (std::min(e, a * e) > kMinimumRadius) {
                const double k = ro / ri;
                ri = e / m;
                ro = std::max(ri + kMinimumRingWidth / m, ri * k);
            }
            break;
        case StateOuterOutline:
            ro = std::max({ a * (ri + kMinimumRingWidth / m), ri + kMinimumRingWidth / m, e / m });
            break;
        case StateWaiting: m_state = StateInnerOutline; break;
        default: break;
        }
    }
    m_lastDragLocation = l;
    setNeedsDisplay(true);
    sendCallbackForLowRes(true);
}

void VXRadialGradientControlView::leftMouseUp(const ui::Event& event)
{
    if (!m_userInteractionEnabled)
        return;
    if (m_state != StateWaiting)
        sendCallbackForLowRes(false);
    applyCursorForEvent(event);
}

// --- Drawing

void VXRadialGradientControlView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    if (m_waitForBeginning)
        return;
    const gfx::AffineTransform t = transform();
    context.saveGState();
    auto stroke = [&](const ui::Rect& rect, double width, const gfx::Color& color) {
        gfx::Path path = gfx::Path::oval(rect).transformed(t);
        path.setLineWidth(width);
        context.setStrokeColor(color);
        context.strokePath(path);
    };
    stroke(innerCircleRect(), 3, gfx::Color::black().withAlpha(0.3));
    stroke(innerCircleRect(), 1, gfx::Color::whiteColor().withAlpha(0.6));
    stroke(outerCircleRect(), 3, gfx::Color::black().withAlpha(0.6));
    stroke(outerCircleRect(), 1, gfx::Color::whiteColor().withAlpha(0.9));
    if (m_controlPointImage.isEmpty())
        m_controlPointImage = gfx::Image::named("control_sm");
    if (m_centerControlPointImage.isEmpty())
        m_centerControlPointImage = gfx::Image::named("control_center");
    auto drawCentred = [&](const gfx::Image& image, ui::Point point) {
        if (image.isEmpty())
            return;
        const ui::Point at = t.apply(point);
        const ui::Size s = image.size();
        context.drawImage(image, ui::Rect(at.x - s.width / 2, at.y - s.height / 2, s.width, s.height));
    };
    for (ui::Point handle : { outerTopControlPoint(), outerBottomControlPoint(), outerLeftControlPoint(), outerRightControlPoint() })
        drawCentred(m_controlPointImage, handle);
    drawCentred(m_centerControlPointImage, centerControlPoint());
    context.restoreGState();
}
