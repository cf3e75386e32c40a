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

// A sensor's noise lies in linear light, where it averages out to nothing. Encoded, it does
// not: the curve is steep in the shadows and bends, so noisy values average below the
// noiseless one (above it near black, where the noise is cut off at nought), by more the
// darker a channel is. Each channel of a dark colour moves by an amount of its own, so the
// shadows' colour moves, and averaging the encoded values, as every step above does, keeps
// that shift. Noise put into the encoded values (as some cameras' processing leaves it)
// shifts nothing, and nothing in a decoded picture tells the two apart but how the noise
// grows towards black: a sensor's read noise makes the darkest band of brightness far
// noisier than the next, noise of the encoded values leaves them alike. The shift is taken
// out where the darkest band is the noisier by kQuietusShadowNoisier or more, in full from
// kQuietusShadowSure; the noise in linear light is the read noise that gives the darkest
// band's level at its middle brightness (kQuietusShadowBand), and a little more
// (kQuietusShadowRead): the band's quietest blocks, from which its level is read, lie
// nearest black, where the noise is cut off, and an encoder rounds some of it away. Only
// colour moves back: luminance is left as the steps above made it.
constexpr float kQuietusShadowNoisier = 1.15f, kQuietusShadowSure = 1.4f, kQuietusShadowBand = 0.125f;
constexpr float kQuietusShadowRead = 1.15f;
namespace {
// The standard normal distribution on a grid of nodes (weights summing to 1).
struct ShadowNormal {
    static constexpr int kNodes = 33;
    float x[kNodes], w[kNodes];
    ShadowNormal()
    {
        double sum = 0;
        for (int j = 0; j < kNodes; ++j) {
            x[j] = -4.0f + 0.25f * j;
            w[j] = std::exp(-0.5f * x[j] * x[j]);
            sum += w[j];
        }
        for (float& v : w)
            v = static_cast<float>(v / sum);
    }
};
const ShadowNormal& shadowNormal()
{
    static const ShadowNormal normal;
    return normal;
}
// The mean and spread of the encoded values of `linear` with Gaussian noise of `noise` in
// linear light, cut off at nought and one.
void shadowEncoded(float linear, float noise, float& mean, float& spread)
{
    const ShadowNormal& n = shadowNormal();
    float m = 0, m2 = 0;
    for (int j = 0; j < ShadowNormal::kNodes; ++j) {
        const float e = color::linearToSrgb(std::clamp(linear + noise * n.x[j], 0.0f, 1.0f));
        m += n.w[j] * e;
        m2 += n.w[j] * e * e;
    }
    mean = m;
    spread = std::sqrt(std::max(0.0f, m2 - m * m));
}
// Per encoded mean (of kSteps + 1, from nought to one), the shift that takes it back to the
// noiseless value, and the mean of black itself, for one level of noise.
struct ShadowShift {
    static constexpr int kSteps = 256;
    float noise = -1, black = 0;
    float shift[kSteps + 1] {};
    void build(float level)
    {
        noise = level;
        // The encoded mean over noiseless values on a grid (rising with them), then, for
        // each mean, the noiseless value under it.
        float means[kSteps + 1], unused;
        for (int i = 0; i <= kSteps; ++i)
            shadowEncoded(color::srgbToLinear(float(i) / kSteps), level, means[i], unused);
        black = means[0];
        int i = 0;
        for (int k = 0; k <= kSteps; ++k) {
            const float m = float(k) / kSteps;
            while (i < kSteps && means[i + 1] <= m)
                ++i;
            float clean;
            if (m <= means[0])
                clean = 0;
            else if (i >= kSteps)
                clean = 1;
            else {
                const float t = (m - means[i]) / std::max(1e-9f, means[i + 1] - means[i]);
                clean = (i + std::clamp(t, 0.0f, 1.0f)) / kSteps;
            }
            shift[k] = clean - m;
        }
        refine();
    }
    // The shift at a mean, the nearest of a finer table's (filled from the one above).
    static constexpr int kFine = 4 * kSteps;
    float fine[kFine + 1] {};
    void refine()
    {
        for (int k = 0; k <= kFine; ++k) {
            const float t = float(k) * kSteps / kFine;
            const int i = std::min(static_cast<int>(t), kSteps - 1);
            fine[k] = shift[i] + (shift[i + 1] - shift[i]) * (t - i);
        }
    }
    float at(float m) const { return fine[static_cast<int>(std::clamp(m, 0.0f, 1.0f) * kFine + 0.5f)]; }
};
} // namespace

