#include "VXCurveView.h"

#include "VXToneCurve.h"

#include "Event.h"
#include "GraphicsContext.h"
#include "Path.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

// Knots closer than this to another knot's x (in view points, left and right) do not move.
constexpr double kStripLeft = 5;
constexpr double kStripRight = 6;
// The midtone handle keeps this distance from both end knots.
constexpr double kHandleGap = 0.05;
// An inner knot released this far outside the curve area is deleted.
constexpr double kDeleteMargin = 15;
constexpr long kTableSize = 1000;

// A picture of the application's resources, or nothing when it is not there.
std::optional<gfx::Image> resourceImage(const std::string& name)
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(gfx::Image::namedImageSearchPath()) / (name + ".svg"), error))
        return std::nullopt;
    gfx::Image image = gfx::Image::named(name);
    if (image.pixelWidth() <= 0)
        return std::nullopt;
    return image;
}

bool contains(const ui::Rect& r, ui::Point p)
{
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

gfx::Point clamped(gfx::Point p)
{
    return { std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0) };
}

} // namespace

VXCurveView::VXCurveView(ui::Rect frame)
    : VXMouseEventTrackingView(frame)
    , m_lineColor(gfx::Color::fromCalibratedRGBA(28 / 255.0, 28 / 255.0, 28 / 255.0, 1))
{
    leftArrowImage = resourceImage("histogram_slider_thumb_black");
    middleArrowImage = resourceImage("histogram_slider_thumb_grey");
    rightArrowImage = resourceImage("histogram_slider_thumb_white");
    m_backImage = resourceImage("curves_back");
    m_pointImage = resourceImage("curves_point");
    m_centerImage = resourceImage("slider_thin_center");
}

// --- The curve

std::vector<gfx::Point>& VXCurveView::mutableKnots()
{
    if (!m_knots)
        m_knots = std::vector<gfx::Point> { { 0, 0 }, { 1, 1 } };
    return *m_knots;
}

const std::vector<gfx::Point>& VXCurveView::knots()
{
    return mutableKnots();
}

void VXCurveView::setKnots(std::vector<gfx::Point> knots)
{
    m_knots = std::move(knots);
    curveDidChange();
}

void VXCurveView::curveDidChange()
{
    m_toneCurve.reset();
    setNeedsDisplay(true);
}

void VXCurveView::setPower(double power)
{
    if (power == m_power)
        return;
    auto& k = mutableKnots();
    const double gOld = VXToneCurvePowerFunction(m_power);
    const double gNew = VXToneCurvePowerFunction(power);
    const double c = k.front().x;
    const double d = k.back().x;
    if (k.size() >= 3 && d != c) {
        for (size_t i = 1; i + 1 < k.size(); ++i) {
            double t = std::max((k[i].x - c) / (d - c), 0.0);
            k[i].x = std::pow(std::pow(t, 1 / gOld), gNew) * (d - c) + c;
        }
    }
    m_power = power;
    curveDidChange();
}

std::shared_ptr<VXToneCurve> VXCurveView::toneCurve()
{
    if (!m_toneCurve)
        m_toneCurve = VXToneCurve::curveWithPoints(knots(), m_power);
    return m_toneCurve;
}

void VXCurveView::setToneCurve(const std::shared_ptr<VXToneCurve>& curve)
{
    if (curve) {
        setPower(curve->power());
        m_knots = curve->controlPoints();
    }
    curveDidChange();
    m_toneCurve = curve;
}

void VXCurveView::setAdditionalCurves(std::vector<std::shared_ptr<VXToneCurve>> curves)
{
    m_additionalCurves = std::move(curves);
    setNeedsDisplay(true);
}

void VXCurveView::setAdditionalCurvesColors(std::vector<gfx::Color> colors)
{
    m_additionalCurvesColors = std::move(colors);
    setNeedsDisplay(true);
}

void VXCurveView::setCurveColor(std::optional<gfx::Color> color)
{
    m_curveColor = color;
    setNeedsDisplay(true);
}

