#include "VXToneCurveSpline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vxcore::tonecurve {

double powerToGamma(double p)
{
    return 1.0 - (p - 0.5) * (p > 0.5 ? 1.5 : 5.0);
}

std::vector<double> secondDerivatives(const std::vector<CurvePoint>& p)
{
    const size_t n = p.size();
    if (n < 2)
        return {};
    std::vector<double> m(n * 3, 0.0), r(n, 0.0);
    m[0 * 3 + 1] = 1;
    m[(n - 1) * 3 + 1] = 1;
    for (size_t i = 1; i + 1 < n; ++i) {
        m[i * 3 + 0] = (p[i].x - p[i - 1].x) / 6;
        m[i * 3 + 1] = (p[i + 1].x - p[i - 1].x) / 3;
        m[i * 3 + 2] = (p[i + 1].x - p[i].x) / 6;
        r[i] = (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x) - (p[i].y - p[i - 1].y) / (p[i].x - p[i - 1].x);
    }
    for (size_t i = 1; i < n; ++i) {
        double k = m[i * 3 + 0] / m[(i - 1) * 3 + 1];
        m[i * 3 + 1] -= k * m[(i - 1) * 3 + 2];
        m[i * 3 + 0] = 0;
        r[i] -= k * r[i - 1];
    }
    for (size_t i = n - 1; i-- > 0;) {
        double k = m[i * 3 + 2] / m[(i + 1) * 3 + 1];
        m[i * 3 + 1] -= k * m[(i + 1) * 3 + 0];
        m[i * 3 + 2] = 0;
        r[i] -= k * r[i + 1];
    }
    std::vector<double> y2(n);
    for (size_t i = 0; i < n; ++i)
        y2[i] = r[i] / m[i * 3 + 1];
    return y2;
}

double levelBetween(double v, double from, double to, double n)
{
    // Between two knots the curve keeps to their levels: a knot placed close beside another
    // would otherwise swing the natural spline far past both and clip it to black or white.
    v = std::clamp(v, std::min(from, to), std::max(from, to));
    return std::min(std::max(v, 0.0), n) / n;
}

