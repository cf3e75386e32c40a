// The risk estimate: how much of what the filter took away each region keeps, from an
// estimate of the result's error against the clean picture that needs no clean picture.
//
// For a picture y = x + n with noise n of covariance Σ, and a result h(y), Stein's unbiased
// risk estimate says E‖h(y) − x‖² = E[‖h(y) − y‖² − tr Σ + 2 tr(Σ J)], J the Jacobian of h.
// The noisy picture itself (h = y) has the risk tr Σ: the noise, the ceiling every result is
// held under. Mixing the first pass's result f₁ and the frequency pass's f₂ into
// h = y + a (f₁ − y) + b (f₂ − f₁), the risk over a window is the quadratic
//   a² U + 2ab X + b² Z + V − 2a (V − T₁) − 2b (T₁ − T₂)
// with U, Z, X the sums of (f₁ − y)², (f₂ − f₁)² and their product, V the noise's variance and
// T the window's share of tr(Σ J) of each pass. T comes from a second run of the whole filter
// on the picture plus a small perturbation εc shaped like the noise (c of covariance Σ):
// c · (f(y + εc) − f(y)) / ε sums to it over the window (a Monte-Carlo estimate of the
// divergence). Each pixel takes the a and b in [0, 1] that make its window's risk least:
// where a pass adds more error than it takes away, less of it, down to the input itself.

#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

namespace {

// The a and b in [0, 1] that make a² U + 2ab X + b² Z − 2a P − 2b Q least.
void quietusLeastRisk(double U, double X, double Z, double P, double Q, float& a, float& b)
{
    auto risk = [&](double s, double t) { return s * s * U + 2 * s * t * X + t * t * Z - 2 * s * P - 2 * t * Q; };
    auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    double bestA = 0, bestB = 0, best = 0;
    auto consider = [&](double s, double t) {
        const double r = risk(s, t);
        if (r < best) {
            best = r;
            bestA = s;
            bestB = t;
        }
    };
    // Inside the square, where the gradient vanishes.
    const double det = U * Z - X * X;
    if (det > 1e-12 * (U * Z + 1e-30)) {
        const double s = (P * Z - Q * X) / det, t = (Q * U - P * X) / det;
        if (s >= 0 && s <= 1 && t >= 0 && t <= 1)
            consider(s, t);
    }
    // On its edges: one of the two held at 0 or 1, the other at its best there.
    for (double t : { 0.0, 1.0 })
        if (U > 0)
            consider(clamp01((P - t * X) / U), t);
    for (double s : { 0.0, 1.0 })
        if (Z > 0)
            consider(s, clamp01((Q - s * X) / Z));
    a = static_cast<float>(bestA);
    b = static_cast<float>(bestB);
}

// Three draws of ±1 (for luminance and the two colour planes) for a cell of a level's grid,
// the same wherever a tile puts it: bits of one hash of the cell.
inline uint64_t quietusCellDraws(long long x, long long y, int level)
{
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(y) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<uint64_t>(level + 1) * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}
// The draw of a bit, without a branch (the draws are as likely one way as the other).
inline float quietusDraw(uint64_t draws, int bit) { return 1.0f - 2.0f * static_cast<float>(static_cast<int>((draws >> bit) & 1)); }

} // namespace

// Noise of the measured shape: white on the full-resolution grid and held over the cells of
// the half and quarter grids (as an encoder leaves coarser noise in luminance and, more, in
// colour), each weighed so that the finest diagonal detail of every level shows the noise
// measured for it (white noise of level σ shows σ / 2 on the next coarser level: what a level
// shows beyond that is its own).
QuietusProbeShape::QuietusProbeShape(const QuietusLevels* levels, int count, long long gx, long long gy)
    : m_count(std::clamp(count, 1, kQuietusLevels))
    , m_gx(gx)
    , m_gy(gy)
{
    auto steps = std::make_shared<std::vector<Step>>(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        // The brightness at the middle of the step, on the luminance plane's scale.
        const float t = (i + 0.5f) * (kQuietusBands - 1) / kSteps;
        const float luma = (t + 0.5f) * (1.7320508f / kQuietusBands);
        Step& step = (*steps)[i];
        float finerY = 0, finerC = 0;
        step.varianceY = step.varianceC = 0;
        for (int l = 0; l < kQuietusLevels; ++l) {
            float sigmaY = 0, sigmaC = 0;
            if (l < m_count)
                levels[l].at(luma, sigmaY, sigmaC);
            const float aY = std::max(0.0f, sigmaY * sigmaY - 0.25f * finerY), aC = std::max(0.0f, sigmaC * sigmaC - 0.25f * finerC);
            finerY = sigmaY * sigmaY;
            finerC = sigmaC * sigmaC;
            step.luma[l] = std::sqrt(aY);
            step.colour[l] = std::sqrt(aC);
            step.varianceY += aY;
            step.varianceC += aC;
        }
    }
    m_steps = std::move(steps);
}
void QuietusProbeShape::at(int x, int y, float luma, float probe[3], float& varianceY, float& varianceC) const
{
    const float t = clampFinite(luma * (kQuietusBands / 1.7320508f) - 0.5f, 0.0f, float(kQuietusBands - 1));
    const Step& step = (*m_steps)[std::min(kSteps - 1, static_cast<int>(t * (kSteps / float(kQuietusBands - 1))))];
    float cY = 0, c1 = 0, c2 = 0;
    for (int l = 0; l < m_count; ++l) {
        const uint64_t draws = quietusCellDraws((m_gx + x) >> l, (m_gy + y) >> l, l);
        cY += step.luma[l] * quietusDraw(draws, 7);
        c1 += step.colour[l] * quietusDraw(draws, 23);
        c2 += step.colour[l] * quietusDraw(draws, 45);
    }
    probe[0] = cY;
    probe[1] = c1;
    probe[2] = c2;
    varianceY = step.varianceY;
    varianceC = step.varianceC;
}

