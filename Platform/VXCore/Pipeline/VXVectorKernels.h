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

// Contrast: each RGBA pixel's colour scaled by table(l) / l for its luminance l, where the
// table holds the tone curve at (i / steps)^2 (steps + 2 entries, linearly interpolated
// over the square root of l); l at or above 1 is left as it is, l that is not above 1e-7
// (NaN included) gives black; a colour not above white is brightened no further than its
// brightest channel reaching 1; negative results are 0.
void contrastRow(float* rgba, int count, const float* table, int steps);
void contrastRowScalar(float* rgba, int count, const float* table, int steps);

// Curves: each colour channel c (clamped to [0, 1], NaN as 0) looked up in tables[c],
// held like the contrast table over the square root of the value.
void curvesRow(float* rgba, int count, const float* const tables[3], int steps);
void curvesRowScalar(float* rgba, int count, const float* const tables[3], int steps);

// For tests: the instruction sets compiled in that this processor runs (Highway target
// bits), their names, and which one the calls above use (0 lets the processor decide).
std::vector<int64_t> availableTargets();
std::string targetName(int64_t target);
void useTargetForTesting(int64_t target);

} // namespace vxcore::simd
