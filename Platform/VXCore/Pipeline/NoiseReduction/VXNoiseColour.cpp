// Colour led by luminance.

#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

// Colour led by luminance: in each window of radius rg the colour planes are taken as a
// straight function of luminance (a guided filter, the smoothed luminance the guide), so
// that colour follows luminance's edges, which a JPEG's half-resolution colour blurs, and
// is flattened where luminance is flat: luminance varying by less than its noise level
// leaves colour the window's mean. Colour that luminance does not explain is not all noise:
// where it varies in a window by well more than the colour noise (colour texture such as
// autumn leaves, an edge between colours of one brightness) that share of it is kept, as a
// Wiener filter keeps what stands above the noise. Works over `area`; `share` of the change
// is kept.
// How many colour noise variances colour unexplained by luminance is taken to hold.
constexpr float kQuietusGuideNoise = 8.0f;
// The colour noise this step reckons with is at most this share of luminance's: the colour
// planes carry no more noise than luminance does when R, G and B carry the same, a JPEG's
// colour samples are means of four pixels (half the noise) rounded more coarsely, and the
// coarse levels have smoothed colour before. Colour measured as noisier than that is colour
// texture the measure took for noise, as a picture of small coloured squares of one
// brightness shows: it is kept, not flattened.
constexpr float kQuietusGuideColourCap = 1.0f / 3.0f;
void quietusGuideColour(QuietusPlanes& p, QuietusRegion area, int rg, const QuietusLevels& levels, float share)
{
    const int W = p.W;
    area = quietusClipped(area, W, p.H);
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    // (A window of up to 63 rows: far wider than colour led by luminance ever takes.)
    if (w < 1 || h < 1 || rg < 1 || rg > 31 || share <= 0)
        return;
    const float* Y = p.plane(0);
    float* C1 = p.plane(1);
    float* C2 = p.plane(2);
    // Per pixel, for the window centred on it (clamped to the area), each colour plane's
    // model: colour = a · luminance + b + k · colour; each pixel then takes the mean of the
    // models of the windows it lies in. Sums over a window are taken along its rows, then
    // down its columns, from rings of the window's rows: the rows' sums of the planes (from
    // the colour planes as they were: a row changes only once every window over it is
    // fitted), and the rows' sums of the models.
    const int side = 2 * rg + 1;
    constexpr int kSums = 8, kModel = 6;
    thread_local std::vector<float> planeSums, modelSums, counts, line;
    planeSums.resize(static_cast<size_t>(side) * kSums * w);
    modelSums.resize(static_cast<size_t>(side) * kModel * w);
    counts.resize(static_cast<size_t>(w));
    line.resize(static_cast<size_t>(kModel) * w);
    for (int x = area.x0; x < area.x1; ++x)
        counts[x - area.x0] = float(std::min(area.x1, x + rg + 1) - std::max(area.x0, x - rg));
    auto rowsAround = [&](int y, int& from, int& to) {
        from = std::max(area.y0, y - rg);
        to = std::min(area.y1, y + rg + 1);
    };
    // Sums along a row of `count` quantities of w values each (`in`), the window clamped to
    // the area, into `out`.
    auto alongRow = [&](const float* in, int count, float* out) {
        for (int k = 0; k < count; ++k) {
            const float* v = in + static_cast<size_t>(k) * w;
            float* o = out + static_cast<size_t>(k) * w;
            auto clamped = [&](int x) {
                float sum = 0;
                for (int d = std::max(0, x - rg); d <= std::min(w - 1, x + rg); ++d)
                    sum += v[d];
                return sum;
            };
            for (int x = 0; x < std::min(rg, w); ++x)
                o[x] = clamped(x);
            // Away from the ends eight sums at a time (each in the same order as at the
            // ends, the leftmost first).
            int x = rg;
            for (; x + 8 <= w - rg; x += 8) {
                QuietusEight sum = quietusLoadEight(v + x - rg);
                for (int d = 1 - rg; d <= rg; ++d)
                    sum += quietusLoadEight(v + x + d);
                quietusStoreEight(o + x, sum);
            }
            for (; x < w - rg; ++x) {
                float sum = v[x - rg];
                for (int d = 1 - rg; d <= rg; ++d)
                    sum += v[x + d];
                o[x] = sum;
            }
            for (int x = std::max(rg, w - rg); x < w; ++x)
                o[x] = clamped(x);
        }
    };
    thread_local std::vector<float> values;
    values.resize(static_cast<size_t>(kSums) * w);
    auto sumPlanes = [&](int v) {
        const size_t row = static_cast<size_t>(v) * W + area.x0;
        for (int x = 0; x < w; ++x) {
            const float vY = Y[row + x], v1 = C1[row + x], v2 = C2[row + x];
            values[x] = vY;
            values[w + x] = v1;
            values[2 * w + x] = v2;
            values[3 * w + x] = vY * vY;
            values[4 * w + x] = vY * v1;
            values[5 * w + x] = vY * v2;
            values[6 * w + x] = v1 * v1;
            values[7 * w + x] = v2 * v2;
        }
        alongRow(values.data(), kSums, planeSums.data() + static_cast<size_t>(v % side) * kSums * w);
    };
    // The fits and the models' use, for one pixel (V a float) or eight side by side (V eight
    // floats), lane by lane the same arithmetic.
    auto positive = [](auto v) {
        using V = decltype(v);
        if constexpr (std::is_same_v<V, float>)
            return std::max(0.0f, v);
        else
            return v > 0.0f ? v : V {};
    };
    // The sums of `count` planes of `rows` at x, down the rows, and how many pixels they hold.
    auto sumDown = [&](auto lanes, int x, const float* rows[], int rowCount, int count, decltype(lanes)* sums) {
        using V = decltype(lanes);
        for (int u = 0; u < rowCount; ++u)
            for (int k = 0; k < count; ++k)
                sums[k] += quietusLoadLanes<V>(rows[u] + static_cast<size_t>(k) * w + x);
        return quietusLoadLanes<V>(counts.data() + x) * float(rowCount);
    };
    auto fitAt = [&](auto lanes, int x, const float* rows[], int rowCount, float* model) {
        using V = decltype(lanes);
        constexpr int kLanes = std::is_same_v<V, float> ? 1 : 8;
        V sum[kSums] {};
        const V n = sumDown(V {}, x, rows, rowCount, kSums, sum);
        const V mY = sum[0] / n, m1 = sum[1] / n, m2 = sum[2] / n;
        V eps, noiseC;
        for (int lane = 0; lane < kLanes; ++lane) {
            float sigmaY, sigmaC;
            if constexpr (kLanes == 1)
                levels.at(mY, sigmaY, sigmaC);
            else
                levels.at(mY[lane], sigmaY, sigmaC);
            const float colourNoise = std::min(sigmaC, kQuietusGuideColourCap * sigmaY);
            if constexpr (kLanes == 1) {
                eps = sigmaY * sigmaY;
                noiseC = kQuietusGuideNoise * colourNoise * colourNoise;
            } else {
                eps[lane] = sigmaY * sigmaY;
                noiseC[lane] = kQuietusGuideNoise * colourNoise * colourNoise;
            }
        }
        const V varY = positive(sum[3] / n - mY * mY);
        auto fit = [&](V sYC, V sCC, V mC, int at) {
            const V cov = sYC / n - mY * mC;
            const V a = cov / (varY + eps);
            // What the straight function leaves unexplained, and the share of it kept.
            const V rest = positive(sCC / n - mC * mC - a * cov);
            V k;
            if constexpr (kLanes == 1)
                k = rest > noiseC ? 1.0f - noiseC / rest : 0.0f;
            else
                k = rest > noiseC ? 1.0f - noiseC / rest : V {};
            quietusStoreLanes(model + static_cast<size_t>(at) * w + x, a * (1.0f - k));
            quietusStoreLanes(model + static_cast<size_t>(at + 1) * w + x, (mC - a * mY) * (1.0f - k));
            quietusStoreLanes(model + static_cast<size_t>(at + 2) * w + x, k);
        };
        fit(sum[4], sum[6], m1, 0);
        fit(sum[5], sum[7], m2, 3);
    };
    auto fitRow = [&](int v) {
        int from, to;
        rowsAround(v, from, to);
        const float* rows[64];
        const int rowCount = std::min(to - from, 64);
        for (int u = 0; u < rowCount; ++u)
            rows[u] = planeSums.data() + static_cast<size_t>((from + u) % side) * kSums * w;
        float* model = line.data();
        int x = 0;
        for (; x + 8 <= w; x += 8)
            fitAt(QuietusEight {}, x, rows, rowCount, model);
        for (; x < w; ++x)
            fitAt(0.0f, x, rows, rowCount, model);
        alongRow(model, kModel, modelSums.data() + static_cast<size_t>(v % side) * kModel * w);
    };
    auto applyAt = [&](auto lanes, int x, const float* rows[], int rowCount, size_t row) {
        using V = decltype(lanes);
        auto load = [](const float* p) { return quietusLoadLanes<V>(p); };
        V m[kModel] {};
        const V n = sumDown(V {}, x, rows, rowCount, kModel, m);
        const size_t i = row + x;
        const V y = load(Y + i), c1 = load(C1 + i), c2 = load(C2 + i);
        const V g1 = (m[0] * y + m[1] + m[2] * c1) / n;
        const V g2 = (m[3] * y + m[4] + m[5] * c2) / n;
        quietusStoreLanes(C1 + i, c1 + (g1 - c1) * share);
        quietusStoreLanes(C2 + i, c2 + (g2 - c2) * share);
    };
    int summed = area.y0, fitted = area.y0;
    for (int y = area.y0; y < area.y1; ++y) {
        for (; fitted < std::min(area.y1, y + rg + 1); ++fitted) {
            for (; summed < std::min(area.y1, fitted + rg + 1); ++summed)
                sumPlanes(summed);
            fitRow(fitted);
        }
        int from, to;
        rowsAround(y, from, to);
        const float* rows[64];
        const int rowCount = std::min(to - from, 64);
        for (int u = 0; u < rowCount; ++u)
            rows[u] = modelSums.data() + static_cast<size_t>((from + u) % side) * kModel * w;
        const size_t row = static_cast<size_t>(y) * W + area.x0;
        int x = 0;
        for (; x + 8 <= w; x += 8)
            applyAt(QuietusEight {}, x, rows, rowCount, row);
        for (; x < w; ++x)
            applyAt(0.0f, x, rows, rowCount, row);
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