void quietusRiskBlend(QuietusPlanes& out, const QuietusRiskInput& in, QuietusRegion area, int radius)
{
    const QuietusPlanes& y = *in.noisy;
    const int W = y.W;
    area = quietusClipped(area, W, y.H);
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        return;
    // The terms over the windows of the area's pixels (the planes' edges count as nought
    // beyond them), row by row: each row's sums across the window into a ring of the
    // window's rows, and the sums down it kept as the window moves down.
    const QuietusRegion terms = quietusClipped(quietusGrown(area, radius), W, y.H);
    const int w = terms.x1 - terms.x0, ringRows = 2 * radius + 1;
    const bool second = in.second && in.secondProbed;
    // Per pixel: luminance's U, X, Z, V, T₁, T₂, then colour's U, V, T₁.
    constexpr int kTerms = 9;
    thread_local std::vector<float> row, ring;
    thread_local std::vector<double> down;
    row.assign(static_cast<size_t>(kTerms) * w, 0.0f);
    ring.assign(static_cast<size_t>(kTerms) * w * ringRows, 0.0f);
    down.assign(static_cast<size_t>(kTerms) * w, 0.0);
    const float inverse = 1.0f / in.epsilon;
    const float* Y = y.plane(0);
    const float* F1 = in.first->plane(0);
    const float* P1 = in.firstProbed->plane(0);
    auto termsOfRow = [&](int py) {
        std::fill(row.begin(), row.end(), 0.0f);
        if (py < terms.y0 || py >= terms.y1)
            return;
        for (int px = terms.x0; px < terms.x1; ++px) {
            const size_t i = static_cast<size_t>(py) * W + px, a = static_cast<size_t>(px - terms.x0);
            float c[3], vY, vC;
            in.probe.at(px, py, Y[i], c, vY, vC);
            if (in.luma) {
                const float y0 = Y[i], f1 = F1[i];
                const float f2 = second ? in.second[i] : f1;
                const float u = f1 - y0, z = f2 - f1;
                const float t1 = c[0] * (P1[i] - f1) * inverse;
                row[a] = u * u;
                row[w + a] = u * z;
                row[2 * w + a] = z * z;
                row[3 * w + a] = vY;
                row[4 * w + a] = t1;
                row[5 * w + a] = second ? c[0] * (in.secondProbed[i] - f2) * inverse : t1;
            }
            if (in.colour) {
                float uu = 0, t = 0;
                for (int k = 1; k < 3; ++k) {
                    const float f = in.first->plane(k)[i], u = f - y.plane(k)[i];
                    uu += u * u;
                    t += c[k] * (in.firstProbed->plane(k)[i] - f) * inverse;
                }
                row[6 * w + a] = uu;
                row[7 * w + a] = 2 * vC;
                row[8 * w + a] = t;
            }
        }
    };
    for (int py = terms.y0; py < area.y1 + radius; ++py) {
        termsOfRow(py);
        float* slot = ring.data() + static_cast<size_t>((py - terms.y0) % ringRows) * kTerms * w;
        // The terms' moving sums side by side, so that no sum waits on the one before.
        double sum[kTerms] {};
        for (int k = 0; k < kTerms; ++k) {
            const float* t = row.data() + static_cast<size_t>(k) * w;
            for (int x = 0; x < std::min(radius, w); ++x)
                sum[k] += t[x];
        }
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < kTerms; ++k) {
                const size_t at = static_cast<size_t>(k) * w + x;
                const float* t = row.data() + at;
                if (x + radius < w)
                    sum[k] += t[radius];
                down[at] += sum[k] - slot[at];
                slot[at] = static_cast<float>(sum[k]);
                if (x - radius >= 0)
                    sum[k] -= t[-radius];
            }
        const int oy = py - radius;
        if (oy < area.y0)
            continue;
        for (int px = area.x0; px < area.x1; ++px) {
            const size_t i = static_cast<size_t>(oy) * W + px, a = static_cast<size_t>(px - terms.x0);
            auto sumOf = [&](int k) { return down[static_cast<size_t>(k) * w + a]; };
            if (in.luma) {
                float wa = 0, wb = 0;
                const double V = sumOf(3), T1 = sumOf(4), T2 = sumOf(5);
                quietusLeastRisk(sumOf(0), sumOf(1), second ? sumOf(2) : 0.0, V - T1, second ? T1 - T2 : 0.0, wa, wb);
                const float y0 = Y[i], f1 = F1[i], f2 = second ? in.second[i] : f1;
                out.plane(0)[i] = y0 + wa * (f1 - y0) + wb * (f2 - f1);
            }
            if (in.colour) {
                const double U = sumOf(6), P = sumOf(7) - sumOf(8);
                const float wa = U > 0 && P > 0 ? static_cast<float>(std::min(1.0, P / U)) : 0.0f;
                for (int k = 1; k < 3; ++k) {
                    const float y0 = y.plane(k)[i];
                    out.plane(k)[i] = y0 + wa * (in.first->plane(k)[i] - y0);
                }
            }
        }
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
