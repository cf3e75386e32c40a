#include "VXBlendMath.h"

#include "VXPixelBuffer.h"

#include <algorithm>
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
    thread_local std::vector<float> b, t;
    b.resize(static_cast<size_t>(count) * 4);
    t.resize(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            b[i * 4 + c] = color::linearToSrgbFast(std::clamp(base[i * 4 + c], 0.0f, 1.0f));
            t[i * 4 + c] = color::linearToSrgbFast(std::clamp(top[i * 4 + c], 0.0f, 1.0f));
        }
        b[i * 4 + 3] = base[i * 4 + 3];
        t[i * 4 + 3] = top[i * 4 + 3] * (coverage ? coverage[i] : 1.0f);
    }
    gfx::BlendFilter(mode, amount).apply(t.data(), b.data(), b.data(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c)
            base[i * 4 + c] = color::srgbToLinearFast(b[i * 4 + c]);
        base[i * 4 + 3] = b[i * 4 + 3];
    }
}

} // namespace vxcore
