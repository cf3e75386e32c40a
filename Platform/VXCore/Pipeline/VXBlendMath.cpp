#include "VXBlendMath.h"

#include "VXPixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxcore {

gfx::BlendMode blendModeForIdentifier(const std::string& identifier)
{
    return gfx::blendModeFromName(identifier).value_or(gfx::BlendMode::Normal);
}

void blendPixels(float* base, const float* top, int count, gfx::BlendMode mode, float amount, const float* coverage)
{
    if (amount <= 0 || count <= 0)
        return;
    if (mode == gfx::BlendMode::Normal) {
        for (int i = 0; i < count; ++i, base += 4, top += 4) {
            float a = amount * top[3] * (coverage ? coverage[i] : 1.0f);
            for (int c = 0; c < 3; ++c)
                base[c] += (top[c] - base[c]) * a;
        }
        return;
    }
    // The modes' formulas hold for display-encoded values in 0..1: they blend the part of each
    // value that lies in that range, and what lies beyond it (colours outside the working
    // primaries' gamut, light above white) mixes in linear light as Normal mixes, so it is
    // kept where the layer does not reach and nothing is clipped before the destination.
    thread_local std::vector<float> b, t, beyond, mix;
    b.resize(static_cast<size_t>(count) * 4);
    t.resize(static_cast<size_t>(count) * 4);
    beyond.resize(static_cast<size_t>(count) * 3);
    mix.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float coverageHere = coverage ? coverage[i] : 1.0f;
        mix[i] = std::clamp(amount * top[i * 4 + 3] * coverageHere, 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) {
            const float bv = base[i * 4 + c], tv = top[i * 4 + c];
            const float bIn = std::clamp(bv, 0.0f, 1.0f), tIn = std::clamp(tv, 0.0f, 1.0f);
            const float bOut = std::isfinite(bv) ? bv - bIn : 0.0f, tOut = std::isfinite(tv) ? tv - tIn : 0.0f;
            beyond[i * 3 + c] = bOut + (tOut - bOut) * mix[i];
            b[i * 4 + c] = color::linearToSrgbFast(bIn);
            t[i * 4 + c] = color::linearToSrgbFast(tIn);
        }
        b[i * 4 + 3] = base[i * 4 + 3];
        t[i * 4 + 3] = top[i * 4 + 3] * coverageHere;
    }
    gfx::BlendFilter(mode, amount).apply(t.data(), b.data(), b.data(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Where the layer does not reach, the base stays exactly as it was.
        if (mix[i] <= 0)
            continue;
        for (int c = 0; c < 3; ++c)
            base[i * 4 + c] = color::srgbToLinearFast(b[i * 4 + c]) + beyond[i * 3 + c];
        base[i * 4 + 3] = b[i * 4 + 3];
    }
}

} // namespace vxcore
