// The pyramid: the picture's planes at full, half and quarter resolution, and the change a
// coarser level made brought to the next finer one.

#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

// The next coarser level, w × h: each sample the mean of a 2 × 2 block, blocks from (ox, oy).
void quietusHalve(const QuietusPlanes& in, int ox, int oy, int w, int h, QuietusPlanes& out)
{
    out.resize(std::min(w, (in.W - ox) / 2), std::min(h, (in.H - oy) / 2));
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < out.H; ++y) {
            const float* a = in.plane(k) + static_cast<size_t>(oy + 2 * y) * in.W + ox;
            const float* b = a + in.W;
            float* o = out.plane(k) + static_cast<size_t>(y) * out.W;
            for (int x = 0; x < out.W; ++x)
                o[x] = 0.25f * (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]);
        }
}
// Any float may reach a tile (an effect before this one may overflow or leave NaN): NaN
// counts as black, and values beyond kQuietusMostValue (linear light; white is 1) as that,
// so that every plane, and every sum and square of them, stays finite.
constexpr float kQuietusMostValue = 1e4f;
inline float quietusFinite(float v) { return v == v ? std::clamp(v, -kQuietusMostValue, kQuietusMostValue) : 0.0f; }
// A pixel of a tile in the planes' encoding.
[[gnu::always_inline]] inline void quietusPixelPlanes(const float* px, float& Y, float& C1, float& C2)
{
    const float R = quietusEncode(quietusFinite(px[0])), G = quietusEncode(quietusFinite(px[1])), B = quietusEncode(quietusFinite(px[2]));
    quietusToPlanes(R, G, B, Y, C1, C2);
}
// quietusEncode of eight values side by side, lane by lane the same: the table read as
// color::linearToSrgbFast reads it, its step's product rounded before the sum (as that
// function's build, which fuses no multiply and add, rounds it).
inline QuietusEight quietusEncodeEight(const float* table, QuietusEight v)
{
    const QuietusEight one = QuietusEight {} + 1.0f, negative = -v;
    // The value the table is read at: in [0, 1], as the scalar encoding passes it.
    QuietusEight m = v >= 0.0f ? v : (one < negative ? one : negative);
    m = m < one ? m : one;
    const QuietusEight pos = m * float(color::kEncodeSteps);
    const QuietusEightInt i = __builtin_convertvector(pos, QuietusEightInt);
    const QuietusEight f = pos - __builtin_convertvector(i, QuietusEight);
    const QuietusEight low = quietusGatherEight(table, i), high = quietusGatherEight(table, i + 1);
    QuietusEight step = (high - low) * f;
#if defined(SOLVANE_NOISE_REDUCTION_WIDE)
    asm("" : "+x"(step));
#endif
    const QuietusEight e = low + step;
    return v > one ? v : (v >= 0.0f ? e : -e);
}
// A tile's row of n pixels (from px) in the planes' encoding, eight pixels at a time.
void quietusRowPlanes(const float* px, int n, float* Y, float* C1, float* C2)
{
    const float* table = color::linearToSrgbTable();
    const QuietusEight most = QuietusEight {} + kQuietusMostValue;
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        // The eight pixels' red, green and blue apart: two pixels a vector, their first two
        // samples of four pixels side by side, then those of eight.
        const float* p = px + static_cast<size_t>(x) * 4;
        const QuietusEight q0 = quietusLoadEight(p), q1 = quietusLoadEight(p + 8), q2 = quietusLoadEight(p + 16),
                           q3 = quietusLoadEight(p + 24);
        const QuietusEight rg01 = __builtin_shufflevector(q0, q1, 0, 4, 8, 12, 1, 5, 9, 13),
                           rg23 = __builtin_shufflevector(q2, q3, 0, 4, 8, 12, 1, 5, 9, 13);
        const QuietusEight b01 = __builtin_shufflevector(q0, q1, 2, 6, 10, 14, 3, 7, 11, 15),
                           b23 = __builtin_shufflevector(q2, q3, 2, 6, 10, 14, 3, 7, 11, 15);
        QuietusEight c[3] = { __builtin_shufflevector(rg01, rg23, 0, 1, 2, 3, 8, 9, 10, 11),
                              __builtin_shufflevector(rg01, rg23, 4, 5, 6, 7, 12, 13, 14, 15),
                              __builtin_shufflevector(b01, b23, 0, 1, 2, 3, 8, 9, 10, 11) };
        for (QuietusEight& v : c) {
            // quietusFinite, lane by lane.
            v = v < -most ? -most : (most < v ? most : v);
            v = quietusEncodeEight(table, v == v ? v : QuietusEight {});
        }
        QuietusEight y, c1, c2;
        quietusToPlanes(c[0], c[1], c[2], y, c1, c2);
        quietusStoreEight(Y + x, y);
        quietusStoreEight(C1 + x, c1);
        quietusStoreEight(C2 + x, c2);
    }
    for (; x < n; ++x)
        quietusPixelPlanes(px + x * 4, Y[x], C1[x], C2[x]);
}
void quietusBuild(const PixelBuffer& tile, int ox, int oy, QuietusPyramid& p, QuietusRegion fine)
{
    const int W = tile.width, H = tile.height;
    if (fine.x1 <= fine.x0 || fine.y1 <= fine.y0)
        fine = { 0, W, 0, H };
    fine = quietusClipped(fine, W, H);
    p.fx = fine.x0;
    p.fy = fine.y0;
    p.ox = ox;
    p.oy = oy;
    QuietusPlanes& level0 = p.level[0];
    level0.resize(fine.x1 - fine.x0, fine.y1 - fine.y0);
    // The half level's blocks lie whole in the tile, and the quarter grid's in the half level.
    QuietusPlanes& half = p.level[1];
    half.resize(((W - ox) / 4) * 2, ((H - oy) / 4) * 2);
    // Row by row, every pixel of the tile in the planes' encoding, into the full-resolution
    // planes over their area and, two rows at a time, into the half level's means.
    thread_local std::vector<float> rows;
    rows.resize(static_cast<size_t>(W) * 6);
    for (int y = 0; y < H; ++y) {
        const int slot = (y - oy) & 1;
        const bool forHalf = y >= oy && (y - oy) / 2 < half.H;
        const bool inFine = y >= fine.y0 && y < fine.y1;
        if (!forHalf && !inFine)
            continue;
        float* Y = rows.data() + static_cast<size_t>(slot) * 3 * W;
        float* C1 = Y + W;
        float* C2 = C1 + W;
        quietusRowPlanes(tile.row(y), W, Y, C1, C2);
        if (inFine) {
            const size_t at = static_cast<size_t>(y - fine.y0) * level0.W - fine.x0;
            for (int x = fine.x0; x < fine.x1; ++x) {
                level0.plane(0)[at + x] = Y[x];
                level0.plane(1)[at + x] = C1[x];
                level0.plane(2)[at + x] = C2[x];
            }
        }
        if (forHalf && slot == 1)
            for (int k = 0; k < 3; ++k) {
                const float* a = rows.data() + static_cast<size_t>(k) * W + ox;
                const float* b = a + static_cast<size_t>(3) * W;
                float* o = half.plane(k) + static_cast<size_t>((y - oy) / 2) * half.W;
                for (int x = 0; x < half.W; ++x)
                    o[x] = 0.25f * (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]);
            }
    }
    quietusHalve(half, 0, 0, half.W / 2, half.H / 2, p.level[2]);
}
// The full-resolution region of a tile its planes are made for (the whole tile when none
// is given), held to the tile.
static QuietusRegion quietusFineOfTile(const PixelBuffer& tile, QuietusRegion fine)
{
    if (fine.x1 <= fine.x0 || fine.y1 <= fine.y0)
        fine = { 0, tile.width, 0, tile.height };
    return quietusClipped(fine, tile.width, tile.height);
}
void quietusBuildFine(const PixelBuffer& tile, QuietusRegion fine, QuietusPlanes& out)
{
    fine = quietusFineOfTile(tile, fine);
    out.resize(fine.x1 - fine.x0, fine.y1 - fine.y0);
    for (int y = 0; y < out.H; ++y) {
        const size_t at = static_cast<size_t>(y) * out.W;
        quietusRowPlanes(tile.row(y + fine.y0) + static_cast<size_t>(fine.x0) * 4, out.W, out.plane(0) + at, out.plane(1) + at,
                         out.plane(2) + at);
    }
}
// A pixel's planes (v) with `epsilon` of the probe added, and what it moved each by.
inline void quietusProbedPixel(const float v[3], int x, int y, const QuietusProbeShape& probe, float epsilon, float after[3],
                               float moved[3])
{
    float c[3], vY, vC;
    probe.at(x, y, v[0], c, vY, vC);
    for (int k = 0; k < 3; ++k) {
        after[k] = v[k] + epsilon * c[k];
        moved[k] = after[k] - v[k];
    }
}
void quietusProbeHalf(const PixelBuffer& tile, QuietusRegion fine, const QuietusProbeShape& probe, float epsilon, QuietusPyramid& p)
{
    if (fine.x1 <= fine.x0 || fine.y1 <= fine.y0)
        fine = { 0, tile.width, 0, tile.height };
    fine = quietusClipped(fine, tile.width, tile.height);
    const int W = fine.x1 - fine.x0, H = fine.y1 - fine.y0;
    // The half level's samples whose four pixels lie in the full-resolution planes take the
    // mean of their probe; the rest keep the picture's. Two rows at a time: what the probe
    // moves each pixel of a sample by.
    QuietusPlanes& level1 = p.level[1];
    const int hx0 = std::max(0, (-p.ox + 1) / 2), hy0 = std::max(0, (-p.oy + 1) / 2);
    int hx1 = hx0;
    while (hx1 < level1.W && p.ox + 2 * hx1 + 1 < W)
        ++hx1;
    thread_local std::vector<float> moved;
    moved.resize(static_cast<size_t>(W) * 6);
    const int xFrom = p.ox + 2 * hx0, xTo = p.ox + 2 * hx1;
    for (int hy = hy0; hy < level1.H && p.oy + 2 * hy + 1 < H; ++hy) {
        for (int row = 0; row < 2; ++row) {
            const int y = p.oy + 2 * hy + row;
            const float* px = tile.row(y + fine.y0) + static_cast<size_t>(fine.x0) * 4;
            // The row's planes first, each pixel's then replaced by what the probe moves it by.
            float* m = moved.data() + static_cast<size_t>(row) * 3 * W;
            float* pY = m;
            float* p1 = pY + W;
            float* p2 = p1 + W;
            if (xTo > xFrom)
                quietusRowPlanes(px + static_cast<size_t>(xFrom) * 4, xTo - xFrom, pY + xFrom, p1 + xFrom, p2 + xFrom);
            for (int x = xFrom; x < xTo; ++x) {
                float after[3], by[3];
                const float v[3] = { pY[x], p1[x], p2[x] };
                quietusProbedPixel(v, x, y, probe, epsilon, after, by);
                for (int k = 0; k < 3; ++k)
                    m[static_cast<size_t>(k) * W + x] = by[k];
            }
        }
        for (int hx = hx0; hx < hx1; ++hx) {
            const int x = p.ox + 2 * hx;
            const size_t at = static_cast<size_t>(hy) * level1.W + hx;
            for (int k = 0; k < 3; ++k) {
                const float* a = moved.data() + static_cast<size_t>(k) * W + x;
                const float* b = a + static_cast<size_t>(3) * W;
                level1.plane(k)[at] += 0.25f * (a[0] + a[1] + b[0] + b[1]);
            }
        }
    }
    quietusHalve(level1, 0, 0, level1.W / 2, level1.H / 2, p.level[2]);
}
void quietusBuildProbedFine(const PixelBuffer& tile, QuietusRegion fine, const QuietusProbeShape& probe, float epsilon,
                            QuietusPlanes& out)
{
    fine = quietusFineOfTile(tile, fine);
    out.resize(fine.x1 - fine.x0, fine.y1 - fine.y0);
    for (int y = 0; y < out.H; ++y) {
        // The row's planes, then the probe added pixel by pixel.
        const size_t at = static_cast<size_t>(y) * out.W;
        quietusRowPlanes(tile.row(y + fine.y0) + static_cast<size_t>(fine.x0) * 4, out.W, out.plane(0) + at, out.plane(1) + at,
                         out.plane(2) + at);
        for (int x = 0; x < out.W; ++x) {
            const size_t i = at + x;
            float after[3], by[3];
            const float v[3] = { out.plane(0)[i], out.plane(1)[i], out.plane(2)[i] };
            quietusProbedPixel(v, x, y, probe, epsilon, after, by);
            for (int k = 0; k < 3; ++k)
                out.plane(k)[i] = after[k];
        }
    }
}
// Adds to a level (`level`, its unsmoothed luminance in `guide`) the change a coarser
// level made (`change`, over the coarser grid whose blocks start at (ox, oy) of this one;
// `coarseGuide` its unsmoothed luminance). A pixel's centre lies a quarter of a coarse
// sample from the nearest sample, towards the next: its change is the mean of the four
// nearest samples' by that distance, each weighed by how near its luminance is to the
// pixel's, so that no change crosses an edge; a pixel like none of them keeps less of it.
// Only the pixels of `area` take it.
void quietusAddChange(QuietusPlanes& level, const float* guide, const QuietusPlanes& change, const float* coarseGuide, int ox,
                      int oy, const QuietusLevels& levels, QuietusRegion area)
{
    const int W = level.W, Wc = change.W, Hc = change.H;
    if (Wc < 1 || Hc < 1)
        return;
    thread_local std::vector<int> column0, column1;
    column0.resize(static_cast<size_t>(2 * Wc));
    column1.resize(static_cast<size_t>(2 * Wc));
    for (int x = 0; x < 2 * Wc; ++x) {
        const int near = x / 2;
        column0[x] = near;
        column1[x] = std::clamp(x % 2 == 0 ? near - 1 : near + 1, 0, Wc - 1);
    }
    const int xFrom = std::max(0, area.x0 - ox), xTo = std::min(2 * Wc, area.x1 - ox);
    const int yFrom = std::max(0, area.y0 - oy), yTo = std::min(2 * Hc, area.y1 - oy);
    constexpr float spatial[4] = { 0.5625f, 0.1875f, 0.1875f, 0.0625f };
    // Pixel x's change (x from the coarse grid's start, the nearest coarse rows starting at
    // rowA and rowB): one pixel, or the eight from x side by side, lane by lane alike.
    auto take = [&](auto lanes, int x, size_t fineRow, int rowA, int rowB) {
        using V = decltype(lanes);
        constexpr bool eight = !std::is_same_v<V, float>;
        const size_t i = fineRow + x;
        const V g = quietusLoadLanes<V>(guide + i);
        V sigmaY, sigmaC;
        levels.at(g, sigmaY, sigmaC);
        const V a = 1.0f / (2.0f * 6.25f * sigmaY * sigmaY);
        auto exp = [&](V t) {
            if constexpr (eight)
                return quietusExpTableEight(t);
            else
                return quietusExp(t);
        };
        // A plane's four taps: the nearest and the other coarse sample across, on the
        // nearest coarse row and the other. Eight pixels from an even x whose samples lie
        // well inside the row share the coarse samples x / 2 - 1 to x / 2 + 4: one load, laid
        // out lane by lane; elsewhere, each lane's read apart.
        const int j0 = x / 2;
        const bool shared = eight && x % 2 == 0 && j0 >= 1 && j0 + 7 <= Wc;
        auto tapsOf = [&](const float* plane, V (&tap)[4]) {
            if constexpr (eight) {
                if (shared) {
                    const QuietusEight a = quietusLoadEight(plane + rowA + j0 - 1), b = quietusLoadEight(plane + rowB + j0 - 1);
                    tap[0] = __builtin_shufflevector(a, a, 1, 1, 2, 2, 3, 3, 4, 4);
                    tap[1] = __builtin_shufflevector(a, a, 0, 2, 1, 3, 2, 4, 3, 5);
                    tap[2] = __builtin_shufflevector(b, b, 1, 1, 2, 2, 3, 3, 4, 4);
                    tap[3] = __builtin_shufflevector(b, b, 0, 2, 1, 3, 2, 4, 3, 5);
                } else {
                    QuietusEightInt near, other;
                    for (int lane = 0; lane < 8; ++lane) {
                        near[lane] = column0[x + lane];
                        other[lane] = column1[x + lane];
                    }
                    tap[0] = quietusGatherEight(plane, rowA + near);
                    tap[1] = quietusGatherEight(plane, rowA + other);
                    tap[2] = quietusGatherEight(plane, rowB + near);
                    tap[3] = quietusGatherEight(plane, rowB + other);
                }
            } else {
                tap[0] = plane[rowA + column0[x]];
                tap[1] = plane[rowA + column1[x]];
                tap[2] = plane[rowB + column0[x]];
                tap[3] = plane[rowB + column1[x]];
            }
        };
        V tap[4], w[4], total {};
        tapsOf(coarseGuide, tap);
        for (int t = 0; t < 4; ++t) {
            const V d = tap[t] - g;
            w[t] = spatial[t] * exp(d * d * a);
            total += w[t];
        }
        const V norm = 1.0f / (total < 0.25f ? V {} + 0.25f : total); // std::max(total, 0.25f)
        for (int k = 0; k < 3; ++k) {
            tapsOf(change.plane(k), tap);
            const V step = (w[0] * tap[0] + w[1] * tap[1] + w[2] * tap[2] + w[3] * tap[3]) * norm;
            quietusStoreLanes(level.plane(k) + i, quietusLoadLanes<V>(level.plane(k) + i) + step);
        }
    };
    for (int y = yFrom; y < yTo; ++y) {
        const int near = y / 2;
        const int other = std::clamp(y % 2 == 0 ? near - 1 : near + 1, 0, Hc - 1);
        const int rowA = near * Wc, rowB = other * Wc;
        const size_t fineRow = static_cast<size_t>(oy + y) * W + ox;
        int x = xFrom;
        // From an even x, so that eight pixels share their coarse samples.
        if (x % 2 != 0 && x < xTo)
            take(0.0f, x++, fineRow, rowA, rowB);
        for (; x + 8 <= xTo; x += 8)
            take(QuietusEight {}, x, fineRow, rowA, rowB);
        for (; x < xTo; ++x)
            take(0.0f, x, fineRow, rowA, rowB);
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
