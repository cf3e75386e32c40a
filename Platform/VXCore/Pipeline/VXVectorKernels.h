#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The hottest pixel loops of the effects, written once over vectors and compiled for
// several instruction sets (SSE4, AVX2, AVX-512, and plain code); the best one the
// processor has is chosen when first called, so one binary runs everywhere and uses the
// wide units where they exist. Each has a plain scalar twin, the reference it must equal
// (within rounding) for every input, NaN, infinities and out-of-range values included.
namespace vxcore::simd {

// The tables below hold a tone curve t at (i / steps)^2 for i = 0 .. steps + 1, linearly
// interpolated over the square root of the value, stored as steps + 1 pairs
// (t(i), t(i + 1)) so that one 64-bit load fetches both ends of a step.
void makeTonePairs(const float* table, int steps, float* pairs);

// Contrast: each RGBA pixel's colour scaled by t(l) / l for its luminance l (t from the
// pairs); l at or above 1 is left as it is, l that is not above 1e-7 (NaN included) gives
// black; a colour not above white is brightened no further than its brightest channel
// reaching 1; negative results are 0.
void contrastRow(float* rgba, int count, const float* pairs, int steps);
void contrastRowScalar(float* rgba, int count, const float* pairs, int steps);

// Curves: each colour channel c (clamped to [0, 1], NaN as 0) looked up in pairs[c].
void curvesRow(float* rgba, int count, const float* const pairs[3], int steps);
void curvesRowScalar(float* rgba, int count, const float* const pairs[3], int steps);

// Exposure and white balance: each pixel's colour channels multiplied by gains[0..2].
void scaleRow(float* rgba, int count, const float gains[3]);
void scaleRowScalar(float* rgba, int count, const float gains[3]);

// Vignette over an upright row: pixel x lies dx[x] across and dy down from the centre (in
// the vignette's own units); d = |(dx, dy)| * norm, t = smoothstep(r0, r1, d). Darkening
// scales the colour by (1 - amount t)(1 + inner / 2 (1 - t)), lightening moves it towards
// white by amount t; pixels inside r0 are left as they are when inner is 0.
struct VignetteShape {
    float r0 = 0, r1 = 1, norm = 1, amount = 0, inner = 0;
    bool light = false;
};
void vignetteRow(float* rgba, int count, const float* dx, float dy, const VignetteShape& shape);
void vignetteRowScalar(float* rgba, int count, const float* dx, float dy, const VignetteShape& shape);

// The same per-pixel effects over planes (planes[0..3]: red, green, blue and alpha, pixel x
// at index x), for a run of several effects over a row that splits it once and joins it
// once. Each gives exactly the bits its row version gives for the same pixels.
void splitRow(const float* rgba, int count, float* const planes[4]);
void joinRow(const float* const planes[4], int count, float* rgba);
// The same with each colour multiplied by its gain on the way (alpha as it is): bit for bit
// what scalePlanes gives after the split or before the join.
void splitRowScaled(const float* rgba, int count, float* const planes[4], const float gains[3]);
void joinRowScaled(const float* const planes[4], int count, float* rgba, const float gains[3]);
void contrastPlanes(float* const planes[4], int count, const float* pairs, int steps);
void curvesPlanes(float* const planes[4], int count, const float* const pairs[3], int steps);
void scalePlanes(float* const planes[4], int count, const float gains[3]);

// Rec. 709 luminance of each RGBA pixel.
void luminanceRow(const float* rgba, float* lum, int count);
void luminanceRowScalar(const float* rgba, float* lum, int count);

// A horizontal blur: dst[x] = sum of weights[k] * src[x + k] over k < taps (src holds
// count + taps - 1 values).
void blurRow(const float* src, float* dst, int count, const float* weights, int taps);
void blurRowScalar(const float* src, float* dst, int count, const float* weights, int taps);

// A vertical blur: dst[x] = sum of weights[k] * rows[k][x] over k < taps.
void blurColumns(const float* const* rows, float* dst, int count, const float* weights, int taps);
void blurColumnsScalar(const float* const* rows, float* dst, int count, const float* weights, int taps);

// Unsharp mask on luminance: with d = lum - blurred (weighted by |d| / threshold up to 1
// when threshold > 0), the new luminance max(0, lum + amount d) scales the colour; where
// lum is not above 1e-6 (NaN included) the change is added to each channel instead.
void sharpenRow(float* rgba, const float* lum, const float* blurred, int count, float amount, float threshold);
void sharpenRowScalar(float* rgba, const float* lum, const float* blurred, int count, float amount, float threshold);

// Linear RGBA to 8-bit sRGB-encoded RGBA (colours clamped to [0, 1], NaN as 0; alpha
// likewise, not encoded), exactly as color::encoder8() does it per channel; premultiplied,
// colours with alpha below 1 are multiplied by it.
void encodeRow8(const float* rgba, uint8_t* out, int count, bool premultiplied);
void encodeRow8Scalar(const float* rgba, uint8_t* out, int count, bool premultiplied);

// For tests: the instruction sets compiled in that this processor runs (Highway target
// bits), their names, and which one the calls above use (0 lets the processor decide).
std::vector<int64_t> availableTargets();
std::string targetName(int64_t target);
void useTargetForTesting(int64_t target);

} // namespace vxcore::simd
