#pragma once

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
// N + 2 levels in [0, 1] for points already scaled to [0, N] (empty for fewer than two).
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
