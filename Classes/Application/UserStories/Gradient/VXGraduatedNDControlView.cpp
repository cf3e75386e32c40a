#include "Application/UserStories/Gradient/VXGraduatedNDControlView.h"

#include "Color.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Window.h"

#include <cmath>

VXGraduatedNDControlView::~VXGraduatedNDControlView()
{
    if (auto application = m_monitorApplication.lock(); application && m_mouseMoveMonitor)
        application->removeMonitor(m_mouseMoveMonitor);
}

void VXGraduatedNDControlView::commonInit()
{
    if (m_monitorInstalled)
        return;
    VXGradientControlView::commonInit();
    m_angleOnlyAboveZero = true;
    m_deltaAngleForShowing = 0;
    m_invertAngleTitle = false;
    std::weak_ptr<VXGraduatedNDControlView> weak = self<VXGraduatedNDControlView>();
    auto application = m_monitorApplication.lock();
    if (!application)
        return;
    m_mouseMoveMonitor = application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weak](const ui::EventPtr& event) -> ui::EventPtr {
            auto control = weak.lock();
            if (control && event && control->window())
                control->updateVisibilityForPointer(control->locationInView(*event));
            return event;
        });
}

void VXGraduatedNDControlView::updateVisibilityForPointer(ui::Point p)
{
    const bool inside = bounds().contains(p);
    setHidden(!inside || !isWindowKey());
}

void VXGraduatedNDControlView::setShift(double shift)
{
    if (shift == m_shift)
        return;
    m_shift = shift;
    updateRelativePoint();
}

void VXGraduatedNDControlView::updateRelativePoint()
{
    setRelativeOrigin({ 0.5, 1 - m_shift });
}

void VXGraduatedNDControlView::setTilt(double tilt, bool needUpdateRelativeOrigin)
{
    VXGradientControlView::setTilt(tilt, needUpdateRelativeOrigin);
    if (needUpdateRelativeOrigin)
        updateRelativePoint();
}

gfx::Image VXGraduatedNDControlView::centerControlImage()
{
    if (m_centerControlImage.isEmpty())
        m_centerControlImage = gfx::Image::named("control_center");
    return m_centerControlImage;
}

void VXGraduatedNDControlView::drawLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to,
                                        const base::Value& style, const gfx::Color& borderColor,
                                        const gfx::Color& lineColor)
{
    context.saveGState();
    gfx::Path wide;
    wide.setLineWidth(style["line_width"].asDouble(1));
    wide.moveTo(from);
    wide.lineTo(to);
    context.setStrokeColor(borderColor);
    context.strokePath(wide);
    gfx::Path narrow;
    narrow.setLineWidth(style["border_width"].asDouble(1));
    narrow.moveTo(from);
    narrow.lineTo(to);
    context.setStrokeColor(lineColor);
    context.strokePath(narrow);
    context.restoreGState();
}

std::pair<ui::Point, ui::Point> VXGraduatedNDControlView::centerLineGap(ui::Point from, ui::Point, ui::Point centre,
                                                                        double imageWidth)
{
    const double g = (imageWidth - 14) / 2;
    const double dx = centre.x - from.x, dy = centre.y - from.y;
    // atan(dx / dy) turns a vertical line (dy 0) into ±π/2, whose sine points along it.
    const double t = std::atan(dx / dy);
    const ui::Point u { std::sin(t), std::cos(t) };
    return { { centre.x - g * u.x, centre.y - g * u.y }, { centre.x + g * u.x, centre.y + g * u.y } };
}

void VXGraduatedNDControlView::drawCenterLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to, ui::Point centre)
{
    static const base::Value style = [] {
        base::Value v = base::Value::Dictionary();
        v.set("line_width", 3.0);
        v.set("border_width", 1.0);
        return v;
    }();
    auto [minus, plus] = centerLineGap(from, to, centre, centerControlImage().size().width);
    const gfx::Color border = gfx::Color::black().withAlpha(0.3), line = gfx::Color::whiteColor().withAlpha(0.6);
    if (from.y > to.y) {
        drawLine(context, from, plus, style, border, line);
        drawLine(context, minus, to, style, border, line);
    } else {
        drawLine(context, from, minus, style, border, line);
        drawLine(context, plus, to, style, border, line);
    }
}

void VXGraduatedNDControlView::drawCenterControlAtPoint(gfx::GraphicsContext& context, ui::Point point)
{
    gfx::Image image = centerControlImage();
    if (image.isEmpty())
        return;
    context.saveGState();
    const ui::Size s = image.size();
    context.drawImage(image, ui::Rect(point.x - s.width / 2, point.y - s.height / 2, s.width, s.height));
    context.restoreGState();
}

void VXGraduatedNDControlView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    static const base::Value bandStyle = [] {
        base::Value v = base::Value::Dictionary();
        v.set("line_width", 4.0);
        v.set("border_width", 2.0);
        return v;
    }();
    const ui::Rect b = bounds();
    const double w = b.width(), h = b.height();
    const ui::Point c = center();
    const double band = relativeHeight() * h;
    const double x0 = b.x() - 2 * w, x1 = b.x() + 3 * w;
    const gfx::Color border = gfx::Color::black().withAlpha(0.6), line = gfx::Color::whiteColor().withAlpha(0.9);
    for (double y : { c.y - band, c.y + band })
        drawLine(context, tiltedPoint({ x0, y }, false), tiltedPoint({ x1, y }, false), bandStyle, border, line);
    drawCenterLine(context, tiltedPoint({ x0, c.y }, false), tiltedPoint({ x1, c.y }, false), c);
    drawCenterControlAtPoint(context, c);
}

void VXAdjustableGradientControlView::viewDidMoveToSuperview()
{
    VXGradientControlView::viewDidMoveToSuperview();
    // An existing gradient from the start: the hover answers at once.
    setState(StateMove);
}
