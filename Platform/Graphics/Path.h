#pragma once

#include "AffineTransform.h"
#include "Geometry.h"

#include <vector>

namespace gfx {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class WindingRule { NonZero, EvenOdd };

// Corners of a rounded rect, as a bit mask. "Top" is the edge at the larger y.
enum RectCorner : unsigned {
    RectCornerNone = 0,
    RectCornerBottomLeft = 1 << 0,
    RectCornerBottomRight = 1 << 1,
    RectCornerTopRight = 1 << 2,
    RectCornerTopLeft = 1 << 3,
    RectCornerAll = 0xF,
};

// A vector outline made of subpaths of lines and cubic curves, plus the stroke settings
// that travel with it. Arcs and ovals are stored as cubic curves.
class Path {
public:
    enum class Verb { Move, Line, Curve, Close };
    struct Element {
        Verb verb;
        Point points[3]; // Move/Line use points[0]; Curve uses control 1, control 2, end
    };

    Path() = default;
    static Path rect(const Rect& r);
    static Path oval(const Rect& r);
    // Corners not in the mask stay square; radii are clamped to half the sides.
    static Path roundedRect(const Rect& r, double radiusX, double radiusY, unsigned corners = RectCornerAll);

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point end, Point control1, Point control2);
    // Circular arc around center from startAngle to endAngle (radians, counter-clockwise
    // when clockwise is false, y-up). Joins the current point with a line first.
    void arc(Point center, double radius, double startAngle, double endAngle, bool clockwise = false);
    void close();
    void appendRect(const Rect& r);
    void appendOval(const Rect& r);
    void appendRoundedRect(const Rect& r, double radiusX, double radiusY, unsigned corners = RectCornerAll);
    void appendPath(const Path& other);

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    bool hasCurrentPoint() const { return m_hasCurrent; }
    Point currentPoint() const { return m_current; }

    // Control-point bounds would be loose; this is the exact bounds of the outline
    // (curves included), without the stroke width. Null for an empty path.
    Rect bounds() const;
    bool contains(Point p, WindingRule rule = WindingRule::NonZero) const;
    void transform(const AffineTransform& t);
    Path transformed(const AffineTransform& t) const;
    // The outline as polygons (one per subpath), curves flattened within tolerance.
    std::vector<std::vector<Point>> flattened(double tolerance = 0.05) const;

    // Stroke settings.
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }
    LineCap lineCap() const { return m_cap; }
    void setLineCap(LineCap cap) { m_cap = cap; }
    LineJoin lineJoin() const { return m_join; }
    void setLineJoin(LineJoin join) { m_join = join; }
    double miterLimit() const { return m_miterLimit; }
    void setMiterLimit(double limit) { m_miterLimit = limit; }
    const std::vector<double>& dashPattern() const { return m_dashes; }
    double dashPhase() const { return m_dashPhase; }
    void setDashPattern(std::vector<double> pattern, double phase = 0);
    WindingRule windingRule() const { return m_windingRule; }
    void setWindingRule(WindingRule rule) { m_windingRule = rule; }

private:
    std::vector<Element> m_elements;
    Point m_current;
    Point m_subpathStart;
    bool m_hasCurrent = false;
    double m_lineWidth = 1.0;
    LineCap m_cap = LineCap::Butt;
    LineJoin m_join = LineJoin::Miter;
    double m_miterLimit = 10.0;
    std::vector<double> m_dashes;
    double m_dashPhase = 0;
    WindingRule m_windingRule = WindingRule::NonZero;
};

} // namespace gfx