void VXCurveView::sendAction()
{
    if (action)
        action(*this);
}

void VXCurveView::performChanges()
{
    curveDidChange();
    sendAction();
}

// --- Geometry

ui::Point VXCurveView::convertRelativePointToRect(gfx::Point r, const ui::Rect& rect)
{
    return { std::round(r.x * (rect.size.width - 1)) + rect.origin.x, std::round(r.y * (rect.size.height - 1)) + rect.origin.y };
}

gfx::Point VXCurveView::convertPointFromRect(ui::Point p, const ui::Rect& rect)
{
    return { (p.x - rect.origin.x) / (rect.size.width - 1), (p.y - rect.origin.y) / (rect.size.height - 1) };
}

double VXCurveView::adjusterPosition(long index)
{
    const auto& k = knots();
    switch (index) {
    case 0: return k.front().x;
    case 1: return k.front().x + m_power * (k.back().x - k.front().x);
    default: return k.back().x;
    }
}

std::optional<gfx::Image>& VXCurveView::adjusterImage(long index)
{
    return index == 0 ? leftArrowImage : index == 1 ? middleArrowImage : rightArrowImage;
}

ui::Rect VXCurveView::rectForAdjusterIndex(long index)
{
    const ui::Rect strip = adjustersBounds();
    const double center = std::round(adjusterPosition(index) * strip.size.width) + strip.origin.x;
    if (const auto& image = adjusterImage(index)) {
        ui::Size size = image->size();
        return { center - std::floor(size.width / 2), 0, size.width, size.height };
    }
    return { center - 3, 0, 7, 14 };
}

// --- Mouse

ui::ViewPtr VXCurveView::hitTest(ui::Point point)
{
    if (!m_enabled)
        return nullptr;
    return VXMouseEventTrackingView::hitTest(point);
}

void VXCurveView::leftMouseDown(const ui::Event& event)
{
    const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    m_activeKnotIndex = knotIndexAtPoint(p);
    m_activeAdjusterIndex = adjusterIndexAtPoint(p);
    if (m_activeKnotIndex == NotFound && m_activeAdjusterIndex == NotFound) {
        // A click straight above or below a knot, as near to it sideways as a hit, grabs that
        // knot: a second knot at almost the same input level would make the curve a cliff.
        const long column = knotIndexInColumnAtX(p.x);
        if (column != NotFound)
            m_activeKnotIndex = column;
        else
            m_activeKnotIndex = m_lastCreatedKnotIndex = addKnot(p);
    } else if (m_activeKnotIndex == NotFound) {
        if (event.clickCount() == 2) {
            if (m_activeAdjusterIndex == 0)
                resetKnotAtIndex(0);
            else if (m_activeAdjusterIndex == 2)
                resetKnotAtIndex(static_cast<long>(knots().size()) - 1);
            else
                setPower(0.5);
        }
    } else if (event.clickCount() == 2) {
        resetKnotAtIndex(m_activeKnotIndex);
        m_activeKnotIndex = NotFound;
    }
    performChanges();
}

void VXCurveView::leftMouseDragged(const ui::Event& event)
{
    m_isDragging = true;
    const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    moveActiveAdjusterToPointX(p.x);
    moveActiveKnotToPoint(p);
    performChanges();
}

void VXCurveView::leftMouseUp(const ui::Event& event)
{
    m_isDragging = false;
    const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    const long last = static_cast<long>(knots().size()) - 1;
    if (m_activeKnotIndex != NotFound && m_activeKnotIndex > 0 && m_activeKnotIndex < last
        && m_activeKnotIndex != m_lastCreatedKnotIndex
        && !contains(curveBounds().insetBy(-kDeleteMargin, -kDeleteMargin), p))
        resetKnotAtIndex(m_activeKnotIndex);
    m_activeKnotIndex = m_activeAdjusterIndex = m_lastCreatedKnotIndex = NotFound;
    setNeedsDisplay(true);
}

// --- Editing steps

