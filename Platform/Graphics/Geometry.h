#pragma once

#include <optional>
#include <string>

namespace gfx {

// Plane geometry in points. The y axis points up and the origin is at the bottom left,
// except where a type says otherwise (IntRect in image pixel space is top-left based).

// Default tolerance of the approximate comparisons below.
constexpr double kGeometryTolerance = 1e-9;

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
    bool isEqual(const Point& other, double tolerance = kGeometryTolerance) const;
    Point operator+(const Point& o) const { return { x + o.x, y + o.y }; }
    Point operator-(const Point& o) const { return { x - o.x, y - o.y }; }
    Point operator*(double s) const { return { x * s, y * s }; }
    double distanceTo(const Point& other) const;

    // Text form "{x, y}".
    std::string toString() const;
    static std::optional<Point> fromString(const std::string& text);
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
    bool isEqual(const Size& other, double tolerance = kGeometryTolerance) const;
    bool isEmpty() const { return !(width > 0 && height > 0); }

    // Text form "{w, h}".
    std::string toString() const;
    static std::optional<Size> fromString(const std::string& text);
};

// Insets from each edge; top is the edge at the larger y.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin { x, y }, size { w, h } {}

    bool operator==(const Rect&) const = default;
    bool isEqual(const Rect& other, double tolerance = kGeometryTolerance) const;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    // Min/mid/max work on the standardized rect (negative sizes are flipped first).
    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;
    Point center() const { return { midX(), midY() }; }

    // A rect with no area (zero or negative width or height) is empty.
    bool isEmpty() const { return size.isEmpty(); }
    // Null is the result of intersecting rects that do not meet.
    bool isNull() const { return m_null; }
    static Rect null();

    Rect standardized() const;
    // Positive dx/dy shrink the rect on both sides; negative grow it.
    Rect insetBy(double dx, double dy) const;
    Rect insetBy(const EdgeInsets& insets) const;
    Rect offsetBy(double dx, double dy) const;
    // Smallest rect holding both; a null rect is ignored.
    Rect unionWith(const Rect& other) const;
    // Common area; null when the rects do not overlap (touching edges give a zero-size rect).
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // Half-open: min edges inside, max edges outside.
    bool contains(const Point& p) const;
    bool contains(const Rect& other) const;
    // Smallest rect with integer coordinates holding this one.
    Rect integral() const;

    // Text form "{{x, y}, {w, h}}".
    std::string toString() const;
    static std::optional<Rect> fromString(const std::string& text);

private:
    bool m_null = false;
};

// A rectangle of whole pixels; used in image pixel space, where (0, 0) is the top-left
// pixel and y grows downwards.
struct IntRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const IntRect&) const = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    IntRect intersection(const IntRect& other) const;
};

} // namespace gfx
