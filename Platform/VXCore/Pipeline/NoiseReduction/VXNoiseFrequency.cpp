// The frequency pass of settings beyond full strength.

#include "VXNoiseReductionParts.h"

namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS {

// The share of the measured noise the frequency pass's gains work to. The measure is taken
// on the finest detail: where an encoder rounded the finest noise away and left the rest
// coarser, the noise in the blocks' middle frequencies is more than it says
// (kQuietusFrequencyRounded times it); where the encoder kept the noise whole, the measure
// holds; and where that whole noise is light, texture kept whole beside it passes for part
// of it (kQuietusFrequencyLightWhite; see kQuietusMostLumaLightWhite).
constexpr float kQuietusFrequencyRounded = 1.5f, kQuietusFrequencyLightWhite = 0.8f;
float quietusFrequencyNoise(float whiteness, bool colorAtHalf, float fineNoise)
{
    const float white = quietusWhite(whiteness, colorAtHalf);
    return kQuietusFrequencyRounded + (1.0f - kQuietusFrequencyRounded) * white
        - (1.0f - kQuietusFrequencyLightWhite) * white * (1.0f - quietusStrongWhite(fineNoise));
}
// A second pass over luminance, for settings beyond full strength: each 8 × 8 block of the
// noisy luminance (`in`) is taken apart into its cosine frequencies, and each frequency is
// kept in the share by which the first pass's result (`out`) shows it above the noise there
// (an empirical Wiener gain; the noise is `noiseShare` of the measured level). Texture the
// first pass kept keeps its frequencies, noise it took away loses them, and detail it only
// blurred comes partly back. Blocks start every kQuietusBlockStep pixels on the picture's
// own grid (from ox, oy) and lie inside `area`; each pixel of `needed` takes the mean of its
// blocks, each weighed by how little noise it let through and by a window that falls towards
// the block's edges, and moves that way by `amount` (0 to 1). Luminance planes of W × H.
void quietusFrequencyPass(float* outY, const float* inY, int W, int H, QuietusRegion area, QuietusRegion needed, int ox, int oy,
                          const QuietusLevels& levels, float noiseShare, float amount)
{
    constexpr int N = kQuietusBlock;
    area = quietusClipped(area, W, H);
    // Only the blocks over a needed pixel.
    needed = quietusClipped(needed, W, H);
    area = { std::max(area.x0, needed.x0 - (N - 1)), std::min(area.x1, needed.x1 + (N - 1)), std::max(area.y0, needed.y0 - (N - 1)),
             std::min(area.y1, needed.y1 + (N - 1)) };
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    if (w < N || h < N || amount <= 0)
        return;
    // The orthonormal cosine basis D (row k is frequency k).
    using Matrix = std::array<std::array<float, N>, N>;
    static const Matrix basis = [] {
        Matrix d {};
        for (int k = 0; k < N; ++k)
            for (int i = 0; i < N; ++i)
                d[k][i] = static_cast<float>((k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N)) * std::cos(M_PI * (2 * i + 1) * k / (2.0 * N)));
        return d;
    }();
    // D · a and Dᵀ · b, transposed, all eight columns at once (a row of the block in vector
    // units), through the cosines' symmetries: frequency k takes a[i] and a[7 - i] alike
    // for even k and with opposite signs for odd k, and the even ones again so over four
    // samples. Twice with D gives D · a · Dᵀ; twice with Dᵀ gives Dᵀ · b · D, back.
    static_assert(N == 8, "the transforms below are those of eight samples");
    auto transposedInto = [](const QuietusEight (&t)[N], float (&result)[N][N]) {
        for (int k = 0; k < N; ++k)
            for (int j = 0; j < N; ++j)
                result[j][k] = t[k][j];
    };
    auto forwardHalf = [&](const float (&a)[N][N], float (&result)[N][N]) {
        QuietusEight sum[4], difference[4], t[N];
        for (int i = 0; i < 4; ++i) {
            const QuietusEight top = quietusLoadEight(a[i]), bottom = quietusLoadEight(a[N - 1 - i]);
            sum[i] = top + bottom;
            difference[i] = top - bottom;
        }
        const QuietusEight s03 = sum[0] + sum[3], s12 = sum[1] + sum[2], d03 = sum[0] - sum[3], d12 = sum[1] - sum[2];
        t[0] = (s03 + s12) * basis[0][0];
        t[4] = (s03 - s12) * basis[4][0];
        t[2] = d03 * basis[2][0] + d12 * basis[2][1];
        t[6] = d03 * basis[6][0] + d12 * basis[6][1];
        for (int k = 1; k < N; k += 2)
            t[k] = difference[0] * basis[k][0] + difference[1] * basis[k][1] + difference[2] * basis[k][2]
                + difference[3] * basis[k][3];
        transposedInto(t, result);
    };
    auto inverseHalf = [&](const float (&b)[N][N], float (&result)[N][N]) {
        QuietusEight v[N], t[N];
        for (int k = 0; k < N; ++k)
            v[k] = quietusLoadEight(b[k]);
        const QuietusEight mean = v[0] * basis[0][0], fourth = v[4] * basis[4][0];
        const QuietusEight p = v[2] * basis[2][0] + v[6] * basis[6][0], q = v[2] * basis[2][1] + v[6] * basis[6][1];
        const QuietusEight even[4] = { mean + fourth + p, mean - fourth + q, mean - fourth - q, mean + fourth - p };
        for (int i = 0; i < 4; ++i) {
            const QuietusEight odd = v[1] * basis[1][i] + v[3] * basis[3][i] + v[5] * basis[5][i] + v[7] * basis[7][i];
            t[i] = even[i] + odd;
            t[N - 1 - i] = even[i] - odd;
        }
        transposedInto(t, result);
    };
    auto forward = [&](const float (&a)[N][N], float (&b)[N][N]) {
        float t[N][N];
        forwardHalf(a, t);
        forwardHalf(t, b);
    };
    auto inverse = [&](const float (&b)[N][N], float (&a)[N][N]) {
        float t[N][N];
        inverseHalf(b, t);
        inverseHalf(t, a);
    };
    // Each block's pixels count by a window that falls towards its edges (sin², whose copies
    // four pixels apart add up to one): where blocks meet, neither steps in, and no grid of
    // their edges shows.
    static const auto window = [] {
        std::array<float, N> w {};
        for (int i = 0; i < N; ++i)
            w[i] = static_cast<float>(std::pow(std::sin(M_PI * (i + 0.5) / N), 2));
        return w;
    }();
    QuietusScratch scratch { static_cast<size_t>(w) * h, static_cast<size_t>(w) * h };
    QuietusFloats& sum = scratch[0], &weight = scratch[1];
    sum.assign(static_cast<size_t>(w) * h, 0.0f);
    weight.assign(static_cast<size_t>(w) * h, 0.0f);
    const float* Y = inY;
    const float* P = outY;
    auto firstOnGrid = [](int from, int origin) { return from + ((origin - from) % kQuietusBlockStep + kQuietusBlockStep) % kQuietusBlockStep; };
    for (int by = firstOnGrid(area.y0, oy); by + N <= area.y1; by += kQuietusBlockStep)
        for (int bx = firstOnGrid(area.x0, ox); bx + N <= area.x1; bx += kQuietusBlockStep) {
            float noisy[N][N], first[N][N], A[N][N], B[N][N];
            float mean = 0;
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) {
                    const size_t at = static_cast<size_t>(by + i) * W + bx + j;
                    noisy[i][j] = Y[at];
                    first[i][j] = P[at];
                    mean += P[at];
                }
            float sigmaY, sigmaC;
            levels.at(mean / (N * N), sigmaY, sigmaC);
            const float noise = noiseShare * noiseShare * sigmaY * sigmaY;
            forward(noisy, A);
            forward(first, B);
            // The block's mean is the first pass's: its noise is what the coarse levels took
            // away, and the noisy mean would bring it back as blotches.
            A[0][0] = B[0][0];
            // Each frequency's gain, a row of eight at a time; their squares summed one by
            // one, in order.
            float gains = 1;
            const float blockMean = A[0][0];
            for (int k = 0; k < N; ++k) {
                const QuietusEight b = quietusLoadEight(B[k]), signal = b * b, gain = signal / (signal + noise);
                quietusStoreEight(A[k], quietusLoadEight(A[k]) * gain);
                for (int l = k == 0 ? 1 : 0; l < N; ++l)
                    gains += gain[l] * gain[l];
            }
            A[0][0] = blockMean;
            inverse(A, noisy);
            const float blockWeight = 1.0f / gains;
            const QuietusEight across = quietusLoadEight(window.data());
            for (int i = 0; i < N; ++i) {
                const size_t row = static_cast<size_t>(by + i - area.y0) * w + (bx - area.x0);
                const QuietusEight wt = blockWeight * window[i] * across;
                quietusStoreEight(sum.data() + row, quietusLoadEight(sum.data() + row) + wt * quietusLoadEight(noisy[i]));
                quietusStoreEight(weight.data() + row, quietusLoadEight(weight.data() + row) + wt);
            }
        }
    for (int y = std::max(area.y0, needed.y0) - area.y0; y < std::min(area.y1, needed.y1) - area.y0; ++y)
        for (int x = std::max(area.x0, needed.x0) - area.x0; x < std::min(area.x1, needed.x1) - area.x0; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (weight[i] > 0) {
                float& o = outY[static_cast<size_t>(y + area.y0) * W + x + area.x0];
                o += amount * (sum[i] / weight[i] - o);
            }
        }
}

} // namespace vxcore::noisereduction::SOLVANE_NOISE_UNITS