long VXCurveView::addKnot(ui::Point point)
{
    const gfx::Point r = convertPointFromRect(point, curveBounds());
    auto& k = mutableKnots();
    if (!(r.x >= 0 && r.x <= 1 && r.y >= 0 && r.y <= 1))
        return NotFound;
    if (!(r.x > k.front().x && r.x < k.back().x) || k.size() >= kMaxKnots)
        return NotFound;
    if (std::find(k.begin(), k.end(), r) != k.end())
        return NotFound;
    k.push_back(r);
    std::stable_sort(k.begin(), k.end(), [](const gfx::Point& a, const gfx::Point& b) { return a.x < b.x; });
    curveDidChange();
    return static_cast<long>(std::find(k.begin(), k.end(), r) - k.begin());
}

long VXCurveView::knotIndexAtPoint(ui::Point point)
{
    const auto& k = knots();
    for (size_t i = 0; i < k.size(); ++i) {
        ui::Point at = convertRelativePointToRect(clamped(k[i]), curveBounds());
        if (contains({ at.x - 8, at.y - 8, 17, 17 }, point))
            return static_cast<long>(i);
    }
    return NotFound;
}

long VXCurveView::knotIndexInColumnAtX(double x)
{
    const auto& k = knots();
    for (size_t i = 0; i < k.size(); ++i) {
        const double at = convertRelativePointToRect(clamped(k[i]), curveBounds()).x;
        if (x >= at - 8 && x < at + 9)
            return static_cast<long>(i);
    }
    return NotFound;
}

long VXCurveView::adjusterIndexAtPoint(ui::Point point)
{
    for (long i = 0; i < 3; ++i)
        if (contains(rectForAdjusterIndex(i), point))
            return i;
    return NotFound;
}

void VXCurveView::moveActiveKnotToPoint(ui::Point point)
{
    auto& k = mutableKnots();
    if (m_activeKnotIndex == NotFound || m_activeKnotIndex >= static_cast<long>(k.size()))
        return;
    const ui::Rect area = curveBounds();
    const ui::Point p { std::clamp(point.x, area.origin.x + 1, area.origin.x + area.size.width - 1),
                        std::clamp(point.y, area.origin.y + 1, area.origin.y + area.size.height - 1) };
    const gfx::Point r = convertPointFromRect(p, area);
    const long index = m_activeKnotIndex;
    const long last = static_cast<long>(k.size()) - 1;
    if (index == 0 || index == last) {
        if (moveKnotAnIndex(index, r))
            performChanges();
        return;
    }
    std::vector<double> viewX(k.size());
    for (size_t j = 0; j < k.size(); ++j)
        viewX[j] = convertRelativePointToRect(k[j], area).x;
    for (long j = 0; j <= last; ++j)
        if (j != index && p.x >= viewX[j] - kStripLeft && p.x < viewX[j] + kStripRight)
            return;
    long newIndex = index;
    bool found = false;
    for (long j = 0; j < index && !found; ++j)
        if (viewX[j] > p.x) {
            newIndex = j;
            found = true;
        }
    for (long j = last; j > index && !found; --j)
        if (viewX[j] < p.x) {
            newIndex = j;
            found = true;
        }
    if (newIndex == 0 || newIndex == last)
        return;
    k.erase(k.begin() + index);
    k.insert(k.begin() + newIndex, r);
    m_activeKnotIndex = newIndex;
    performChanges();
}

