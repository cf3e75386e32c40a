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
    if (w < 1 || h < 1 || rg < 1 || share <= 0)
        return;
    float* Y = p.plane(0);
    float* C1 = p.plane(1);
    float* C2 = p.plane(2);
    // Per pixel, for the window centred on it (clamped to the area), each colour plane's
    // model: colour = a · luminance + b + k · colour. Only the rows of models the pixels of one
    // row lie in are kept, in turn (2 rg + 1 rows).
    constexpr int kModel = 6;
    const int kept = 2 * rg + 1;
    thread_local std::vector<float> models;
    models.resize(static_cast<size_t>(w) * kept * kModel);
    auto modelsOf = [&](int v) { return models.data() + static_cast<size_t>(v % kept) * w * kModel; };
    auto window = [&](int x, int y, auto visit) {
        const int x0 = std::max(area.x0, x - rg), x1 = std::min(area.x1, x + rg + 1);
        const int y0 = std::max(area.y0, y - rg), y1 = std::min(area.y1, y + rg + 1);
        for (int v = y0; v < y1; ++v)
            for (int u = x0; u < x1; ++u)
                visit(static_cast<size_t>(v) * W + u, u, v);
        return double(x1 - x0) * (y1 - y0);
    };
    // The models of row y, from the colour planes as they were (rows above y - rg, which
    // may already be changed, are not read).
    auto fitRow = [&](int y) {
        for (int x = area.x0; x < area.x1; ++x) {
            double sY = 0, s1 = 0, s2 = 0, sYY = 0, sY1 = 0, sY2 = 0, s11 = 0, s22 = 0;
            const double n = window(x, y, [&](size_t i, int, int) {
                const double vY = Y[i], v1 = C1[i], v2 = C2[i];
                sY += vY;
                s1 += v1;
                s2 += v2;
                sYY += vY * vY;
                sY1 += vY * v1;
                sY2 += vY * v2;
                s11 += v1 * v1;
                s22 += v2 * v2;
            });
            const double mY = sY / n, m1 = s1 / n, m2 = s2 / n;
            float sigmaY, sigmaC;
            levels.at(static_cast<float>(mY), sigmaY, sigmaC);
            const double colourNoise = std::min(sigmaC, kQuietusGuideColourCap * sigmaY);
            const double eps = double(sigmaY) * sigmaY, noiseC = kQuietusGuideNoise * colourNoise * colourNoise;
            const double varY = std::max(0.0, sYY / n - mY * mY);
            float* c = modelsOf(y) + static_cast<size_t>(x - area.x0) * kModel;
            auto fit = [&](double sYC, double sCC, double mC, float* model) {
                const double cov = sYC / n - mY * mC;
                const double a = cov / (varY + eps);
                // What the straight function leaves unexplained, and the share of it kept.
                const double rest = std::max(0.0, sCC / n - mC * mC - a * cov);
                const double k = rest > noiseC ? 1.0 - noiseC / rest : 0.0;
                model[0] = static_cast<float>(a * (1.0 - k));
                model[1] = static_cast<float>((mC - a * mY) * (1.0 - k));
                model[2] = static_cast<float>(k);
            };
            fit(sY1, s11, m1, c);
            fit(sY2, s22, m2, c + 3);
        }
    };
    // Each pixel takes the mean of the models of the windows it lies in (its own colour is
    // all the models read of the colour planes, so they change in place, a row once the
    // models of every window over it are fitted).
    int fitted = area.y0;
    for (int y = area.y0; y < area.y1; ++y) {
        for (; fitted < std::min(area.y1, y + rg + 1); ++fitted)
            fitRow(fitted);
        for (int x = area.x0; x < area.x1; ++x) {
            double m[kModel] {};
            const double n = window(x, y, [&](size_t, int u, int v) {
                const float* c = modelsOf(v) + static_cast<size_t>(u - area.x0) * kModel;
                for (int k = 0; k < kModel; ++k)
                    m[k] += c[k];
            });
            const size_t i = static_cast<size_t>(y) * W + x;
            const float g1 = static_cast<float>((m[0] * Y[i] + m[1] + m[2] * C1[i]) / n);
            const float g2 = static_cast<float>((m[3] * Y[i] + m[4] + m[5] * C2[i]) / n);
            C1[i] += (g1 - C1[i]) * share;
            C2[i] += (g2 - C2[i]) * share;
        }
    }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