float quietusShadowNoise(float darkest, float next)
{
    if (!(darkest > 0) || !(next > 0) || !std::isfinite(darkest / next))
        return 0;
    const float sure = std::clamp((darkest / next - kQuietusShadowNoisier) / (kQuietusShadowSure - kQuietusShadowNoisier), 0.0f, 1.0f);
    if (sure <= 0)
        return 0;
    // The read noise whose encoded spread at the band's middle is the band's level.
    const float linear = color::srgbToLinear(kQuietusShadowBand);
    float low = 0, high = 0.1f;
    for (int i = 0; i < 30; ++i) {
        const float mid = 0.5f * (low + high);
        float mean, spread;
        shadowEncoded(linear, mid, mean, spread);
        (spread < darkest ? low : high) = mid;
    }
    return sure * kQuietusShadowRead * low;
}

void quietusShadowColour(QuietusPlanes& p, QuietusRegion area, QuietusRegion source, int radius, float noise, float share)
{
    area = quietusClipped(area, p.W, p.H);
    source = quietusClipped(source, p.W, p.H);
    if (!(noise > 0) || !(share > 0) || radius < 1 || area.x1 <= area.x0 || area.y1 <= area.y0)
        return;
    thread_local ShadowShift table;
    if (table.noise != noise)
        table.build(noise);
    const int W = p.W;
    // The planes' sums along each row over the window (clamped to `source`), for the rows
    // the area's windows reach, then down the window.
    const int x0 = area.x0, w = area.x1 - area.x0;
    const int r0 = std::max(source.y0, area.y0 - radius), r1 = std::min(source.y1, area.y1 + radius);
    if (r1 <= r0)
        return;
    thread_local std::vector<float> along, across;
    along.assign(static_cast<size_t>(3) * (r1 - r0) * w, 0.0f);
    across.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        across[x] = float(std::max(0, std::min(source.x1, x0 + x + radius + 1) - std::max(source.x0, x0 + x - radius)));
    for (int y = r0; y < r1; ++y)
        for (int k = 0; k < 3; ++k) {
            const float* in = p.plane(k) + static_cast<size_t>(y) * W;
            float* out = along.data() + (static_cast<size_t>(y - r0) * 3 + k) * w;
            // A moving sum, started at the window of the area's first pixel.
            float sum = 0;
            for (int u = std::max(source.x0, x0 - radius); u < std::min(source.x1, x0 + radius + 1); ++u)
                sum += in[u];
            for (int x = 0; x < w; ++x) {
                out[x] = sum;
                const int enter = x0 + x + radius + 1, leave = x0 + x - radius;
                if (enter < source.x1)
                    sum += in[enter];
                if (leave >= source.x0)
                    sum -= in[leave];
            }
        }
    // The sums down the window, kept as it moves down: rows [from, to) of `along` are in.
    thread_local std::vector<float> down;
    down.assign(static_cast<size_t>(3) * w, 0.0f);
    for (int x = 0; x < w; ++x)
        across[x] = across[x] > 0 ? 1.0f / across[x] : 0.0f;
    auto take = [&](int v, float sign) {
        const float* in = along.data() + static_cast<size_t>(v - r0) * 3 * w;
        for (size_t i = 0; i < static_cast<size_t>(3) * w; ++i)
            down[i] += sign * in[i];
    };
    int from = r0, to = r0;
    float* C1 = p.plane(1);
    float* C2 = p.plane(2);
    const float black = table.black, toBlack = 1.0f / std::max(1e-6f, table.black);
    for (int y = area.y0; y < area.y1; ++y) {
        for (; to < std::min(r1, y + radius + 1); ++to)
            take(to, 1.0f);
        for (; from < std::max(r0, y - radius); ++from)
            take(from, -1.0f);
        if (to <= from)
            continue;
        const float rows = 1.0f / float(to - from);
        const size_t row = static_cast<size_t>(y) * W + x0;
        for (int x = 0; x < w; ++x) {
            const float scale = across[x] * rows;
            const float mY = down[x] * scale, m1 = down[w + x] * scale, m2 = down[2 * w + x] * scale;
            // Near black the shift is ill told from the means (their noise moves it most
            // there): it comes in from black's own mean to twice that.
            const float amount = share * std::clamp((mY * kQuietusY - black) * toBlack, 0.0f, 1.0f);
            if (!(amount > 0))
                continue;
            float R, G, B, sY, s1, s2;
            quietusToRgb(mY, m1, m2, R, G, B);
            quietusToPlanes(table.at(R), table.at(G), table.at(B), sY, s1, s2);
            C1[row + x] += amount * s1;
            C2[row + x] += amount * s2;
        }
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
