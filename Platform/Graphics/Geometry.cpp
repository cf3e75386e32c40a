#include "Geometry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gfx {

namespace {

bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

std::string formatNumber(double v)
{
    // Shortest form that reads back exactly ("10", "0.5", "-3.25").
    if (v == 0) v = 0; // no "-0"
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// A strict reader of the brace forms: "{a, b}" and "{{a, b}, {c, d}}". Whitespace is
// allowed around tokens; anything else unexpected fails.
class Reader {
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    void skipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }
    bool expect(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::optional<double> number()
    {
        skipSpace();
        const char* begin = m_text.data() + m_pos;
        const char* end = m_text.data() + m_text.size();
        if (begin < end && *begin == '+') ++begin; // from_chars refuses a leading plus
        double value = 0;
        auto result = std::from_chars(begin, end, value);
        if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        m_pos = static_cast<size_t>(result.ptr - m_text.data());
        return value;
    }
    std::optional<std::pair<double, double>> pair()
    {
        if (!expect('{')) return std::nullopt;
        auto a = number();
        if (!a || !expect(',')) return std::nullopt;
        auto b = number();
        if (!b || !expect('}')) return std::nullopt;
        return std::make_pair(*a, *b);
    }
    bool atEnd()
    {
        skipSpace();
        return m_pos == m_text.size();
    }

private:
    const std::string& m_text;
    size_t m_pos = 0;
};

} // namespace

bool Point::isEqual(const Point& other, double tolerance) const
{
    return near(x, other.x, tolerance) && near(y, other.y, tolerance);
}

double Point::distanceTo(const Point& other) const { return std::hypot(x - other.x, y - other.y); }

std::string Point::toString() const { return "{" + formatNumber(x) + ", " + formatNumber(y) + "}"; }

std::optional<Point> Point::fromString(const std::string& text)
{
    Reader reader(text);
    auto p = reader.pair();
    if (!p || !reader.atEnd()) return std::nullopt;
    return Point { p->first, p->second };
}

bool Size::isEqual(const Size& other, double tolerance) const
{
    return near(width, other.width, tolerance) && near(height, other.height, tolerance);
}

std::string Size::toString() const { return "{" + formatNumber(width) + ", " + formatNumber(height) + "}"; }

std::optional<Size> Size::fromString(const std::string& text)
{
    Reader reader(text);
    auto p = reader.pair();
    if (!p || !reader.atEnd()) return std::nullopt;
    return Size { p->first, p->second };
}

bool Rect::isEqual(const Rect& other, double tolerance) const
{
    if (m_null || other.m_null) return m_null == other.m_null;
    return origin.isEqual(other.origin, tolerance) && size.isEqual(other.size, tolerance);
}

double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::midX() const { return origin.x + size.width / 2; }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::midY() const { return origin.y + size.height / 2; }

Rect Rect::null()
{
    Rect r(INFINITY, INFINITY, 0, 0);
    r.m_null = true;
    return r;
}

Rect Rect::standardized() const
{
    if (m_null) return *this;
    return Rect(minX(), minY(), std::fabs(size.width), std::fabs(size.height));
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (m_null) return *this;
    Rect s = standardized();
    Rect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::insetBy(const EdgeInsets& insets) const
{
    if (m_null) return *this;
    Rect s = standardized();
    Rect r(s.origin.x + insets.left, s.origin.y + insets.bottom, s.size.width - insets.left - insets.right,
           s.size.height - insets.top - insets.bottom);
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (m_null) return *this;
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

Rect Rect::unionWith(const Rect& other) const
{
    if (m_null) return other;
    if (other.m_null) return *this;
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX());
    double y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersection(const Rect& other) const
{
    if (m_null || other.m_null) return null();
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& other) const
{
    Rect r = intersection(other);
    return !r.isNull() && !r.isEmpty();
}

bool Rect::contains(const Point& p) const
{
    if (m_null || isEmpty()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& other) const
{
    if (m_null || other.m_null) return false;
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

Rect Rect::integral() const
{
    if (m_null) return *this;
    double x0 = std::floor(minX()), y0 = std::floor(minY());
    double x1 = std::ceil(maxX()), y1 = std::ceil(maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string Rect::toString() const { return "{" + origin.toString() + ", " + size.toString() + "}"; }

std::optional<Rect> Rect::fromString(const std::string& text)
{
    Reader reader(text);
    if (!reader.expect('{')) return std::nullopt;
    auto o = reader.pair();
    if (!o || !reader.expect(',')) return std::nullopt;
    auto s = reader.pair();
    if (!s || !reader.expect('}') || !reader.atEnd()) return std::nullopt;
    return Rect(o->first, o->second, s->first, s->second);
}

IntRect IntRect::intersection(const IntRect& other) const
{
    int x0 = std::max(x, other.x), y0 = std::max(y, other.y);
    int x1 = std::min(x + width, other.x + other.width), y1 = std::min(y + height, other.y + other.height);
    if (x1 <= x0 || y1 <= y0) return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace gfx