bool VXCurveView::moveKnotAnIndex(long index, gfx::Point r)
{
    auto& k = mutableKnots();
    const bool first = index == 0;
    const gfx::Point oldL = k.front(), oldR = k.back();
    const gfx::Point L = first ? r : oldL;
    const gfx::Point R = first ? oldR : r;
    const double span = R.x - L.x;
    const double p = m_power;
    // The handle is placed exactly kHandleGap from an end; rounding must not refuse that.
    auto acceptable = [&](double g) { return g >= 0 && g <= 1 && std::abs(R.x - (L.x + span * g)) >= kHandleGap - 1e-9; };
    if (std::abs(p * span) < kHandleGap) {
        double g = kHandleGap / span;
        if (!acceptable(g))
            return false;
        m_power = g;
    } else if (std::abs(R.x - (L.x + p * span)) < kHandleGap) {
        double g = (R.x - kHandleGap - L.x) / span;
        if (!acceptable(g))
            return false;
        m_power = g;
    } else if (R.x < L.x) {
        return false;
    }
    for (size_t i = 1; i + 1 < k.size(); ++i) {
        if (oldR.x != oldL.x)
            k[i].x = (k[i].x - oldL.x) / (oldR.x - oldL.x) * (R.x - L.x) + L.x;
        if (oldR.y != oldL.y)
            k[i].y = (k[i].y - oldL.y) / (oldR.y - oldL.y) * (R.y - L.y) + L.y;
    }
    (first ? k.front() : k.back()) = r;
    curveDidChange();
    return true;
}

void VXCurveView::moveActiveAdjusterToPointX(double x)
{
    if (m_activeAdjusterIndex == NotFound)
        return;
    const ui::Rect strip = adjustersBounds();
    const double rx = (x - strip.origin.x) / (strip.size.width - 1);
    auto& k = mutableKnots();
    if (m_activeAdjusterIndex == 1) {
        if (rx < k.front().x + kHandleGap)
            moveKnotAnIndex(0, { std::max(rx - kHandleGap, 0.0), k.front().y });
        else if (rx > k.back().x - kHandleGap)
            moveKnotAnIndex(1, { std::min(rx + kHandleGap, 1.0), k.back().y });
        const double a = k.front().x, c = k.back().x;
        const double q = std::min(std::max(rx, a + kHandleGap), c - kHandleGap);
        if (c != a)
            setPower((q - a) / (c - a));
    } else {
        const long knot = m_activeAdjusterIndex == 0 ? 0 : static_cast<long>(k.size()) - 1;
        m_activeKnotIndex = knot;
        moveActiveKnotToPoint(convertRelativePointToRect({ rx, k[static_cast<size_t>(knot)].y }, curveBounds()));
        m_activeKnotIndex = NotFound;
    }
    performChanges();
}

void VXCurveView::resetKnotAtIndex(long index)
{
    auto& k = mutableKnots();
    if (index < 0 || index >= static_cast<long>(k.size()))
        return;
    if (index == 0)
        k.front() = { 0, 0 };
    else if (index == static_cast<long>(k.size()) - 1)
        k.back() = { 1, 1 };
    else
        k.erase(k.begin() + index);
    performChanges();
}

// --- Drawing

void VXCurveView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    drawBackgroundAndGrid(context);
    drawIdentityLine(context);
    drawCurve(context);
    drawAdjusters(context);
}

void VXCurveView::drawBackgroundAndGrid(gfx::GraphicsContext& context)
{
    if (!m_backImage)
        return;
    context.saveGState();
    context.setCompositeOperator(gfx::CompositeOperator::Copy);
    context.drawImage(*m_backImage, backgroundBounds());
    context.restoreGState();
}

void VXCurveView::drawIdentityLine(gfx::GraphicsContext& context)
{
    const ui::Rect area = curveBounds();
    gfx::Path line;
    line.moveTo(area.origin);
    line.lineTo({ area.origin.x + area.size.width, area.origin.y + area.size.height });
    line.setLineWidth(1);
    context.setStrokeColor(m_lineColor);
    context.strokePath(line);
}

void VXCurveView::drawCurve(gfx::GraphicsContext& context)
{
    if (m_additionalCurves.size() == m_additionalCurvesColors.size()) {
        for (size_t i = 0; i < m_additionalCurves.size(); ++i)
            if (m_additionalCurves[i] && !m_additionalCurves[i]->isIdentical())
                drawToneCurve(context, *m_additionalCurves[i], m_additionalCurvesColors[i], false);
    }
    if (auto curve = toneCurve())
        drawToneCurve(context, *curve, m_curveColor, true);
}

