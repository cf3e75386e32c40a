#include "AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace gfx {

AffineTransform::AffineTransform(double a_, double b_, double c_, double d_, double tx_, double ty_)
    : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_)
{
}

AffineTransform AffineTransform::translation(double x, double y) { return { 1, 0, 0, 1, x, y }; }
AffineTransform AffineTransform::scale(double sx, double sy) { return { sx, 0, 0, sy, 0, 0 }; }

AffineTransform AffineTransform::rotation(double radians)
{
    const double cs = std::cos(radians), sn = std::sin(radians);
    return { cs, sn, -sn, cs, 0, 0 };
}

bool AffineTransform::isIdentity() const { return *this == AffineTransform(); }

bool AffineTransform::isEqual(const AffineTransform& o, double tol) const
{
    return std::fabs(a - o.a) <= tol && std::fabs(b - o.b) <= tol && std::fabs(c - o.c) <= tol
        && std::fabs(d - o.d) <= tol && std::fabs(tx - o.tx) <= tol && std::fabs(ty - o.ty) <= tol;
}

bool AffineTransform::isInvertible() const
{
    const double det = determinant();
    return std::isfinite(det) && det != 0;
}

AffineTransform AffineTransform::concatenated(const AffineTransform& t) const
{
    return { a * t.a + b * t.c,         a * t.b + b * t.d,         c * t.a + d * t.c,
             c * t.b + d * t.d,         tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty };
}

AffineTransform AffineTransform::translatedBy(double x, double y) const { return translation(x, y).concatenated(*this); }
AffineTransform AffineTransform::scaledBy(double sx, double sy) const { return scale(sx, sy).concatenated(*this); }
AffineTransform AffineTransform::rotatedBy(double r) const { return rotation(r).concatenated(*this); }

AffineTransform AffineTransform::inverted(bool* ok) const
{
    const double det = determinant();
    if (!std::isfinite(det) || det == 0) {
        if (ok) *ok = false;
        return {};
    }
    if (ok) *ok = true;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return { ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id) };
}

Point AffineTransform::apply(const Point& p) const { return { a * p.x + c * p.y + tx, b * p.x + d * p.y + ty }; }

Size AffineTransform::apply(const Size& s) const
{
    return { a * s.width + c * s.height, b * s.width + d * s.height };
}

Rect AffineTransform::apply(const Rect& r) const
{
    if (r.isNull()) return r;
    const Point corners[4] = { apply(Point { r.minX(), r.minY() }), apply(Point { r.maxX(), r.minY() }),
                               apply(Point { r.minX(), r.maxY() }), apply(Point { r.maxX(), r.maxY() }) };
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// Solves the 3×3 system m·x = v by Cramer's rule; false when singular.
bool solve3(const double m[3][3], const double v[3], double out[3])
{
    auto det3 = [](const double k[3][3]) {
        return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) - k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0])
            + k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
    };
    const double det = det3(m);
    double scaleRef = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) scaleRef = std::max(scaleRef, std::fabs(m[i][j]));
    if (!std::isfinite(det) || std::fabs(det) <= 1e-12 * scaleRef * scaleRef * scaleRef) return false;
    for (int col = 0; col < 3; ++col) {
        double k[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) k[i][j] = j == col ? v[i] : m[i][j];
        out[col] = det3(k) / det;
    }
    return true;
}

} // namespace

AffineTransform AffineTransform::affineTransformForTransformPoints(std::span<const Point> from,
                                                                   std::span<const Point> to)
{
    const AffineTransform zero(0, 0, 0, 0, 0, 0);
    if (from.size() < 3 || from.size() != to.size()) return zero;
    // Least squares over rows (x, y, 1): normal equations MᵀM·p = Mᵀv, once for the x
    // outputs (a, c, tx) and once for the y outputs (b, d, ty). With three points the fit
    // is exact. Points are centred first to keep the system well conditioned.
    Point mean;
    for (const Point& p : from) mean = mean + p;
    mean = mean * (1.0 / from.size());
    double m[3][3] = {};
    double vx[3] = {}, vy[3] = {};
    for (size_t i = 0; i < from.size(); ++i) {
        const double row[3] = { from[i].x - mean.x, from[i].y - mean.y, 1 };
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) m[r][k] += row[r] * row[k];
            vx[r] += row[r] * to[i].x;
            vy[r] += row[r] * to[i].y;
        }
    }
    double px[3], py[3];
    if (!solve3(m, vx, px) || !solve3(m, vy, py)) return zero;
    // Undo the centring: x' = a(x - mx) + c(y - my) + t.
    AffineTransform t(px[0], py[0], px[1], py[1], 0, 0);
    t.tx = px[2] - px[0] * mean.x - px[1] * mean.y;
    t.ty = py[2] - py[0] * mean.x - py[1] * mean.y;
    return t;
}

bool AffineTransform::obtainScale(Size& scaleOut, double& rotationOut) const
{
    const double sx = std::hypot(a, b);
    const double det = determinant();
    if (!std::isfinite(sx) || !std::isfinite(det) || !std::isfinite(tx) || !std::isfinite(ty)) return false;
    if (sx <= 1e-12 || std::fabs(det) <= 1e-12 * std::max(1.0, sx * sx)) return false;
    scaleOut = { sx, det / sx };
    rotationOut = std::atan2(b, a);
    return true;
}

} // namespace gfx
