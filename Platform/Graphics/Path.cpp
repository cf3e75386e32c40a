#include "Path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

constexpr double kKappa = 0.5522847498307936; // cubic approximation of a quarter circle

Point cubicAt(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t)
{
    const double u = 1 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    return { w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y };
}

// Parameters in (0, 1) where one coordinate of a cubic has a local extremum.
void cubicExtrema(double p0, double p1, double p2, double p3, std::vector<double>& out)
{
    // Derivative / 3: a t² + b t + c.
    const double a = -p0 + 3 * p1 - 3 * p2 + p3;
    const double b = 2 * (p0 - 2 * p1 + p2);
    const double c = p1 - p0;
    auto add = [&out](double t) {
        if (t > 0 && t < 1) out.push_back(t);
    };
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) add(-c / b);
        return;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return;
    const double s = std::sqrt(disc);
    add((-b + s) / (2 * a));
    add((-b - s) / (2 * a));
}

void flattenCubic(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double tolerance, int depth,
                  std::vector<Point>& out)
{
    // Flat enough when both control points lie close to the chord.
    const double dx = p3.x - p0.x, dy = p3.y - p0.y;
    const double len = std::hypot(dx, dy);
    double d1, d2;
    if (len < 1e-12) {
        d1 = p1.distanceTo(p0);
        d2 = p2.distanceTo(p0);
    } else {
        d1 = std::fabs((p1.x - p0.x) * dy - (p1.y - p0.y) * dx) / len;
        d2 = std::fabs((p2.x - p0.x) * dy - (p2.y - p0.y) * dx) / len;
    }
    if (depth >= 16 || std::max(d1, d2) <= tolerance) {
        out.push_back(p3);
        return;
    }
    // De Casteljau split at t = 0.5.
    const Point p01 = (p0 + p1) * 0.5, p12 = (p1 + p2) * 0.5, p23 = (p2 + p3) * 0.5;
    const Point p012 = (p01 + p12) * 0.5, p123 = (p12 + p23) * 0.5;
    const Point mid = (p012 + p123) * 0.5;
    flattenCubic(p0, p01, p012, mid, tolerance, depth + 1, out);
    flattenCubic(mid, p123, p23, p3, tolerance, depth + 1, out);
}

} // namespace

Path Path::rect(const Rect& r)
{
    Path p;
    p.appendRect(r);
    return p;
}

Path Path::oval(const Rect& r)
{
    Path p;
    p.appendOval(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radiusX, double radiusY, unsigned corners)
{
    Path p;
    p.appendRoundedRect(r, radiusX, radiusY, corners);
    return p;
}

void Path::moveTo(Point p)
{
    m_elements.push_back({ Verb::Move, { p, {}, {} } });
    m_current = m_subpathStart = p;
    m_hasCurrent = true;
}

void Path::lineTo(Point p)
{
    if (!m_hasCurrent) {
        moveTo(p);
        return;
    }
    m_elements.push_back({ Verb::Line, { p, {}, {} } });
    m_current = p;
}

void Path::curveTo(Point end, Point control1, Point control2)
{
    if (!m_hasCurrent) moveTo(control1);
    m_elements.push_back({ Verb::Curve, { control1, control2, end } });
    m_current = end;
}

void Path::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    radius = std::fabs(radius);
    double sweep = endAngle - startAngle;
    // Sweep in the asked direction, at most one full turn.
    if (!clockwise) {
        while (sweep < 0) sweep += 2 * M_PI;
        if (sweep > 2 * M_PI) sweep = std::fmod(sweep, 2 * M_PI);
    } else {
        while (sweep > 0) sweep -= 2 * M_PI;
        if (sweep < -2 * M_PI) sweep = std::fmod(sweep, 2 * M_PI);
    }
    const Point start { center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle) };
    if (m_hasCurrent)
        lineTo(start);
    else
        moveTo(start);
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = startAngle;
    for (int i = 0; i < segments; ++i) {
        const double a0 = angle, a1 = angle + step;
        const Point p0 { center.x + radius * std::cos(a0), center.y + radius * std::sin(a0) };
        const Point p3 { center.x + radius * std::cos(a1), center.y + radius * std::sin(a1) };
        const Point c1 { p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0) };
        const Point c2 { p3.x + k * radius * std::sin(a1), p3.y - k * radius * std::cos(a1) };
        curveTo(p3, c1, c2);
        angle = a1;
    }
}

void Path::close()
{
    if (!m_hasCurrent) return;
    m_elements.push_back({ Verb::Close, {} });
    m_current = m_subpathStart;
}

void Path::appendRect(const Rect& r)
{
    const Rect s = r.standardized();
    moveTo({ s.minX(), s.minY() });
    lineTo({ s.maxX(), s.minY() });
    lineTo({ s.maxX(), s.maxY() });
    lineTo({ s.minX(), s.maxY() });
    close();
}

void Path::appendOval(const Rect& r)
{
    appendRoundedRect(r, r.standardized().width() / 2, r.standardized().height() / 2, RectCornerAll);
}

