// The smoothing of each level: bilateral and patch filters, the plain areas' wider
// filters, and the hold of what luminance lost to the measured noise.

#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

// How much a plane varies around each pixel of `area`: its variance over the window of
// radius `fr`, the plane's edges repeated. `out` holds the area's rows, area.x1 - area.x0
// wide.
void quietusVarianceMap(const float* plane, int W, int H, QuietusRegion area, int fr, float* out)
{
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    if (w < 1 || h < 1)
        return;
    // Row by row: each column's sums over the window's rows, moved down a row at a time,
    // then the window's over its columns, moved along; in double (the variance is a small
    // difference of large sums, and the moving sums gather no rounding worth a float's).
    const int side = 2 * fr + 1, sw = w + 2 * fr;
    thread_local std::vector<double> columns;
    thread_local std::vector<int> at;
    columns.assign(static_cast<size_t>(sw) * 2, 0.0);
    at.resize(static_cast<size_t>(sw));
    for (int i = 0; i < sw; ++i)
        at[i] = std::clamp(area.x0 - fr + i, 0, W - 1);
    auto rowOf = [&](int y) { return plane + static_cast<size_t>(std::clamp(y, 0, H - 1)) * W; };
    // Two columns at a time: their sums and sums of squares side by side, each sum moved by
    // sign · v · 1 and each sum of squares by sign · v · v (sign · v is exact: the same sums
    // as one column at a time).
    using Doubles = double __attribute__((vector_size(32)));
    auto addRow = [&](int y, double sign) {
        const float* row = rowOf(y);
        int i = 0;
        for (; i + 2 <= sw; i += 2) {
            const double v0 = row[at[i]], v1 = row[at[i + 1]];
            const Doubles by = { sign * v0, sign * v0, sign * v1, sign * v1 }, times = { 1.0, v0, 1.0, v1 };
            Doubles sums;
            std::memcpy(&sums, columns.data() + i * 2, sizeof sums);
            sums += by * times;
            std::memcpy(columns.data() + i * 2, &sums, sizeof sums);
        }
        for (; i < sw; ++i) {
            const double v = row[at[i]];
            columns[i * 2] += sign * v;
            columns[i * 2 + 1] += sign * v * v;
        }
    };
    const double count = double(side) * side;
    for (int dy = -fr; dy <= fr; ++dy)
        addRow(area.y0 + dy, 1.0);
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            addRow(area.y0 + y + fr, 1.0);
            addRow(area.y0 + y - fr - 1, -1.0);
        }
        double s1 = 0, s2 = 0;
        for (int dx = 0; dx < side; ++dx) {
            s1 += columns[dx * 2];
            s2 += columns[dx * 2 + 1];
        }
        // The window's sums along the row, four pixels' at a time, then their variances side
        // by side.
        float* o = out + static_cast<size_t>(y) * w;
        auto move = [&](int x) {
            if (x > 0) {
                s1 += columns[(x + side - 1) * 2] - columns[(x - 1) * 2];
                s2 += columns[(x + side - 1) * 2 + 1] - columns[(x - 1) * 2 + 1];
            }
        };
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            Doubles a, b;
            for (int j = 0; j < 4; ++j) {
                move(x + j);
                a[j] = s1;
                b[j] = s2;
            }
            const Doubles mean = a / count, variance = b / count - mean * mean;
            const auto kept = __builtin_convertvector(variance > 0.0 ? variance : Doubles {}, QuietusFour);
            std::memcpy(o + x, &kept, sizeof kept);
        }
        for (; x < w; ++x) {
            move(x);
            const double mean = s1 / count;
            o[x] = static_cast<float>(std::max(0.0, s2 / count - mean * mean));
        }
    }
}
void quietusVarianceMap(const float* plane, int W, int H, QuietusRegion area, int fr, QuietusFloats& out)
{
    out.resize(static_cast<size_t>(std::max(0, area.x1 - area.x0)) * std::max(0, area.y1 - area.y0));
    quietusVarianceMap(plane, W, H, area, fr, out.data());
}
// The share of a plain area's change kept where the variation `var` goes beyond `flat`:
// the fourth power of their ratio, so that it falls steeply as texture shows.
inline float quietusPlainShare(float var, float flat)
{
    if (var <= flat)
        return 1.0f;
    const float f = (flat / var) * (flat / var);
    return f * f;
}
// The spatial weights of the plain areas' wide windows (radius up to 8): a Gaussian that
// falls to e^-1.5 at the window's edge.
// Row dy + 8 holds the weights of dx = -radius, -radius + 1, ... from its start, nought
// beyond the window, so that a row is read eight weights at a time.
using QuietusWideWeights = float[17][24];
void quietusWideSpatialWeights(int radius, QuietusWideWeights& weights)
{
    const float spatial = 3.0f / (2.0f * radius * radius);
    for (auto& row : weights)
        std::fill(std::begin(row), std::end(row), 0.0f);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            weights[dy + 8][dx + radius] = std::exp(-(dx * dx + dy * dy) * spatial);
}
// The mean of a window of radius `radius` (up to 8) around (x, y) of up to three planes,
// each sample weighed by its spatial weight and by exp(-(distance)), the distance being
// Σ scale[k] · (sample - centre[k])² over the planes: `planes` of them guide and are
// averaged. Eight samples of a row at a time; the same arithmetic where the window leaves
// the planes (their edges repeated), so that a pixel comes out alike wherever a tile puts it.
template <int Planes>
void quietusWideMean(const float* const plane[Planes], int W, int H, int x, int y, int radius, const QuietusWideWeights& weights,
                     const float centre[Planes], const float scale[Planes], float mean[Planes])
{
    const int blocks = (2 * radius + 1 + 7) / 8;
    const bool inside = y - radius >= 0 && y + radius < H && x - radius >= 0 && x - radius + 8 * blocks <= W;
    QuietusEight sum[Planes] {}, total {};
    QuietusEight c[Planes], a[Planes];
    for (int k = 0; k < Planes; ++k) {
        c[k] = QuietusEight {} + centre[k];
        a[k] = QuietusEight {} + scale[k];
    }
    for (int dy = -radius; dy <= radius; ++dy) {
        const size_t row = static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W;
        for (int b = 0; b < blocks; ++b) {
            const int x0 = x - radius + 8 * b;
            QuietusEight v[Planes];
            for (int k = 0; k < Planes; ++k) {
                if (inside) {
                    v[k] = quietusLoadEight(plane[k] + row + x0);
                } else {
                    float t[8];
                    for (int lane = 0; lane < 8; ++lane)
                        t[lane] = plane[k][row + std::clamp(x0 + lane, 0, W - 1)];
                    v[k] = quietusLoadEight(t);
                }
            }
            QuietusEight distance {};
            for (int k = 0; k < Planes; ++k) {
                const QuietusEight d = v[k] - c[k];
                distance += d * d * a[k];
            }
            const QuietusEight w = quietusLoadEight(weights[dy + 8] + 8 * b) * quietusExpEight(distance);
            for (int k = 0; k < Planes; ++k)
                sum[k] += w * v[k];
            total += w;
        }
    }
    float t = 0;
    for (int lane = 0; lane < 8; ++lane)
        t += total[lane];
    for (int k = 0; k < Planes; ++k) {
        float m = 0;
        for (int lane = 0; lane < 8; ++lane)
            m += sum[k][lane];
        mean[k] = m / t;
    }
}
// quietusWideMean of the eight pixels (x .. x + 7, y), side by side, where every window lies in
// the planes (quietusWideInside): lane by lane the same arithmetic, each window offset of a
// row at once for all eight (an offset beyond the window, of weight nought, adds nothing).
// The scalar mean sums each lane of its rows down the window and then the lanes in order;
// here each column offset's sums down the window are taken whole (in registers) and added
// in the same order.
inline bool quietusWideInside(int W, int H, int x, int y, int radius)
{
    const int blocks = (2 * radius + 1 + 7) / 8;
    return y - radius >= 0 && y + radius < H && x - radius >= 0 && x + 7 - radius + 8 * blocks <= W;
}
template <int Planes>
void quietusWideMeanEight(const float* const plane[Planes], int W, int x, int y, int radius, const QuietusWideWeights& weights,
                          const QuietusEight centre[Planes], const QuietusEight scale[Planes], QuietusEight mean[Planes])
{
    const int side = 2 * radius + 1;
    QuietusEight sum[Planes] {}, total {};
    for (int l = 0; l < side; ++l) {
        const float* column[Planes];
        for (int k = 0; k < Planes; ++k)
            column[k] = plane[k] + static_cast<size_t>(y - radius) * W + (x - radius + l);
        QuietusEight columnSum[Planes] {}, columnTotal {};
        for (int dy = -radius; dy <= radius; ++dy) {
            QuietusEight v[Planes];
            for (int k = 0; k < Planes; ++k)
                v[k] = quietusLoadEight(column[k] + static_cast<size_t>(dy + radius) * W);
            QuietusEight distance {};
            for (int k = 0; k < Planes; ++k) {
                const QuietusEight d = v[k] - centre[k];
                distance += d * d * scale[k];
            }
            const QuietusEight w = weights[dy + 8][l] * quietusExpEight(distance);
            for (int k = 0; k < Planes; ++k)
                columnSum[k] += w * v[k];
            columnTotal += w;
        }
        for (int k = 0; k < Planes; ++k)
            sum[k] += columnSum[k];
        total += columnTotal;
    }
    for (int k = 0; k < Planes; ++k)
        mean[k] = sum[k] / total;
}
// Luminance by similar patches, met halfway by what `out` holds over the region (another
// estimate): each pixel's estimate is the weighted mean of the pixels within `search` of it,
// each weighed by how alike the 5 × 5 patches around the two are, less what noise alone
// makes them differ by (2σ² per pixel). `reach` scales how far beyond that a patch may
// differ and still count. Pixels whose noise is under `wideFrom` search only their nearest
// neighbours, however far `search` reaches. Reads `search` + 2 pixels beyond the region.
// Done in bands of rows, each alike wherever it lies, so that the scratch stays small.
void quietusNonLocalBand(const float* Y, float* out, int W, int H, QuietusRegion region, int search, const QuietusLevels& levels,
                         float reach, float wideFrom)
{
    // Patches of 5 × 5 tell texture from noise better than 3 × 3 at strong noise, and
    // cost little more: their sums are taken along rows, then down columns.
    constexpr int p = 2;
    constexpr float patchArea = (2 * p + 1) * (2 * p + 1);
    const int x0 = std::max(0, region.x0 - p), x1 = std::min(W, region.x1 + p);
    const int y0 = std::max(0, region.y0 - p), y1 = std::min(H, region.y1 + p);
    const int w = x1 - x0, h = y1 - y0, rw = region.x1 - region.x0, rh = region.y1 - region.y0;
    if (rw < 1 || rh < 1)
        return;
    const size_t band = static_cast<size_t>(w) * h, kept = static_cast<size_t>(rw) * rh;
    QuietusScratch scratch { band, band, kept, kept, kept, kept, kept };
    QuietusFloats& diff = scratch[0], &across = scratch[1], &sum = scratch[2], &weights = scratch[3], &noise = scratch[4],
                   &scale = scratch[5], &wide = scratch[6];
    diff.resize(static_cast<size_t>(w) * h);
    across.resize(static_cast<size_t>(w) * h);
    sum.assign(static_cast<size_t>(rw) * rh, 0.0f);
    weights.assign(static_cast<size_t>(rw) * rh, 0.0f);
    noise.resize(static_cast<size_t>(rw) * rh);
    scale.resize(static_cast<size_t>(rw) * rh);
    wide.resize(static_cast<size_t>(rw) * rh);
    // Per pixel, what noise makes patches differ by, the weights' scale and whether the
    // search reaches wide: eight pixels at a time, then one at a time.
    bool anyWide = false;
    auto prepare = [&](auto lanes, size_t i, size_t k) {
        using V = decltype(lanes);
        constexpr bool eight = !std::is_same_v<V, float>;
        const V y0 = quietusLoadLanes<V>(Y + i);
        V sigmaY, sigmaC, share;
        levels.at(y0, sigmaY, sigmaC, share);
        const V spread = reach * share * sigmaY * sigmaY, least = V {} + 1e-12f;
        const V n = 2.0f * sigmaY * sigmaY, sc = 1.0f / (least < spread ? spread : least);
        const V one = V {} + 1.0f, wd = sigmaY >= wideFrom ? one : V {};
        quietusStoreLanes(noise.data() + k, n);
        quietusStoreLanes(scale.data() + k, sc);
        quietusStoreLanes(wide.data() + k, wd);
        if constexpr (eight) {
            for (int lane = 0; lane < 8; ++lane)
                anyWide = anyWide || wd[lane] > 0;
        } else
            anyWide = anyWide || wd > 0;
    };
    for (int y = region.y0; y < region.y1; ++y) {
        const size_t row = static_cast<size_t>(y) * W, k0 = static_cast<size_t>(y - region.y0) * rw;
        int x = region.x0;
        for (; x + 8 <= region.x1; x += 8)
            prepare(QuietusEight {}, row + x, k0 + (x - region.x0));
        for (; x < region.x1; ++x)
            prepare(0.0f, row + x, k0 + (x - region.x0));
    }
    if (!anyWide)
        search = std::min(search, 1);
    // Offsets that stay in the planes from every pixel read need no clamping (the usual
    // case: the region lies well inside the tile).
    const bool inside = x0 - search >= 0 && x1 + search <= W && y0 - search >= 0 && y1 + search <= H;
    auto column = [&](int x, int dx) { return inside ? x + dx : std::clamp(x + dx, 0, W - 1); };
    auto line = [&](int y, int dy) { return inside ? y + dy : std::clamp(y + dy, 0, H - 1); };
    for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
            const bool far = std::abs(dx) > 1 || std::abs(dy) > 1;
            for (int y = y0; y < y1; ++y) {
                const float* a = Y + static_cast<size_t>(y) * W;
                const float* b = Y + static_cast<size_t>(line(y, dy)) * W;
                float* d = diff.data() + static_cast<size_t>(y - y0) * w;
                int x = x0;
                if (inside)
                    for (; x + 8 <= x1; x += 8) {
                        const QuietusEight e = quietusLoadEight(a + x) - quietusLoadEight(b + x + dx);
                        quietusStoreEight(d + (x - x0), e * e);
                    }
                for (; x < x1; ++x) {
                    const float e = a[x] - b[column(x, dx)];
                    d[x - x0] = e * e;
                }
                // Along the row, the row's ends repeated.
                float* c = across.data() + static_cast<size_t>(y - y0) * w;
                auto at = [&](int x) { return d[std::clamp(x, 0, w - 1)]; };
                for (x = 0; x < std::min(w, p); ++x)
                    c[x] = at(x - 2) + at(x - 1) + at(x) + at(x + 1) + at(x + 2);
                for (x = p; x + 8 + p <= w; x += 8)
                    quietusStoreEight(c + x, quietusLoadEight(d + x - 2) + quietusLoadEight(d + x - 1) + quietusLoadEight(d + x)
                                                 + quietusLoadEight(d + x + 1) + quietusLoadEight(d + x + 2));
                for (; x + p < w; ++x)
                    c[x] = d[x - 2] + d[x - 1] + d[x] + d[x + 1] + d[x + 2];
                for (x = std::max(p, w - p); x < w; ++x)
                    c[x] = at(x - 2) + at(x - 1) + at(x) + at(x + 1) + at(x + 2);
            }
            for (int y = region.y0; y < region.y1; ++y) {
                const float* rows[2 * p + 1];
                for (int q = -p; q <= p; ++q)
                    rows[q + p] = across.data() + static_cast<size_t>(std::clamp(y + q, y0, y1 - 1) - y0) * w;
                const float* b = Y + static_cast<size_t>(line(y, dy)) * W;
                const size_t k0 = static_cast<size_t>(y - region.y0) * rw;
                int x = region.x0;
                // Eight, then four pixels at a time where no offset needs clamping (lane by
                // lane the same arithmetic).
                if (inside)
                    for (; x + 8 <= region.x1; x += 8) {
                        const int c = x - x0;
                        const size_t k = k0 + (x - region.x0);
                        const QuietusEight distance = (quietusLoadEight(rows[0] + c) + quietusLoadEight(rows[1] + c)
                                                       + quietusLoadEight(rows[2] + c) + quietusLoadEight(rows[3] + c)
                                                       + quietusLoadEight(rows[4] + c))
                                                      * (1.0f / patchArea);
                        const QuietusEight beyond = distance - quietusLoadEight(noise.data() + k);
                        QuietusEight wt = quietusExpEight((beyond > 0.0f ? beyond : 0.0f) * quietusLoadEight(scale.data() + k));
                        if (far)
                            wt *= quietusLoadEight(wide.data() + k);
                        quietusStoreEight(sum.data() + k, quietusLoadEight(sum.data() + k) + wt * quietusLoadEight(b + x + dx));
                        quietusStoreEight(weights.data() + k, quietusLoadEight(weights.data() + k) + wt);
                    }
                if (inside)
                    for (; x + 4 <= region.x1; x += 4) {
                        const int c = x - x0;
                        const size_t k = k0 + (x - region.x0);
                        const QuietusFour distance = (quietusLoad(rows[0] + c) + quietusLoad(rows[1] + c) + quietusLoad(rows[2] + c)
                                                      + quietusLoad(rows[3] + c) + quietusLoad(rows[4] + c))
                                                     * (1.0f / patchArea);
                        const QuietusFour beyond = distance - quietusLoad(noise.data() + k);
                        QuietusFour wt = quietusExpFour((beyond > 0.0f ? beyond : 0.0f) * quietusLoad(scale.data() + k));
                        if (far)
                            wt *= quietusLoad(wide.data() + k);
                        quietusStore(sum.data() + k, quietusLoad(sum.data() + k) + wt * quietusLoad(b + x + dx));
                        quietusStore(weights.data() + k, quietusLoad(weights.data() + k) + wt);
                    }
                for (; x < region.x1; ++x) {
                    const int c = x - x0;
                    const size_t k = k0 + (x - region.x0);
                    const float distance = (rows[0][c] + rows[1][c] + rows[2][c] + rows[3][c] + rows[4][c]) * (1.0f / patchArea);
                    const float wt = quietusExp(std::max(0.0f, distance - noise[k]) * scale[k]) * (far ? wide[k] : 1.0f);
                    sum[k] += wt * b[column(x, dx)];
                    weights[k] += wt;
                }
            }
        }
    for (int y = region.y0; y < region.y1; ++y) {
        const float* s = sum.data() + static_cast<size_t>(y - region.y0) * rw;
        const float* wt = weights.data() + static_cast<size_t>(y - region.y0) * rw;
        float* o = out + static_cast<size_t>(y) * W + region.x0;
        int x = 0;
        for (; x + 8 <= rw; x += 8)
            quietusStoreEight(o + x, 0.5f * (quietusLoadEight(o + x) + quietusLoadEight(s + x) / quietusLoadEight(wt + x)));
        for (; x < rw; ++x)
            o[x] = 0.5f * (o[x] + s[x] / wt[x]);
    }
}
void quietusNonLocal(const float* Y, float* out, int W, int H, QuietusRegion region, int search, const QuietusLevels& levels,
                     float reach, float wideFrom = 0)
{
    constexpr int kBand = 32;
    for (int y = region.y0; y < region.y1; y += kBand)
        quietusNonLocalBand(Y, out, W, H, { region.x0, region.x1, y, std::min(region.y1, y + kBand) }, search, levels, reach, wideFrom);
}
// Smooths the planes of one level from `in` into `out` over a region with a window of
// radius r and a measure of what it took away over a box of radius `box`: luminance where
// lumaStrength is above nought, the colour planes where colorStrength is (one of them is);
// a plane left alone, and everything outside the region, is copied.
void quietusSmooth(const QuietusPlanes& in, QuietusPlanes& out, QuietusRegion region, int r, int box,
                   const QuietusLevels& levels, float lumaStrength, float colorStrength, int search, float wideFrom)
{
    const int W = in.W, H = in.H;
    out.data = in.data;
    out.W = W;
    out.H = H;
    region.x0 = std::max(0, region.x0);
    region.y0 = std::max(0, region.y0);
    region.x1 = std::min(W, region.x1);
    region.y1 = std::min(H, region.y1);
    if (region.x0 >= region.x1 || region.y0 >= region.y1)
        return;
    const float* Y = in.plane(0);
    const float* C1 = in.plane(1);
    const float* C2 = in.plane(2);
    // Range of the weights in noise units: the difference of two noisy pixels spreads by
    // √2 σ; a full setting lets about 2.3 of those count as noise in luminance. Colour
    // reaches no further than about 1.2 of them: beyond, colour edges a JPEG already
    // blurred bleed more than noise is taken away. A colour setting above full strength
    // reaches no further: on faint noise, where the strength's share is small, it would only
    // blur colour the encoder left nearly clean (the wider filters of the plain areas and
    // the colour led by luminance carry the rest of a strong setting).
    // (Eight pixels side by side; `least` is std::min lane by lane.)
    auto least = [](float most, QuietusEight v) { return v < most ? v : QuietusEight {} + most; };
    auto reachY = [&](QuietusEight share) { return 0.25f + 0.7f * least(3.0f, lumaStrength * share); };
    auto reachC = [&](QuietusEight share) { return 0.25f + 0.9f * least(1.0f, std::min(1.0f, colorStrength) * share); };
    auto inverse = [](QuietusEight reach, QuietusEight sigma) { return 1.0f / (4.0f * reach * reach * sigma * sigma); };
    float spatialWeight[9][9];
    const float spatial = 1.0f / (2.0f * r * r);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            spatialWeight[dy + 4][dx + 4] = std::exp(-(dx * dx + dy * dy) * spatial);
    // The filtered planes go straight into `out` (a plane left alone keeps the input's
    // copy), and the share of the change kept is then taken there.
    float* FY = out.plane(0);
    float* F1 = out.plane(1);
    float* F2 = out.plane(2);
    // One pass over the region, doing only the work the planes smoothed need: eight pixels at
    // a time where the window stays in the planes, one at a time elsewhere (both with the
    // same arithmetic, so a pixel comes out alike wherever a tile puts it).
    // Luminance follows luminance steps and, more loosely, colour steps well above the noise
    // (colour an encoder left almost free of noise still shifts a little from pixel to
    // pixel); colour follows colour steps and luminance steps alike (colour mixed across
    // luminance texture, such as leaves, loses its saturation more than it loses noise).
    auto smooth = [&](auto lumaOn, auto colorOn) {
        constexpr bool luma = decltype(lumaOn)::value, color = decltype(colorOn)::value;
        // The range weights' scales of eight pixels of luminance y0.
        auto scales = [&](QuietusEight y0, QuietusEight& aY, QuietusEight& aYc, QuietusEight& bC, QuietusEight& bCy) {
            QuietusEight sigmaY, sigmaC, share;
            levels.at(y0, sigmaY, sigmaC, share);
            const QuietusEight rY = reachY(share), rC = reachC(share);
            if constexpr (luma) {
                aY = inverse(rY, sigmaY);
                aYc = inverse(2.0f * rY, sigmaC < sigmaY ? sigmaY : sigmaC);
            }
            if constexpr (color) {
                bC = inverse(rC, sigmaC);
                bCy = inverse(rC, sigmaY);
            }
        };
        // Pixels x .. x + 7 of row y (lanes beyond `count` unused); `inside` when every
        // window read lies in the planes.
        auto pixels = [&](int x, int y, int count, bool inside) {
            float laneY[8] {}, lane1[8] {}, lane2[8] {};
            for (int k = 0; k < count; ++k) {
                const size_t i = static_cast<size_t>(y) * W + x + k;
                laneY[k] = Y[i];
                lane1[k] = C1[i];
                lane2[k] = C2[i];
            }
            const QuietusEight y0 = quietusLoadEight(laneY), c10 = quietusLoadEight(lane1), c20 = quietusLoadEight(lane2);
            QuietusEight vaY {}, vaYc {}, vbC {}, vbCy {};
            scales(y0, vaY, vaYc, vbC, vbCy);
            QuietusEight sumY {}, wY {}, sum1 {}, sum2 {}, wC {};
            for (int dy = -r; dy <= r; ++dy) {
                const size_t base = static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W;
                for (int dx = -r; dx <= r; ++dx) {
                    QuietusEight vY, v1, v2;
                    if (inside) {
                        vY = quietusLoadEight(Y + base + x + dx);
                        v1 = quietusLoadEight(C1 + base + x + dx);
                        v2 = quietusLoadEight(C2 + base + x + dx);
                    } else {
                        float tY[8] {}, t1[8] {}, t2[8] {};
                        for (int k = 0; k < count; ++k) {
                            const size_t j = base + std::clamp(x + k + dx, 0, W - 1);
                            tY[k] = Y[j];
                            t1[k] = C1[j];
                            t2[k] = C2[j];
                        }
                        vY = quietusLoadEight(tY);
                        v1 = quietusLoadEight(t1);
                        v2 = quietusLoadEight(t2);
                    }
                    const QuietusEight dY = vY - y0, d1 = v1 - c10, d2 = v2 - c20;
                    const QuietusEight dYY = dY * dY, dCC = d1 * d1 + d2 * d2;
                    const float sw = spatialWeight[dy + 4][dx + 4];
                    if constexpr (luma) {
                        const QuietusEight wl = sw * quietusExpEight(dYY * vaY + dCC * vaYc);
                        sumY += wl * vY;
                        wY += wl;
                    }
                    if constexpr (color) {
                        const QuietusEight wc = sw * quietusExpEight(dCC * vbC + dYY * vbCy);
                        sum1 += wc * v1;
                        sum2 += wc * v2;
                        wC += wc;
                    }
                }
            }
            const size_t at = static_cast<size_t>(y) * W + x;
            if (count == 8) {
                if constexpr (luma)
                    quietusStoreEight(FY + at, sumY / wY);
                if constexpr (color) {
                    quietusStoreEight(F1 + at, sum1 / wC);
                    quietusStoreEight(F2 + at, sum2 / wC);
                }
                return;
            }
            for (int k = 0; k < count; ++k) {
                if constexpr (luma)
                    FY[at + k] = sumY[k] / wY[k];
                if constexpr (color) {
                    F1[at + k] = sum1[k] / wC[k];
                    F2[at + k] = sum2[k] / wC[k];
                }
            }
        };
        for (int y = region.y0; y < region.y1; ++y) {
            const bool rowsInside = y - r >= 0 && y + r < H;
            int x = region.x0;
            for (; x < region.x1; x += 8) {
                const int count = std::min(8, region.x1 - x);
                pixels(x, y, count, rowsInside && count == 8 && x - r >= 0 && x + 7 + r < W);
            }
        }
    };
    if (lumaStrength > 0 && colorStrength > 0)
        smooth(std::true_type {}, std::true_type {});
    else if (lumaStrength > 0)
        smooth(std::true_type {}, std::false_type {});
    else
        smooth(std::false_type {}, std::true_type {});
    // Where asked, luminance is also averaged over similar patches, and the two estimates
    // meet halfway: the range filter keeps fine texture, the patches keep edges and flatten
    // plain areas, and their errors differ enough for the mean to beat either.
    if (lumaStrength > 0 && search > 0)
        quietusNonLocal(Y, FY, W, H, region, search, levels, kQuietusPatchReach * lumaStrength, wideFrom);
    // What the filter took away should look like noise. Where it carries more energy than
    // the noise has (texture or a soft edge the range weights let through), only part of it
    // is taken away, the part noise accounts for: a local Wiener gain on the removed detail.
    // Row by row: each row's sums of the removed energy across the box (luminance, colour)
    // into a ring of the box's rows, taken before any of the rows it reads is changed.
    // (The box is the window's radius at full resolution, two pixels at most.)
    constexpr int kMostBox = 8;
    box = std::clamp(box, 0, kMostBox);
    const int rw = region.x1 - region.x0, ringRows = 2 * box + 1;
    // The ring holds a row's luminance sums, then its colour sums.
    QuietusScratch scratch { static_cast<size_t>(rw) * ringRows * 2, box == 0 ? static_cast<size_t>(rw) * (region.y1 - region.y0) : 0 };
    QuietusFloats& across = scratch[0], &variance = scratch[1];
    across.resize(static_cast<size_t>(rw) * ringRows * 2);
    // A row's energies (a row of each plane: too small to borrow a spare plane for).
    thread_local std::vector<float> energy;
    energy.resize(static_cast<size_t>(rw) * 2);
    auto acrossRow = [&](int y) {
        float* a = across.data() + static_cast<size_t>(y % ringRows) * rw * 2;
        const size_t row = static_cast<size_t>(y) * W + region.x0;
        float* eY = energy.data();
        float* eC = eY + rw;
        for (int x = 0; x < rw; ++x) {
            const float d = Y[row + x] - FY[row + x];
            eY[x] = d * d;
            const float d1 = C1[row + x] - F1[row + x], d2 = C2[row + x] - F2[row + x];
            eC[x] = 0.5f * (d1 * d1 + d2 * d2);
        }
        // The box's sums, the region's ends repeated; eight at a time where the box stays in it.
        auto sumAt = [&](const float* e, int x) {
            float sum = 0;
            for (int dx = -box; dx <= box; ++dx)
                sum += e[std::clamp(x + dx, 0, rw - 1)];
            return sum;
        };
        for (int k = 0; k < 2; ++k) {
            const float* e = energy.data() + static_cast<size_t>(k) * rw;
            float* o = a + static_cast<size_t>(k) * rw;
            int x = 0;
            for (; x < std::min(box, rw); ++x)
                o[x] = sumAt(e, x);
            for (; x + 8 + box <= rw; x += 8) {
                QuietusEight sum {};
                for (int dx = -box; dx <= box; ++dx)
                    sum += quietusLoadEight(e + x + dx);
                quietusStoreEight(o + x, sum);
            }
            for (; x < rw; ++x)
                o[x] = sumAt(e, x);
        }
    };
    const float boxArea = float((2 * box + 1) * (2 * box + 1));
    if (box == 0)
        quietusVarianceMap(Y, W, H, region, kQuietusFlatRadius, variance);
    float* oY = out.plane(0);
    float* o1 = out.plane(1);
    float* o2 = out.plane(2);
    for (int y = region.y0; y < std::min(region.y1, region.y0 + box); ++y)
        acrossRow(y);
    for (int y = region.y0; y < region.y1; ++y) {
        // Rows past the region's last repeat it, as the rows before its first do.
        if (y + box < region.y1)
            acrossRow(y + box);
        const float* rings[2 * kMostBox + 1];
        for (int dy = -box; dy <= box; ++dy)
            rings[dy + box] = across.data() + static_cast<size_t>(std::clamp(y + dy, region.y0, region.y1 - 1) % ringRows) * rw * 2;
        // The gains of one pixel, or of eight side by side (lane by lane the same
        // arithmetic), from their box sums a (luminance) and b (colour).
        auto keep = [&](auto lanes, int x, auto a, auto b) {
            using V = decltype(lanes);
            auto load = [](const float* p) { return quietusLoadLanes<V>(p); };
            auto store = [](float* p, V v) { quietusStoreLanes(p, v); };
            const V one = V {} + 1.0f;
            const size_t i = static_cast<size_t>(y) * W + x;
            const V y0 = load(Y + i);
            V sigmaY, sigmaC;
            levels.at(y0, sigmaY, sigmaC);
            const V noiseY = sigmaY * sigmaY * boxArea, noiseC = sigmaC * sigmaC * boxArea;
            V gY = a > noiseY ? noiseY / a : one;
            const V gC = b > noiseC ? noiseC / b : one;
            if (box == 0) {
                // A coarse level's samples are means, in which texture stands out less
                // from the noise than at full resolution: only where the level varies
                // no more than its noise does (flat sky, a wall) is the change kept whole.
                const V var = load(variance.data() + static_cast<size_t>(y - region.y0) * rw + (x - region.x0));
                const V flat = sigmaY * sigmaY;
                gY = var > flat ? gY * (flat / var) : gY;
            }
            store(oY + i, y0 + (load(oY + i) - y0) * gY);
            const V c10 = load(C1 + i), c20 = load(C2 + i);
            store(o1 + i, c10 + (load(o1 + i) - c10) * gC);
            store(o2 + i, c20 + (load(o2 + i) - c20) * gC);
        };
        // The box's sums down the ring, eight pixels at a time, then one at a time.
        int x = region.x0;
        for (; x + 8 <= region.x1; x += 8) {
            const int c = x - region.x0;
            QuietusEight a {}, b {};
            for (int dy = 0; dy < ringRows; ++dy) {
                a += quietusLoadEight(rings[dy] + c);
                b += quietusLoadEight(rings[dy] + rw + c);
            }
            keep(QuietusEight {}, x, a, b);
        }
        for (; x < region.x1; ++x) {
            const int c = x - region.x0;
            float a = 0, b = 0;
            for (int dy = 0; dy < ringRows; ++dy) {
                a += rings[dy][c];
                b += rings[dy][rw + c];
            }
            keep(0.0f, x, a, b);
        }
    }
}
// Plain areas of a coarse level, over a wider window than the bilateral filter before it
// (which reaches a sample's nearest neighbours only): an encoder's colour noise, and on the
// half level part of its luminance noise, is coarser, and in plain areas (sky, a wall) it
// leaves blotches that only a wider window sees. Each sample becomes the mean of the
// samples within `radius` whose smoothed luminance and colour both lie within a few times
// the level's noise of its own (a joint bilateral filter led by luminance), so no edge is
// crossed. The change is kept only where the level's luminance before smoothing (`rough`)
// varies no more than its noise: among texture, colour that does not follow luminance
// (autumn leaves) would be mixed and lose its saturation, and luminance its detail; so
// luminance, where texture lives, keeps it only where the level is plainer still. Colour
// keeps it too where its own smoothed planes are plain.
// `colorStrength` (0 to 2) widens the colour reach and, with `lumaShare` (0 to 1) for
// luminance, sets the share of the change kept. Only the samples of `area` change.
void quietusFlatAreas(QuietusPlanes& p, const float* rough, QuietusRegion area, int radius, const QuietusLevels& levels,
                      float colorStrength, float lumaShare, float* room)
{
    const int W = p.W, H = p.H;
    area = quietusClipped(area, W, H);
    if (radius < 1 || radius > 8 || area.x0 >= area.x1 || area.y0 >= area.y1 || (colorStrength <= 0 && lumaShare <= 0))
        return;
    const size_t n = p.size();
    const size_t areaSize = static_cast<size_t>(area.x1 - area.x0) * (area.y1 - area.y0);
    QuietusScratch scratch { room ? 0 : p.data.size(), areaSize, lumaShare > 0 ? areaSize : 0, colorStrength > 0 ? areaSize : 0,
                             colorStrength > 0 ? areaSize : 0 };
    QuietusFloats& roughVariance = scratch[1], &smoothVariance = scratch[2];
    QuietusFloats* colourVariance[2] = { &scratch[3], &scratch[4] };
    // The rough plane is read only here: `room` may hold it.
    quietusVarianceMap(rough, W, H, area, kQuietusFlatRadius, roughVariance);
    float* const before = room ? room : scratch[0].data();
    std::copy(p.data.begin(), p.data.end(), before);
    const float* Y = before;
    const float* C1 = Y + n;
    const float* C2 = C1 + n;
    float* oY = p.plane(0);
    float* o1 = p.plane(1);
    float* o2 = p.plane(2);
    QuietusWideWeights spatialWeight;
    quietusWideSpatialWeights(radius, spatialWeight);
    const float colorShare = std::clamp(colorStrength, 0.0f, 1.0f);
    lumaShare = std::clamp(lumaShare, 0.0f, 1.0f);
    // The reach of the weights, in noise levels: luminance is already smoothed, so a
    // difference beyond its noise level is an edge; colour differences of two noisy samples
    // spread by √2 σ in each plane.
    const float reachC = 1.0f + 0.75f * std::clamp(colorStrength, 0.0f, 2.0f);
    // Luminance's change is kept whole only where the level varies by less than this share
    // of its noise's variance, and falls steeply beyond; where the smoothed level is calm
    // (varies by less than kLumaCalm, a standard deviation of 255, over the window, as no
    // texture the bilateral filter kept does), by up to kLumaCalmFlat more of it: light
    // noise an encoder partly rounded away is measured short of what a plain sky keeps.
    constexpr float kLumaFlat = 0.7f, kLumaCalm = 5.0f / 255.0f, kLumaCalmFlat = 0.8f;
    if (lumaShare > 0)
        quietusVarianceMap(Y, W, H, area, kQuietusFlatRadius, smoothVariance);
    if (colorStrength > 0)
        for (int k = 0; k < 2; ++k)
            quietusVarianceMap(before + (k + 1) * n, W, H, area, kQuietusFlatRadius, *colourVariance[k]);
    const int aw = area.x1 - area.x0;
    const float* const planes[3] = { Y, C1, C2 };
    // Per pixel, the shares kept and the weights' scales (nothing to do where both shares
    // are below 1e-3), then the means: eight pixels at a time where their windows lie in the
    // planes.
    struct Pixel {
        float keptY, keptC, aY, aC;
        bool work;
    };
    auto prepare = [&](int x, int y) {
        const size_t i = static_cast<size_t>(y) * W + x, a = static_cast<size_t>(y - area.y0) * aw + (x - area.x0);
        const float y0 = Y[i];
        float sigmaY, sigmaC;
        levels.at(y0, sigmaY, sigmaC);
        const float var = roughVariance[a];
        const float flat = sigmaY * sigmaY, flatY = kLumaFlat * flat;
        // Colour is also taken where it is plain itself, its smoothed planes varying by less
        // than kQuietusPlainColour of its noise's variance, whatever luminance does there (a
        // grey field of grass, a plain coat over textured cloth).
        const float plainColour = kQuietusPlainColour * sigmaC * sigmaC;
        const float varC = colorStrength > 0 ? 0.5f * ((*colourVariance[0])[a] + (*colourVariance[1])[a]) : INFINITY;
        auto keptUnder = [colorShare](float variance, float plain) {
            return variance > plain ? colorShare * (plain / variance) * (plain / variance) : colorShare;
        };
        const float keptC = std::max(keptUnder(var, flat), keptUnder(varC, plainColour));
        const float calm = lumaShare > 0 ? std::max(0.0f, 1.0f - smoothVariance[a] / (kLumaCalm * kLumaCalm)) : 0.0f;
        const float keptY = lumaShare * quietusPlainShare(var, flatY + kLumaCalmFlat * calm * flat);
        if (keptC < 1e-3f && keptY < 1e-3f)
            return Pixel { 0, 0, 0, 0, false };
        return Pixel { keptY, keptC, 1.0f / (2.0f * sigmaY * sigmaY), 1.0f / (4.0f * reachC * reachC * sigmaC * sigmaC), true };
    };
    auto apply = [&](size_t i, const Pixel& px, const float mean[3]) {
        const float y0 = Y[i], c10 = C1[i], c20 = C2[i];
        oY[i] = y0 + (mean[0] - y0) * px.keptY;
        o1[i] = c10 + (mean[1] - c10) * px.keptC;
        o2[i] = c20 + (mean[2] - c20) * px.keptC;
    };
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; x += 8) {
            const int count = std::min(8, area.x1 - x);
            Pixel px[8];
            bool any = false;
            for (int lane = 0; lane < count; ++lane) {
                px[lane] = prepare(x + lane, y);
                any = any || px[lane].work;
            }
            if (!any)
                continue;
            if (count == 8 && quietusWideInside(W, H, x, y, radius)) {
                QuietusEight centre[3], scale[3], mean[3];
                for (int lane = 0; lane < 8; ++lane) {
                    const size_t i = static_cast<size_t>(y) * W + x + lane;
                    centre[0][lane] = Y[i];
                    centre[1][lane] = C1[i];
                    centre[2][lane] = C2[i];
                    scale[0][lane] = px[lane].aY;
                    scale[1][lane] = scale[2][lane] = px[lane].aC;
                }
                quietusWideMeanEight<3>(planes, W, x, y, radius, spatialWeight, centre, scale, mean);
                for (int lane = 0; lane < 8; ++lane)
                    if (px[lane].work) {
                        const float m[3] = { mean[0][lane], mean[1][lane], mean[2][lane] };
                        apply(static_cast<size_t>(y) * W + x + lane, px[lane], m);
                    }
                continue;
            }
            for (int lane = 0; lane < count; ++lane) {
                if (!px[lane].work)
                    continue;
                const size_t i = static_cast<size_t>(y) * W + x + lane;
                const float centre[3] = { Y[i], C1[i], C2[i] }, scale[3] = { px[lane].aY, px[lane].aC, px[lane].aC };
                float mean[3];
                quietusWideMean<3>(planes, W, H, x + lane, y, radius, spatialWeight, centre, scale, mean);
                apply(i, px[lane], mean);
            }
        }
}
// Plain areas at full resolution: the patches' search reaches too few pixels to take
// away all of the fine grain a plain sky keeps, so where the unsmoothed luminance
// (`rough`) varies by less than its noise over a window of radius `fr` (wide, so that
// faint texture shows above the spread of the measure), smoothed luminance becomes the
// mean over `radius` of the pixels whose smoothed luminance lies close to its own. The
// share kept (at most `share`) falls steeply as the variation grows beyond the noise, so
// texture and edges keep what the finer filter left them. Where the smoothed luminance
// itself is calm around the pixel (no texture the finer filter kept), the rough
// luminance may vary by more before the share falls: light noise an encoder partly
// rounded away is measured short of what a plain sky keeps of it. Works over `area`,
// reading `radius` + 1 pixels of the smoothed plane and `fr` of the rough one beyond it.
void quietusFlatLuma(QuietusPlanes& p, const float* rough, QuietusRegion area, int radius, int fr, const QuietusLevels& levels,
                     float share, float* const room[2])
{
    const int W = p.W, H = p.H;
    area = quietusClipped(area, W, H);
    if (radius < 1 || radius > 8 || fr < 1 || area.x0 >= area.x1 || area.y0 >= area.y1 || share <= 0)
        return;
    share = std::min(1.0f, share);
    QuietusScratch scratch { room ? 0 : p.size(), room ? 0 : static_cast<size_t>(area.x1 - area.x0) * (area.y1 - area.y0) };
    float* const before = room ? room[0] : scratch[0].data();
    float* const smoothedVariance = room ? room[1] : scratch[1].data();
    std::copy(p.plane(0), p.plane(0) + p.size(), before);
    const float* Y = before;
    float* oY = p.plane(0);
    QuietusWideWeights spatialWeight;
    quietusWideSpatialWeights(radius, spatialWeight);
    // Smoothed luminance differing from a pixel's by more than a little of the noise is
    // an edge or texture the finer filter kept.
    constexpr float kReach = 0.6f;
    // The change is kept whole only where the rough luminance varies by less than this
    // share of the noise's variance (plain noise spreads by the whole of it, its measure
    // over the window by about a tenth of that), and falls steeply beyond.
    constexpr float kFlat = 0.7f;
    // Where the smoothed luminance varies by no more than kCalm (a standard deviation, of
    // 255) around the pixel, the rough luminance may vary by up to kCalmFlat more of
    // the noise's variance; texture faint enough to hide in that leaves the smoothed plane
    // varying by more than kCalm, and the allowance shrinks to nothing as it grows to it.
    constexpr float kCalm = 6.0f / 255.0f, kCalmFlat = 1.5f;
    // The calm is judged a pixel beyond the mean's window, where it still sees texture
    // the mean would reach.
    const int calmRadius = radius + 1;
    const float calmLimit = kCalm * kCalm;
    quietusVarianceMap(Y, W, H, area, calmRadius, smoothedVariance);
    const float count = float((2 * fr + 1) * (2 * fr + 1));
    // The window sums of the rough luminance and its square, along rows and then down
    // columns (the last 2 fr + 1 rows' sums kept in a ring), the planes' edges repeated; in
    // double, as the variance is a small difference of large sums.
    const int aw = area.x1 - area.x0, rows = 2 * fr + 1;
    thread_local std::vector<double> rowSums, windowSums;
    rowSums.resize(static_cast<size_t>(aw) * rows * 2);
    windowSums.assign(static_cast<size_t>(aw) * 2, 0.0);
    auto roughAt = [&](int x, int y) { return double(rough[static_cast<size_t>(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)]); };
    // Row y's sums into its place in the ring, the row they replace taken from the window.
    auto addRow = [&](int y) {
        double* out = rowSums.data() + static_cast<size_t>(((y % rows) + rows) % rows) * aw * 2;
        double s1 = 0, s2 = 0;
        for (int dx = -fr; dx <= fr; ++dx) {
            const double v = roughAt(area.x0 + dx, y);
            s1 += v;
            s2 += v * v;
        }
        for (int x = area.x0; x < area.x1; ++x) {
            const int k = (x - area.x0) * 2;
            windowSums[k] += s1 - out[k];
            windowSums[k + 1] += s2 - out[k + 1];
            out[k] = s1;
            out[k + 1] = s2;
            const double in = roughAt(x + fr + 1, y), gone = roughAt(x - fr, y);
            s1 += in - gone;
            s2 += in * in - gone * gone;
        }
    };
    std::fill(rowSums.begin(), rowSums.end(), 0.0);
    for (int y = area.y0 - fr; y < area.y0 + fr; ++y)
        addRow(y);
    // Per pixel, the share kept and the weights' scale (nought where less than 1e-3 would
    // be kept), then the means: eight pixels at a time where their windows lie in the plane.
    const float* const planes[1] = { Y };
    auto prepare = [&](int x, int y, float& aY) {
        const size_t i = static_cast<size_t>(y) * W + x;
        const float y0 = Y[i];
        float sigmaY, sigmaC;
        levels.at(y0, sigmaY, sigmaC);
        const double mean = windowSums[(x - area.x0) * 2] / count;
        const float var = static_cast<float>(std::max(0.0, windowSums[(x - area.x0) * 2 + 1] / count - mean * mean));
        const float noise = sigmaY * sigmaY;
        // The most that may be kept, should the smoothed plane prove calm.
        if (share * quietusPlainShare(var, (kFlat + kCalmFlat) * noise) < 1e-3f)
            return 0.0f;
        // The smoothed plane's variance around the pixel.
        const float varSmoothed = smoothedVariance[static_cast<size_t>(y - area.y0) * (area.x1 - area.x0) + (x - area.x0)];
        const float calm = std::max(0.0f, 1.0f - varSmoothed / calmLimit);
        const float kept = share * quietusPlainShare(var, (kFlat + kCalmFlat * calm) * noise);
        if (kept < 1e-3f)
            return 0.0f;
        aY = 1.0f / (2.0f * kReach * kReach * noise);
        return kept;
    };
    for (int y = area.y0; y < area.y1; ++y) {
        addRow(y + fr);
        for (int x = area.x0; x < area.x1; x += 8) {
            const int count8 = std::min(8, area.x1 - x);
            float kept[8] {}, aY[8] {};
            bool any = false;
            for (int lane = 0; lane < count8; ++lane) {
                kept[lane] = prepare(x + lane, y, aY[lane]);
                any = any || kept[lane] > 0;
            }
            if (!any)
                continue;
            const size_t row = static_cast<size_t>(y) * W + x;
            if (count8 == 8 && quietusWideInside(W, H, x, y, radius)) {
                const QuietusEight centre[1] = { quietusLoadEight(Y + row) }, scale[1] = { quietusLoadEight(aY) };
                QuietusEight smoothed[1];
                quietusWideMeanEight<1>(planes, W, x, y, radius, spatialWeight, centre, scale, smoothed);
                for (int lane = 0; lane < 8; ++lane)
                    if (kept[lane] > 0)
                        oY[row + lane] = Y[row + lane] + (smoothed[0][lane] - Y[row + lane]) * kept[lane];
                continue;
            }
            for (int lane = 0; lane < count8; ++lane) {
                if (!(kept[lane] > 0))
                    continue;
                const float y0 = Y[row + lane];
                const float centre[1] = { y0 }, scale[1] = { aY[lane] };
                float smoothed[1];
                quietusWideMean<1>(planes, W, H, x + lane, y, radius, spatialWeight, centre, scale, smoothed);
                oY[row + lane] = y0 + (smoothed[0] - y0) * kept[lane];
            }
        }
    }
}
// Holds what luminance lost (`outY` against `inY`, planes of W × H, over `area`) to the
// measured noise: where the mean square of the change over the window of radius `radius` goes
// beyond what the noise at the pixel accounts for, the change is scaled down to it. The noise is measured
// on the finest detail; a JPEG leaves it coarser too, so a pixel's noise is somewhat more
// (kQuietusHoldShare times the measure).
constexpr float kQuietusHoldShare = 1.25f;
void quietusHoldToNoise(float* outY, const float* inY, int W, int H, QuietusRegion area, int radius, const QuietusLevels& levels)
{
    area = quietusClipped(area, W, H);
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    if (w < 1 || h < 1)
        return;
    const float* Y = inY;
    float* oY = outY;
    // The squares of the change, summed along rows, then down columns.
    QuietusScratch scratch { static_cast<size_t>(w) * h, static_cast<size_t>(w) * h };
    QuietusFloats& square = scratch[0], &across = scratch[1];
    square.resize(static_cast<size_t>(w) * h);
    across.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y + area.y0) * W + area.x0;
        float* sq = square.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const float d = oY[row + x] - Y[row + x];
            sq[x] = d * d;
        }
        float* a = across.data() + static_cast<size_t>(y) * w;
        float sum = 0;
        for (int dx = -radius; dx <= radius; ++dx)
            sum += sq[std::clamp(dx, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            a[x] = sum;
            sum += sq[std::min(x + radius + 1, w - 1)] - sq[std::max(x - radius, 0)];
        }
    }
    const float count = float((2 * radius + 1) * (2 * radius + 1));
    thread_local std::vector<float> column;
    column.assign(static_cast<size_t>(w), 0.0f);
    for (int dy = -radius; dy <= radius; ++dy) {
        const float* a = across.data() + static_cast<size_t>(std::clamp(dy, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x)
            column[x] += a[x];
    }
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y + area.y0) * W + area.x0;
        // Eight pixels at a time, then one at a time (lane by lane the same arithmetic).
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            const QuietusEight y0 = quietusLoadEight(Y + row + x), o = quietusLoadEight(oY + row + x);
            QuietusEight sigmaY, sigmaC;
            levels.at(y0, sigmaY, sigmaC);
            const QuietusEight allowed = kQuietusHoldShare * kQuietusHoldShare * sigmaY * sigmaY,
                               meanSquare = quietusLoadEight(column.data() + x) / count;
            const QuietusEight held = y0 + (o - y0) * quietusSqrtEight(allowed / meanSquare);
            quietusStoreEight(oY + row + x, meanSquare > allowed ? held : o);
        }
        for (; x < w; ++x) {
            float sigmaY, sigmaC;
            levels.at(Y[row + x], sigmaY, sigmaC);
            const float allowed = kQuietusHoldShare * kQuietusHoldShare * sigmaY * sigmaY, meanSquare = column[x] / count;
            if (meanSquare > allowed)
                oY[row + x] = Y[row + x] + (oY[row + x] - Y[row + x]) * std::sqrt(allowed / meanSquare);
        }
        const float* in = across.data() + static_cast<size_t>(std::min(y + radius + 1, h - 1)) * w;
        const float* gone = across.data() + static_cast<size_t>(std::max(y - radius, 0)) * w;
        for (int x = 0; x < w; ++x)
            column[x] += in[x] - gone[x];
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
