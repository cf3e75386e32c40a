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
void quietusBuild(const PixelBuffer& tile, int ox, int oy, QuietusPyramid& p)
{
    const int W = tile.width, H = tile.height;
    QuietusPlanes& fine = p.level[0];
    fine.resize(W, H);
    float* Y = fine.plane(0);
    float* C1 = fine.plane(1);
    float* C2 = fine.plane(2);
    for (int y = 0; y < H; ++y) {
        const float* row = tile.row(y);
        for (int x = 0; x < W; ++x) {
            const float* px = row + x * 4;
            const size_t i = static_cast<size_t>(y) * W + x;
            const float R = quietusEncode(quietusFinite(px[0])), G = quietusEncode(quietusFinite(px[1])),
                        B = quietusEncode(quietusFinite(px[2]));
            Y[i] = (R + G + B) * kQuietusY;
            C1[i] = (R - B) * kQuietusC1;
            C2[i] = (R - 2 * G + B) * kQuietusC2;
        }
    }
    quietusBuildLevels(ox, oy, p);
}
void quietusBuildLevels(int ox, int oy, QuietusPyramid& p)
{
    const QuietusPlanes& fine = p.level[0];
    const int W = fine.W, H = fine.H;
    // The quarter grid's blocks lie whole in the tile: the half grid has an even size.
    p.ox = ox;
    p.oy = oy;
    quietusHalve(fine, ox, oy, ((W - ox) / 4) * 2, ((H - oy) / 4) * 2, p.level[1]);
    quietusHalve(p.level[1], 0, 0, p.level[1].W / 2, p.level[1].H / 2, p.level[2]);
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
    for (int y = yFrom; y < yTo; ++y) {
        const int near = y / 2;
        const int other = std::clamp(y % 2 == 0 ? near - 1 : near + 1, 0, Hc - 1);
        const size_t rowA = static_cast<size_t>(near) * Wc, rowB = static_cast<size_t>(other) * Wc;
        const size_t fineRow = static_cast<size_t>(oy + y) * W + ox;
        for (int x = xFrom; x < xTo; ++x) {
            const size_t i = fineRow + x;
            const float g = guide[i];
            float sigmaY, sigmaC;
            levels.at(g, sigmaY, sigmaC);
            const float a = 1.0f / (2.0f * 6.25f * sigmaY * sigmaY);
            const size_t taps[4] = { rowA + column0[x], rowA + column1[x], rowB + column0[x], rowB + column1[x] };
            constexpr float spatial[4] = { 0.5625f, 0.1875f, 0.1875f, 0.0625f };
            float w[4], total = 0;
            for (int t = 0; t < 4; ++t) {
                const float d = coarseGuide[taps[t]] - g;
                w[t] = spatial[t] * quietusExp(d * d * a);
                total += w[t];
            }
            const float norm = 1.0f / std::max(total, 0.25f);
            for (int k = 0; k < 3; ++k) {
                const float* c = change.plane(k);
                level.plane(k)[i] += (w[0] * c[taps[0]] + w[1] * c[taps[1]] + w[2] * c[taps[2]] + w[3] * c[taps[3]]) * norm;
            }
        }
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