void Path::appendRoundedRect(const Rect& r, double radiusX, double radiusY, unsigned corners)
{
    const Rect s = r.standardized();
    const double rx = std::clamp(radiusX, 0.0, s.width() / 2);
    const double ry = std::clamp(radiusY, 0.0, s.height() / 2);
    if (rx <= 0 || ry <= 0 || (corners & RectCornerAll) == 0) {
        appendRect(s);
        return;
    }
    const double x0 = s.minX(), x1 = s.maxX(), y0 = s.minY(), y1 = s.maxY();
    const double kx = rx * kKappa, ky = ry * kKappa;
    auto has = [corners](RectCorner c) { return (corners & c) != 0; };
    // Counter-clockwise from the bottom edge.
    moveTo({ has(RectCornerBottomLeft) ? x0 + rx : x0, y0 });
    if (has(RectCornerBottomRight)) {
        lineTo({ x1 - rx, y0 });
        curveTo({ x1, y0 + ry }, { x1 - rx + kx, y0 }, { x1, y0 + ry - ky });
    } else {
        lineTo({ x1, y0 });
    }
    if (has(RectCornerTopRight)) {
        lineTo({ x1, y1 - ry });
        curveTo({ x1 - rx, y1 }, { x1, y1 - ry + ky }, { x1 - rx + kx, y1 });
    } else {
        lineTo({ x1, y1 });
    }
    if (has(RectCornerTopLeft)) {
        lineTo({ x0 + rx, y1 });
        curveTo({ x0, y1 - ry }, { x0 + rx - kx, y1 }, { x0, y1 - ry + ky });
    } else {
        lineTo({ x0, y1 });
    }
    if (has(RectCornerBottomLeft)) {
        lineTo({ x0, y0 + ry });
        curveTo({ x0 + rx, y0 }, { x0, y0 + ry - ky }, { x0 + rx - kx, y0 });
    }
    close();
}

void Path::appendPath(const Path& other)
{
    for (const Element& e : other.m_elements) m_elements.push_back(e);
    if (other.m_hasCurrent) {
        m_hasCurrent = true;
        m_current = other.m_current;
        m_subpathStart = other.m_subpathStart;
    }
}

Rect Path::bounds() const
{
    Rect result = Rect::null();
    auto include = [&result](const Point& p) { result = result.unionWith(Rect(p, Size {})); };
    Point current;
    for (const Element& e : m_elements) {
        switch (e.verb) {
        case Verb::Move:
        case Verb::Line:
            include(e.points[0]);
            current = e.points[0];
            break;
        case Verb::Curve: {
            std::vector<double> ts;
            cubicExtrema(current.x, e.points[0].x, e.points[1].x, e.points[2].x, ts);
            cubicExtrema(current.y, e.points[0].y, e.points[1].y, e.points[2].y, ts);
            for (double t : ts) include(cubicAt(current, e.points[0], e.points[1], e.points[2], t));
            include(e.points[2]);
            current = e.points[2];
            break;
        }
        case Verb::Close:
            break;
        }
    }
    return result;
}

std::vector<std::vector<Point>> Path::flattened(double tolerance) const
{
    std::vector<std::vector<Point>> polygons;
    Point current;
    for (const Element& e : m_elements) {
        switch (e.verb) {
        case Verb::Move:
            polygons.push_back({ e.points[0] });
            current = e.points[0];
            break;
        case Verb::Line:
            if (polygons.empty()) polygons.push_back({ current });
            polygons.back().push_back(e.points[0]);
            current = e.points[0];
            break;
        case Verb::Curve:
            if (polygons.empty()) polygons.push_back({ current });
            flattenCubic(current, e.points[0], e.points[1], e.points[2], tolerance, 0, polygons.back());
            current = e.points[2];
            break;
        case Verb::Close:
            // A drawing continuing after a close starts again at the subpath's start.
            if (!polygons.empty()) {
                current = polygons.back().front();
                polygons.push_back({ current });
            }
            break;
        }
    }
    std::erase_if(polygons, [](const std::vector<Point>& poly) { return poly.size() < 2; });
    return polygons;
}

bool Path::contains(Point p, WindingRule rule) const
{
    int winding = 0;
    int crossings = 0;
    for (const auto& poly : flattened(0.01)) {
        // Every subpath counts as closed for filling.
        for (size_t i = 0; i < poly.size(); ++i) {
            const Point& a = poly[i];
            const Point& b = poly[(i + 1) % poly.size()];
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    return rule == WindingRule::EvenOdd ? (crossings % 2) == 1 : winding != 0;
}

void Path::transform(const AffineTransform& t)
{
    for (Element& e : m_elements)
        for (Point& p : e.points) p = t.apply(p);
    m_current = t.apply(m_current);
    m_subpathStart = t.apply(m_subpathStart);
}

Path Path::transformed(const AffineTransform& t) const
{
    Path copy = *this;
    copy.transform(t);
    return copy;
}

void Path::setDashPattern(std::vector<double> pattern, double phase)
{
    m_dashes = std::move(pattern);
    m_dashPhase = phase;
}

} // namespace gfx