void VXCurveView::drawToneCurve(gfx::GraphicsContext& context, const VXToneCurve& curve,
                                const std::optional<gfx::Color>& color, bool drawKnots)
{
    const ui::Rect area = curveBounds();
    const double side = area.size.width - 1;
    auto table = curve.tableWithNumberOfElements(kTableSize);
    if (!table)
        return;
    context.saveGState();
    const gfx::Color c = color.value_or(gfx::Color::whiteColor());
    context.setFillColor(c);
    context.setStrokeColor(c);
    gfx::Path path;
    double previousY = area.origin.y;
    bool started = false;
    for (long i = 0; i < kTableSize; ++i) {
        const double x = side * static_cast<double>(i) / kTableSize + area.origin.x;
        const double y = std::max(side * (*table)[i] + area.origin.y, area.origin.y + 1);
        if (std::isnan(x) || std::isnan(y))
            continue;
        if (!started) {
            path.moveTo({ x, y });
            started = true;
        } else {
            path.lineTo({ x, y });
        }
        // Flat stretches get a little extra weight.
        if (std::abs(y - previousY) < 0.2)
            context.fillRect({ x, y, 0.5, 0.5 });
        previousY = y;
    }
    path.setLineWidth(1);
    context.strokePath(path);

    if (drawKnots) {
        const auto& points = curve.controlPoints();
        for (size_t i = 0; i < points.size(); ++i) {
            const gfx::Point p = clamped(points[i]);
            const ui::Point u { side * p.x + area.origin.x, side * p.y + area.origin.y };
            if (m_pointImage) {
                const ui::Size size = m_pointImage->size();
                const double opacity = static_cast<long>(i) == m_activeKnotIndex ? 0.5 : 1.0;
                context.drawImage(*m_pointImage,
                    { u.x - std::ceil(size.width / 2), u.y - std::ceil(size.height / 2), size.width, size.height }, opacity);
            } else {
                context.setFillColor(gfx::Color(1, 0, 0, 1));
                context.fillPath(gfx::Path::oval({ u.x - 5, u.y - 5, 11, 11 }));
            }
        }
    }
    context.restoreGState();
}

void VXCurveView::drawAdjusters(gfx::GraphicsContext& context)
{
    context.saveGState();
    const ui::Rect left = rectForAdjusterIndex(0);
    const ui::Rect right = rectForAdjusterIndex(2);
    if (m_centerImage) {
        const double height = m_centerImage->size().height;
        double x = left.center().x;
        double width = right.center().x - x;
        if (width < 0) {
            x += width;
            width = -width;
        }
        context.drawImage(*m_centerImage,
            { x, left.origin.y + std::floor((left.size.height - height) / 2), width, height });
    }
    const gfx::Color fills[3] = { gfx::Color::black(), gfx::Color::white(0.3), gfx::Color::whiteColor() };
    for (long i = 0; i < 3; ++i) {
        const ui::Rect r = rectForAdjusterIndex(i);
        if (const auto& image = adjusterImage(i)) {
            context.drawImage(*image, r);
            continue;
        }
        // A small thumb: a body with a point on top.
        const ui::Rect body { r.origin.x, r.origin.y, r.size.width - 1, r.size.height - 5 };
        context.setAntialiasing(false);
        context.setFillColor(gfx::Color::white(0.5));
        context.fillRect(body);
        context.setFillColor(fills[i]);
        context.fillRect(body.insetBy(1, 1));
        context.setAntialiasing(true);
        gfx::Path triangle;
        triangle.moveTo({ body.origin.x, body.origin.y + body.size.height });
        triangle.lineTo({ body.origin.x + body.size.width, body.origin.y + body.size.height });
        triangle.lineTo({ body.origin.x + body.size.width / 2, r.origin.y + r.size.height });
        triangle.close();
        context.setFillColor(gfx::Color::white(0.5));
        context.fillPath(triangle);
    }
    context.restoreGState();
}