std::vector<double> monotoneSlopes(const std::vector<CurvePoint>& p)
{
    const size_t n = p.size();
    std::vector<double> m(n, 0.0);
    if (n < 2)
        return m;
    std::vector<double> h(n - 1), d(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        h[k] = p[k + 1].x - p[k].x;
        d[k] = (p[k + 1].y - p[k].y) / h[k];
    }
    for (size_t k = 1; k + 1 < n; ++k) {
        if (d[k - 1] * d[k] <= 0)
            continue;
        // Weighted harmonic mean of the neighbouring secants.
        const double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
        m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
    auto end = [](double h0, double h1, double d0, double d1) {
        double slope = ((2 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (slope * d0 <= 0)
            return 0.0;
        if (d0 * d1 <= 0 && std::abs(slope) > 3 * std::abs(d0))
            return 3 * d0;
        return slope;
    };
    if (n == 2) {
        m[0] = m[1] = d[0];
    } else {
        m[0] = end(h[0], h[1], d[0], d[1]);
        m[n - 1] = end(h[n - 2], h[n - 3], d[n - 2], d[n - 3]);
    }
    return m;
}

double hermite(const CurvePoint& a, const CurvePoint& b, double ma, double mb, double x)
{
    const double h = b.x - a.x;
    const double t = (x - a.x) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * a.y + (t3 - 2 * t2 + t) * h * ma + (-2 * t3 + 3 * t2) * b.y + (t3 - t2) * h * mb;
}

std::vector<float> splineTable(const std::vector<CurvePoint>& input, int n)
{
    if (input.size() < 2 || n <= 0)
        return {};
    // Knots at one input (possible in stored data) become one knot at their mean level, so
    // no span below is zero.
    std::vector<CurvePoint> p;
    for (size_t i = 0; i < input.size();) {
        size_t j = i + 1;
        double sum = input[i].y;
        while (j < input.size() && std::abs(input[j].x - input[i].x) <= 1e-9)
            sum += input[j++].y;
        p.push_back({ input[i].x, sum / static_cast<double>(j - i) });
        i = j;
    }
    if (p.size() < 2)
        return std::vector<float>(static_cast<size_t>(n) + 2, static_cast<float>(p.front().y / n));
    std::vector<double> y2 = secondDerivatives(p);
    const std::vector<double> slopes = monotoneSlopes(p);
    std::vector<float> s(static_cast<size_t>(n) + 2, 0.0f);
    auto clampIndex = [n](long v) { return std::clamp<long>(v, 0, n + 1); };
    auto natural = [&](size_t k, long x) {
        const CurvePoint& a = p[k];
        const CurvePoint& b = p[k + 1];
        double h = b.x - a.x;
        double t = (x - a.x) / h;
        return h * h / 6 * ((t * t * t - t) * y2[k + 1] + ((1 - t) * (1 - t) * (1 - t) - (1 - t)) * y2[k])
            + t * b.y + (1 - t) * a.y;
    };
    // One stretch swinging far past its knots makes the whole curve shape-preserving.
    bool swings = false;
    for (size_t k = 0; k + 1 < p.size() && !swings; ++k)
        swings = leavesBand(clampIndex(static_cast<long>(std::trunc(p[k].x))), clampIndex(static_cast<long>(std::trunc(p[k + 1].x))),
                            p[k].y, p[k + 1].y, n, [&](long x) { return natural(k, x); });
    for (size_t k = 0; k + 1 < p.size(); ++k) {
        const CurvePoint& a = p[k];
        const CurvePoint& b = p[k + 1];
        long from = clampIndex(static_cast<long>(std::trunc(a.x)));
        long to = clampIndex(static_cast<long>(std::trunc(b.x)));
        for (long x = from; x < to; ++x) {
            double v = swings ? hermite(a, b, slopes[k], slopes[k + 1], double(x)) : natural(k, x);
            s[x] = std::isnan(v) ? 1.0f : static_cast<float>(levelBetween(v, a.y, b.y, n));
        }
    }
    long first = clampIndex(static_cast<long>(std::trunc(p.front().x)));
    for (long x = 0; x < first; ++x)
        s[x] = static_cast<float>(p.front().y / n);
    long last = clampIndex(static_cast<long>(std::trunc(p.back().x)));
    float lastLevel = static_cast<float>(p.back().y / n);
    for (long x = last; x <= n - 1; ++x)
        s[x] = lastLevel;
    s[n] = s[n + 1] = lastLevel;
    return s;
}

std::vector<float> preparedTable(const std::vector<CurvePoint>& points, int n, double gamma)
{
    if (points.empty() || n <= 0)
        return {};
    std::vector<CurvePoint> q;
    q.reserve(points.size());
    for (const auto& pt : points) {
        double x = std::clamp(pt.x, 0.0, 1.0);
        double y = std::clamp(pt.y, 0.0, 1.0);
        q.push_back({ std::pow(x, 1.0 / gamma), y });
    }
    std::stable_sort(q.begin(), q.end(), [](const CurvePoint& a, const CurvePoint& b) { return float(a.x) < float(b.x); });
    for (auto& pt : q) {
        pt.x *= n;
        pt.y *= n;
    }
    std::vector<float> s = splineTable(q, n);
    std::vector<float> t(static_cast<size_t>(n) + 1, 0.0f);
    if (s.empty()) {
        // A single point: a flat level.
        std::fill(t.begin(), t.end(), static_cast<float>(q.front().y / n));
        return t;
    }
    const float invGamma = static_cast<float>(1.0 / gamma);
    for (int i = 0; i <= n; ++i) {
        float v = std::pow(static_cast<float>(i) / static_cast<float>(n), invGamma);
        int idx = std::clamp(static_cast<int>(std::trunc(v * n)), 0, n + 1);
        t[i] = s[idx];
    }
    return t;
}

void parseStoredList(const std::vector<double>& list, std::vector<CurvePoint>& points, double& power)
{
    points.clear();
    power = 0.5;
    if (!list.empty() && list.size() % 2 == 1 && list.size() <= 2 * kMaximumCurvePoints + 1) {
        // Stored data is untrusted: an overlong list is not a curve; a power that is not a number
        // is neutral, others stay in [0, 1]; points that are not numbers are left out.
        double p = static_cast<float>(list[0]);
        power = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.5;
        for (size_t i = 1; i + 1 < list.size(); i += 2) {
            double x = static_cast<float>(list[i]);
            double y = static_cast<float>(list[i + 1]);
            if (std::isfinite(x) && std::isfinite(y))
                points.push_back({ x, y });
        }
    }
    if (points.size() < 2)
        points = { { 0, 0 }, { 1, 1 } };
}

bool isIdentity(const std::vector<double>& list)
{
    std::vector<CurvePoint> pts;
    double power = 0.5;
    parseStoredList(list, pts, power);
    return std::abs(power - 0.5) < 1e-6 && pts.size() == 2 && pts[0].x == 0 && pts[0].y == 0 && pts[1].x == 1 && pts[1].y == 1;
}

} // namespace vxcore::tonecurve
