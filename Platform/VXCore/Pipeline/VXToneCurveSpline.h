#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vxcore {

struct CurvePoint {
    double x = 0;
    double y = 0;
};

// Tone curves: control points joined by a natural cubic spline, bent by a "power" that
// moves the midtones (0.5 is neutral). Stored in a curve parameter's optional data as
// [power, x0, y0, x1, y1, ...].
namespace tonecurve {

// More control points than any curve editor makes; longer lists are not curves.
constexpr size_t kMaximumCurvePoints = 64;

// Exponent for a power value: 3.5 at 0, 1 at 0.5, 0.25 at 1.
double powerToGamma(double power);
// Second derivatives of the natural cubic spline through points sorted by x (empty for
// fewer than two points).
std::vector<double> secondDerivatives(const std::vector<CurvePoint>& points);
// A spline value v between the scaled knot levels `from` and `to`, kept within those two
// levels and returned as a level in [0, 1].
double levelBetween(double v, double from, double to, double n);
// Slopes at the knots (sorted by x, distinct x) of a shape-preserving cubic: zero where the
// curve turns, never steep enough to swing past a neighbouring knot.
std::vector<double> monotoneSlopes(const std::vector<CurvePoint>& points);
// The cubic between knots a and b with slopes ma and mb there, at x.
double hermite(const CurvePoint& a, const CurvePoint& b, double ma, double mb, double x);
// Whether a stretch of spline between knot levels ya and yb (scaled to N), sampled at the
// integer inputs [from, to), swings past either level by more than a hundredth of the
// whole range (an ordinary curve's bend stays within its knots; a knot set close beside
// another swings the natural spline past them and would clip whole tone ranges).
template <typename Value>
bool leavesBand(long from, long to, double ya, double yb, double n, Value&& value)
{
    const double low = std::min(ya, yb), high = std::max(ya, yb), slack = 0.01 * n;
    for (long x = from; x < to; ++x) {
        const double v = value(x);
        if (v < low - slack || v > high + slack)
            return true;
    }
    return false;
}
// N + 2 levels in [0, 1] for points already scaled to [0, N] (empty for fewer than two).
// Between two knots the levels stay within those knots' levels; where the natural spline
// would swing far past them (a knot set close beside another), the whole curve follows the
// shape-preserving cubic instead.
std::vector<float> splineTable(const std::vector<CurvePoint>& scaledPoints, int n);
// N + 1 output levels in [0, 1] for relative control points and a power (empty for no
// points).
std::vector<float> preparedTable(const std::vector<CurvePoint>& points, int n, double gamma);

// Reads a stored list; fewer than two points give the identity points (0, 0), (1, 1).
void parseStoredList(const std::vector<double>& list, std::vector<CurvePoint>& points, double& power);
// True when the list describes the identity curve at neutral power.
bool isIdentity(const std::vector<double>& list);

} // namespace tonecurve
} // namespace vxcore
