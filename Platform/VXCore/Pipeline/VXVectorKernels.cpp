#include "VXVectorKernels.h"

#include <algorithm>
#include <cmath>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Pipeline/VXVectorKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace vxcore::simd::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// value in (0, 1) -> table over its square root, interpolated; lanes outside are the
// caller's to replace.
template <class D, class V>
HWY_INLINE V lookupSqrt(D d, V v, const float* table, int steps)
{
    const hn::RebindToSigned<D> di;
    const V pos = hn::Mul(hn::Sqrt(v), hn::Set(d, static_cast<float>(steps)));
    // Clamped so that a lane the caller replaces still reads inside the table.
    const auto index = hn::Min(hn::Max(hn::ConvertTo(di, pos), hn::Zero(di)), hn::Set(di, steps));
    const V f = hn::Sub(pos, hn::ConvertTo(d, index));
    const V a = hn::GatherIndex(d, table, index);
    const V b = hn::GatherIndex(d, table + 1, index);
    return hn::MulAdd(hn::Sub(b, a), f, a);
}

void ContrastRow(float* HWY_RESTRICT rgba, int count, const float* HWY_RESTRICT table, int steps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    const auto kr = hn::Set(d, 0.2126f), kg = hn::Set(d, 0.7152f), kb = hn::Set(d, 0.0722f);
    const auto tiny = hn::Set(d, 1e-7f);
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        float* p = rgba + static_cast<size_t>(x) * 4;
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, p, r, g, b, a);
        const auto l = hn::Add(hn::Add(hn::Mul(kr, r), hn::Mul(kg, g)), hn::Mul(kb, b));
        const auto dark = hn::Not(hn::Gt(l, tiny)); // NaN included
        const auto inside = hn::And(hn::Not(dark), hn::Lt(l, one));
        const auto safe = hn::IfThenElse(inside, l, hn::Set(d, 0.5f));
        auto k = hn::IfThenElse(inside, hn::Div(lookupSqrt(d, safe, table, steps), safe), one);
        const auto top = hn::Max(hn::Max(r, g), b);
        const auto clip = hn::And(hn::Le(top, one), hn::Gt(hn::Mul(top, k), one));
        k = hn::IfThenElse(clip, hn::Div(one, top), k);
        auto scale = [&](auto c) {
            const auto v = hn::Mul(c, k);
            return hn::IfThenZeroElse(dark, hn::IfThenElse(hn::Gt(v, zero), v, zero));
        };
        hn::StoreInterleaved4(scale(r), scale(g), scale(b), a, d, p);
    }
    if (x < count)
        contrastRowScalar(rgba + static_cast<size_t>(x) * 4, count - x, table, steps);
}

void CurvesRow(float* HWY_RESTRICT rgba, int count, const float* const* tables, int steps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        float* p = rgba + static_cast<size_t>(x) * 4;
        hn::Vec<decltype(d)> c[3], a;
        hn::LoadInterleaved4(d, p, c[0], c[1], c[2], a);
        for (int i = 0; i < 3; ++i) {
            // NaN and values not above 0 become 0; values above 1 become 1.
            const auto v = hn::IfThenElse(hn::Gt(c[i], zero), hn::Min(c[i], one), zero);
            c[i] = lookupSqrt(d, v, tables[i], steps);
        }
        hn::StoreInterleaved4(c[0], c[1], c[2], a, d, p);
    }
    if (x < count)
        curvesRowScalar(rgba + static_cast<size_t>(x) * 4, count - x, tables, steps);
}

} // namespace vxcore::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vxcore::simd {

HWY_EXPORT(ContrastRow);
HWY_EXPORT(CurvesRow);

void contrastRow(float* rgba, int count, const float* table, int steps)
{
    HWY_DYNAMIC_DISPATCH(ContrastRow)(rgba, count, table, steps);
}

void curvesRow(float* rgba, int count, const float* const tables[3], int steps)
{
    HWY_DYNAMIC_DISPATCH(CurvesRow)(rgba, count, tables, steps);
}

void contrastRowScalar(float* rgba, int count, const float* table, int steps)
{
    for (int x = 0; x < count; ++x, rgba += 4) {
        float* p = rgba;
        const float l = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
        if (!(l > 1e-7f)) {
            p[0] = p[1] = p[2] = 0.0f;
            continue;
        }
        float k = 1.0f;
        if (l < 1.0f) {
            const float pos = std::sqrt(l) * steps;
            const int i = std::min(static_cast<int>(pos), steps);
            const float f = pos - i;
            k = (table[i] + (table[i + 1] - table[i]) * f) / l;
        }
        // A channel pushed past white would clip and shift the hue: the colour is kept
        // and only brightened as far as it goes.
        const float top = std::max({ p[0], p[1], p[2] });
        if (top <= 1.0f && top * k > 1.0f)
            k = 1.0f / top;
        for (int c = 0; c < 3; ++c)
            p[c] = std::max(0.0f, p[c] * k);
    }
}

void curvesRowScalar(float* rgba, int count, const float* const tables[3], int steps)
{
    for (int x = 0; x < count; ++x, rgba += 4) {
        for (int c = 0; c < 3; ++c) {
            const float raw = rgba[c];
            const float v = raw > 0.0f ? (raw < 1.0f ? raw : 1.0f) : 0.0f;
            const float pos = std::sqrt(v) * steps;
            const int i = static_cast<int>(pos);
            const float f = pos - i;
            const float* t = tables[c];
            rgba[c] = t[i] + (t[i + 1] - t[i]) * f;
        }
    }
}

std::vector<int64_t> availableTargets()
{
    std::vector<int64_t> targets;
    for (int64_t all = hwy::SupportedTargets() & HWY_TARGETS; all != 0; all &= all - 1)
        targets.push_back(all & ~(all - 1));
    return targets;
}

std::string targetName(int64_t target)
{
    return hwy::TargetName(target);
}

void useTargetForTesting(int64_t target)
{
    hwy::SetSupportedTargetsForTest(target);
}

} // namespace vxcore::simd
#endif
