#include "VXToneCurve.h"

#include "DispatchQueue.h"
#include "Pipeline/VXToneCurveSpline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const kIsEditedKey = "isEdited";
const char* const kControlPointsKey = "controlPoints";
const char* const kPowerKey = "power";

// Two scaled inputs closer than this are one knot.
constexpr double kSameInput = 1e-9;

double numberOrNaN(const base::Value& v)
{
    return v.isNumber() ? v.asDouble() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

VXToneCurveTable::VXToneCurveTable(std::unique_ptr<float[]> buffer, long count)
    : m_elements(std::move(buffer))
    , m_numElements(count)
{
}

VXToneCurve::VXToneCurve(std::vector<gfx::Point> points, double power)
    : m_controlPoints(std::move(points))
    , m_power(power)
{
}

std::shared_ptr<VXToneCurve> VXToneCurve::curveWithPoints(std::vector<gfx::Point> points, double power)
{
    return std::shared_ptr<VXToneCurve>(new VXToneCurve(std::move(points), power));
}

std::shared_ptr<VXToneCurveTable> VXToneCurve::tableWithNumberOfElements(long n) const
{
    if (n <= 0)
        return nullptr;
    auto buffer = CreatePreparedSplineCurve(m_controlPoints, n, VXToneCurvePowerFunction(m_power));
    if (!buffer)
        return nullptr;
    return std::make_shared<VXToneCurveTable>(std::move(buffer), n);
}

bool VXToneCurve::isIdentical() const
{
    if (m_isEdited)
        return false;
    return m_controlPoints.size() == 2 && m_controlPoints[0] == gfx::Point { 0, 0 }
        && m_controlPoints[1] == gfx::Point { 1, 1 } && m_power == 0.5;
}

bool VXToneCurve::isEqual(const VXToneCurve& other) const
{
    return m_power == other.m_power && m_controlPoints == other.m_controlPoints;
}

std::uint64_t VXToneCurve::hash() const
{
    // Unsigned integer parts; values outside the unsigned range count as 0.
    auto part = [](double v) -> std::uint64_t {
        double scaled = v * 100000;
        if (!(scaled >= 0) || scaled >= 18446744073709551615.0)
            return 0;
        return static_cast<std::uint64_t>(scaled);
    };
    std::uint64_t h = 0;
    for (const auto& p : m_controlPoints)
        h ^= part(p.x) ^ part(p.y);
    return h ^ part(m_power);
}

std::shared_ptr<VXToneCurve> VXToneCurve::copy() const
{
    auto curve = curveWithPoints(m_controlPoints, m_power);
    curve->m_isEdited = m_isEdited;
    return curve;
}

base::Value VXToneCurve::encodeWithCoder() const
{
    base::Value::Array points;
    for (const auto& p : m_controlPoints)
        points.push_back(base::Value::Array { p.x, p.y });
    base::Value archive;
    archive.set(kIsEditedKey, m_isEdited);
    archive.set(kControlPointsKey, std::move(points));
    archive.set(kPowerKey, m_power);
    return archive;
}

std::shared_ptr<VXToneCurve> VXToneCurve::initWithCoder(const base::Value& archive)
{
    if (!archive.isDictionary() || !archive[kControlPointsKey].isArray() || !archive[kPowerKey].isNumber())
        return nullptr;
    std::vector<gfx::Point> points;
    for (const auto& entry : archive[kControlPointsKey].asArray()) {
        if (entry.count() != 2 || !entry.at(0).isNumber() || !entry.at(1).isNumber())
            return nullptr;
        points.push_back({ entry.at(0).asDouble(), entry.at(1).asDouble() });
    }
    auto curve = curveWithPoints(std::move(points), archive[kPowerKey].asDouble());
    curve->m_isEdited = archive[kIsEditedKey].asBool();
    return curve;
}

base::Value VXToneCurve::storedList() const
{
    base::Value::Array list;
    list.reserve(1 + 2 * m_controlPoints.size());
    list.push_back(m_power);
    for (const auto& p : m_controlPoints) {
        list.push_back(p.x);
        list.push_back(p.y);
    }
    return list;
}

std::shared_ptr<VXToneCurve> VXToneCurve::curveWithStoredList(const base::Value& data, int optionalDataType)
{
    double power = 0.5;
    std::vector<gfx::Point> points;
    const size_t length = optionalDataType == kStoredListType && data.isArray() ? data.count() : 0;
    if (length > 0 && length % 2 == 1) {
        double p = static_cast<float>(numberOrNaN(data.at(0)));
        power = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.5;
        for (size_t i = 1; i + 1 < length; i += 2) {
            double x = static_cast<float>(numberOrNaN(data.at(i)));
            double y = static_cast<float>(numberOrNaN(data.at(i + 1)));
            if (std::isfinite(x) && std::isfinite(y))
                points.push_back({ x, y });
        }
    }
    if (points.size() < 2)
        points = { { 0, 0 }, { 1, 1 } };
    return curveWithPoints(std::move(points), power);
}

// The power's exponent and the spline's second derivatives are the engine's own maths, so
// the curve drawn here and the curve the engine applies agree entry for entry.
double VXToneCurvePowerFunction(double p)
{
    return vxcore::tonecurve::powerToGamma(p);
}

std::vector<double> SecondDerivative(const std::vector<gfx::Point>& p)
{
    std::vector<vxcore::CurvePoint> points;
    points.reserve(p.size());
    for (const gfx::Point& point : p)
        points.push_back({ point.x, point.y });
    return vxcore::tonecurve::secondDerivatives(points);
}

std::unique_ptr<float[]> CreateSplineCurve(const std::vector<gfx::Point>& input, long n)
{
    if (input.size() < 2 || n <= 0)
        return nullptr;
    // Knots at one input become one knot at their mean level.
    std::vector<gfx::Point> p;
    p.reserve(input.size());
    for (size_t i = 0; i < input.size();) {
        size_t j = i + 1;
        double sum = input[i].y;
        while (j < input.size() && std::abs(input[j].x - input[i].x) <= kSameInput)
            sum += input[j++].y;
        p.push_back({ input[i].x, sum / static_cast<double>(j - i) });
        i = j;
    }

    auto s = std::make_unique<float[]>(static_cast<size_t>(n) + 2);
    auto index = [n](double x) { return static_cast<long>(std::clamp(std::trunc(x), 0.0, double(n + 1))); };
    const float last = static_cast<float>(p.back().y / double(n));
    if (p.size() < 2) {
        std::fill(s.get(), s.get() + n + 2, last);
        return s;
    }

    const std::vector<double> y2 = SecondDerivative(p);
    std::vector<vxcore::CurvePoint> knots;
    knots.reserve(p.size());
    for (const gfx::Point& point : p)
        knots.push_back({ point.x, point.y });
    const std::vector<double> slopes = vxcore::tonecurve::monotoneSlopes(knots);
    float* out = s.get();
    auto natural = [&](size_t k, long x) {
        const gfx::Point& a = p[k];
        const gfx::Point& b = p[k + 1];
        const double h = b.x - a.x;
        double t = (x - a.x) / h;
        double u = 1 - t;
        return h * h / 6 * ((t * t * t - t) * y2[k + 1] + (u * u * u - u) * y2[k]) + t * b.y + u * a.y;
    };
    // Where the natural spline would swing far past a stretch's knots, the whole curve follows
    // the shape-preserving cubic, as the engine's does.
    bool swings = false;
    for (size_t k = 0; k + 1 < p.size() && !swings; ++k)
        swings = vxcore::tonecurve::leavesBand(index(p[k].x), index(p[k + 1].x), p[k].y, p[k + 1].y, double(n),
                                               [&](long x) { return natural(k, x); });
    base::DispatchQueue::concurrentPerform(p.size() - 1, [&](size_t k) {
        const gfx::Point& a = p[k];
        const gfx::Point& b = p[k + 1];
        for (long x = index(a.x); x < index(b.x); ++x) {
            double v = swings ? vxcore::tonecurve::hermite(knots[k], knots[k + 1], slopes[k], slopes[k + 1], double(x))
                              : natural(k, x);
            out[x] = std::isnan(v) ? 1.0f : static_cast<float>(vxcore::tonecurve::levelBetween(v, a.y, b.y, double(n)));
        }
    });
    const float first = static_cast<float>(p.front().y / double(n));
    for (long x = 0; x < index(p.front().x); ++x)
        out[x] = first;
    for (long x = index(p.back().x); x <= n - 1; ++x)
        out[x] = last;
    out[n] = out[n + 1] = last;
    return s;
}

std::unique_ptr<float[]> CreatePreparedSplineCurve(const std::vector<gfx::Point>& points, long n, double gamma)
{
    if (points.empty() || n <= 0)
        return nullptr;
    std::vector<gfx::Point> q;
    q.reserve(points.size());
    for (const auto& pt : points) {
        if (std::isnan(pt.x) || std::isnan(pt.y))
            continue;
        double x = std::clamp(pt.x, 0.0, 1.0);
        double y = std::clamp(pt.y, 0.0, 1.0);
        q.push_back({ std::pow(x, 1.0 / gamma), y });
    }
    if (q.empty())
        return nullptr;
    std::stable_sort(q.begin(), q.end(), [](const gfx::Point& a, const gfx::Point& b) { return float(a.x) < float(b.x); });
    for (auto& pt : q) {
        pt.x *= double(n);
        pt.y *= double(n);
    }
    auto t = std::make_unique<float[]>(static_cast<size_t>(n) + 1);
    auto s = CreateSplineCurve(q, n);
    if (!s) {
        // A single point: one flat level.
        std::fill(t.get(), t.get() + n + 1, static_cast<float>(q.front().y / double(n)));
        return t;
    }
    const float invGamma = static_cast<float>(1.0 / gamma);
    const float fn = static_cast<float>(n);
    for (long i = 0; i <= n; ++i) {
        float v = std::pow(static_cast<float>(i) / fn, invGamma) * fn;
        long at = v >= 0 ? (v <= float(n + 1) ? static_cast<long>(v) : n + 1) : 0;
        t[static_cast<size_t>(i)] = s[static_cast<size_t>(at)];
    }
    return t;
}
