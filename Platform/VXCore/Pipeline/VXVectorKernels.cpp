#include "VXVectorKernels.h"

#include "VXPixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Pipeline/VXVectorKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/contrib/math/math-inl.h>

namespace vxcore::simd {
// color::encoder8() folded into one table for the vector loops (see its definition).
const uint32_t* encodeCells();
} // namespace vxcore::simd

HWY_BEFORE_NAMESPACE();
namespace vxcore::simd::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// The most floats a vector holds on any target built.
constexpr int kMaxLanes = HWY_MAX_BYTES / sizeof(float);

// The last pixels of a row that fill no vector go through the same vector step as the rest,
// over a vector's worth of room (the pixels past the row's end zero): the tone lookups cost
// far more one pixel at a time, and every pixel of a row then takes the same arithmetic.
template <typename F>
HWY_INLINE void rowTail(float* rgba, int count, const F& step)
{
    alignas(64) float pixels[kMaxLanes * 4] = {};
    std::copy_n(rgba, static_cast<size_t>(count) * 4, pixels);
    step(pixels);
    std::copy_n(pixels, static_cast<size_t>(count) * 4, rgba);
}

// The same for planes: the last pixels of each plane, and the colour planes written back.
template <typename F>
HWY_INLINE void planesTail(float* const planes[4], int x, int count, const F& step)
{
    alignas(64) float room[4][kMaxLanes] = {};
    const int n = count - x;
    for (int c = 0; c < 4; ++c)
        std::copy_n(planes[c] + x, n, room[c]);
    float* const tail[4] = { room[0], room[1], room[2], room[3] };
    step(tail, 0);
    for (int c = 0; c < 3; ++c)
        std::copy_n(room[c], n, planes[c] + x);
}

// value in (0, 1) -> tone pairs over its square root, interpolated; lanes outside are the
// caller's to replace.
template <class D, class V>
HWY_INLINE V lookupSqrt(D d, V v, const float* pairs, int steps)
{
    const hn::RebindToSigned<D> di;
    const V pos = hn::Mul(hn::Sqrt(v), hn::Set(d, static_cast<float>(steps)));
    // Clamped so that a lane the caller replaces still reads inside the table.
    const auto index = hn::Min(hn::Max(hn::ConvertTo(di, pos), hn::Zero(di)), hn::Set(di, steps));
    const V f = hn::Sub(pos, hn::ConvertTo(d, index));
#if HWY_TARGET == HWY_SCALAR
    const auto at = hn::Add(index, index);
    const V a = hn::GatherIndex(d, pairs, at);
    const V b = hn::GatherIndex(d, pairs + 1, at);
#else
    // Both ends of each lane's step in one 64-bit gather, half the lanes at a time.
    const hn::Half<decltype(di)> dh;
    const hn::Rebind<int64_t, decltype(dh)> d64;
    const int64_t* base = reinterpret_cast<const int64_t*>(pairs);
    const V low = hn::BitCast(d, hn::GatherIndex(d64, base, hn::PromoteTo(d64, hn::LowerHalf(dh, index))));
    const V high = hn::BitCast(d, hn::GatherIndex(d64, base, hn::PromoteTo(d64, hn::UpperHalf(dh, index))));
    const V a = hn::ConcatEven(d, high, low);
    const V b = hn::ConcatOdd(d, high, low);
#endif
    return hn::MulAdd(hn::Sub(b, a), f, a);
}

// Contrast on one vector of pixels: each colour is scaled by the curve's value at the pixel's
// luminance over that luminance, lowered where it would push an in-range colour past white;
// black (and NaN) becomes black.
template <class D, class V>
HWY_INLINE void contrastScale(D d, V& r, V& g, V& b, const float* HWY_RESTRICT pairs, int steps)
{
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    const auto l = hn::Add(hn::Add(hn::Mul(hn::Set(d, 0.2126f), r), hn::Mul(hn::Set(d, 0.7152f), g)),
                           hn::Mul(hn::Set(d, 0.0722f), b));
    const auto dark = hn::Not(hn::Gt(l, hn::Set(d, 1e-7f))); // NaN included
    const auto inside = hn::And(hn::Not(dark), hn::Lt(l, one));
    const auto safe = hn::IfThenElse(inside, l, hn::Set(d, 0.5f));
    auto k = hn::IfThenElse(inside, hn::Div(lookupSqrt(d, safe, pairs, steps), safe), one);
    const auto top = hn::Max(hn::Max(r, g), b);
    const auto clip = hn::And(hn::Le(top, one), hn::Gt(hn::Mul(top, k), one));
    k = hn::IfThenElse(clip, hn::Div(one, top), k);
    auto scale = [&](V c) {
        const auto v = hn::Mul(c, k);
        return hn::IfThenZeroElse(dark, hn::IfThenElse(hn::Gt(v, zero), v, zero));
    };
    r = scale(r);
    g = scale(g);
    b = scale(b);
}

void ContrastRow(float* HWY_RESTRICT rgba, int count, const float* HWY_RESTRICT pairs, int steps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto step = [&](float* p) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, p, r, g, b, a);
        contrastScale(d, r, g, b, pairs, steps);
        hn::StoreInterleaved4(r, g, b, a, d, p);
    };
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        step(rgba + static_cast<size_t>(x) * 4);
    if (x < count)
        rowTail(rgba + static_cast<size_t>(x) * 4, count - x, step);
}

void CurvesRow(float* HWY_RESTRICT rgba, int count, const float* const* pairs, int steps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    auto step = [&](float* p) {
        hn::Vec<decltype(d)> c[3], a;
        hn::LoadInterleaved4(d, p, c[0], c[1], c[2], a);
        for (int i = 0; i < 3; ++i) {
            // NaN and values not above 0 become 0; values above 1 become 1.
            const auto v = hn::IfThenElse(hn::Gt(c[i], zero), hn::Min(c[i], one), zero);
            c[i] = lookupSqrt(d, v, pairs[i], steps);
        }
        hn::StoreInterleaved4(c[0], c[1], c[2], a, d, p);
    };
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        step(rgba + static_cast<size_t>(x) * 4);
    if (x < count)
        rowTail(rgba + static_cast<size_t>(x) * 4, count - x, step);
}

void ScaleRow(float* HWY_RESTRICT rgba, int count, const float* HWY_RESTRICT gains)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto kr = hn::Set(d, gains[0]), kg = hn::Set(d, gains[1]), kb = hn::Set(d, gains[2]);
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        float* p = rgba + static_cast<size_t>(x) * 4;
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, p, r, g, b, a);
        hn::StoreInterleaved4(hn::Mul(r, kr), hn::Mul(g, kg), hn::Mul(b, kb), a, d, p);
    }
    if (x < count)
        scaleRowScalar(rgba + static_cast<size_t>(x) * 4, count - x, gains);
}

void VignetteRow(float* HWY_RESTRICT rgba, int count, const float* HWY_RESTRICT dx, float dy, const VignetteShape& shape)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f), three = hn::Set(d, 3.0f), two = hn::Set(d, 2.0f);
    const auto dy2 = hn::Set(d, dy * dy), norm = hn::Set(d, shape.norm);
    const auto r0 = hn::Set(d, shape.r0), span = hn::Set(d, shape.r1 - shape.r0);
    const auto amount = hn::Set(d, shape.amount), halfInner = hn::Set(d, shape.inner * 0.5f);
    const bool innerUnchanged = shape.inner == 0.0f;
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        float* p = rgba + static_cast<size_t>(x) * 4;
        const auto across = hn::LoadU(d, dx + x);
        const auto dist = hn::Mul(hn::Sqrt(hn::Add(hn::Mul(across, across), dy2)), norm);
        const auto inside = hn::Le(dist, r0);
        if (innerUnchanged && hn::AllTrue(d, inside))
            continue;
        auto t = hn::Div(hn::Sub(dist, r0), span);
        t = hn::IfThenElse(hn::Gt(t, zero), hn::Min(t, one), zero);
        t = hn::Mul(hn::Mul(t, t), hn::Sub(three, hn::Mul(two, t)));
        hn::Vec<decltype(d)> c[3], a;
        hn::LoadInterleaved4(d, p, c[0], c[1], c[2], a);
        const auto keep = innerUnchanged ? inside : hn::FirstN(d, 0);
        if (shape.light) {
            const auto k = hn::Mul(amount, t);
            for (auto& v : c)
                v = hn::IfThenElse(keep, v, hn::Add(v, hn::Mul(hn::Sub(one, v), k)));
        } else {
            const auto k = hn::Mul(hn::Sub(one, hn::Mul(amount, t)), hn::Add(one, hn::Mul(halfInner, hn::Sub(one, t))));
            for (auto& v : c)
                v = hn::IfThenElse(keep, v, hn::Mul(v, k));
        }
        hn::StoreInterleaved4(c[0], c[1], c[2], a, d, p);
    }
    if (x < count)
        vignetteRowScalar(rgba + static_cast<size_t>(x) * 4, count - x, dx + x, dy, shape);
}

void SplitRow(const float* HWY_RESTRICT rgba, int count, float* const planes[4])
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, rgba + static_cast<size_t>(x) * 4, r, g, b, a);
        hn::StoreU(r, d, planes[0] + x);
        hn::StoreU(g, d, planes[1] + x);
        hn::StoreU(b, d, planes[2] + x);
        hn::StoreU(a, d, planes[3] + x);
    }
    for (; x < count; ++x)
        for (int c = 0; c < 4; ++c)
            planes[c][x] = rgba[static_cast<size_t>(x) * 4 + c];
}

void JoinRow(const float* const planes[4], int count, float* HWY_RESTRICT rgba)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        hn::StoreInterleaved4(hn::LoadU(d, planes[0] + x), hn::LoadU(d, planes[1] + x), hn::LoadU(d, planes[2] + x),
                              hn::LoadU(d, planes[3] + x), d, rgba + static_cast<size_t>(x) * 4);
    for (; x < count; ++x)
        for (int c = 0; c < 4; ++c)
            rgba[static_cast<size_t>(x) * 4 + c] = planes[c][x];
}

void SplitRowScaled(const float* HWY_RESTRICT rgba, int count, float* const planes[4], const float* HWY_RESTRICT gains)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto kr = hn::Set(d, gains[0]), kg = hn::Set(d, gains[1]), kb = hn::Set(d, gains[2]);
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, rgba + static_cast<size_t>(x) * 4, r, g, b, a);
        hn::StoreU(hn::Mul(r, kr), d, planes[0] + x);
        hn::StoreU(hn::Mul(g, kg), d, planes[1] + x);
        hn::StoreU(hn::Mul(b, kb), d, planes[2] + x);
        hn::StoreU(a, d, planes[3] + x);
    }
    for (; x < count; ++x) {
        for (int c = 0; c < 3; ++c)
            planes[c][x] = rgba[static_cast<size_t>(x) * 4 + c] * gains[c];
        planes[3][x] = rgba[static_cast<size_t>(x) * 4 + 3];
    }
}

void JoinRowScaled(const float* const planes[4], int count, float* HWY_RESTRICT rgba, const float* HWY_RESTRICT gains)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto kr = hn::Set(d, gains[0]), kg = hn::Set(d, gains[1]), kb = hn::Set(d, gains[2]);
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        hn::StoreInterleaved4(hn::Mul(hn::LoadU(d, planes[0] + x), kr), hn::Mul(hn::LoadU(d, planes[1] + x), kg),
                              hn::Mul(hn::LoadU(d, planes[2] + x), kb), hn::LoadU(d, planes[3] + x), d,
                              rgba + static_cast<size_t>(x) * 4);
    for (; x < count; ++x) {
        for (int c = 0; c < 3; ++c)
            rgba[static_cast<size_t>(x) * 4 + c] = planes[c][x] * gains[c];
        rgba[static_cast<size_t>(x) * 4 + 3] = planes[3][x];
    }
}

void ContrastPlanes(float* const planes[4], int count, const float* HWY_RESTRICT pairs, int steps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto step = [&](float* const at[4], int x) {
        auto r = hn::LoadU(d, at[0] + x), g = hn::LoadU(d, at[1] + x), b = hn::LoadU(d, at[2] + x);
        contrastScale(d, r, g, b, pairs, steps);
        hn::StoreU(r, d, at[0] + x);
        hn::StoreU(g, d, at[1] + x);
        hn::StoreU(b, d, at[2] + x);
    };
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        step(planes, x);
    if (x < count)
        planesTail(planes, x, count, step);
}

void CurvesPlanes(float* const planes[4], int count, const float* const* pairs, int steps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f);
    auto step = [&](float* const at[4], int x) {
        for (int i = 0; i < 3; ++i) {
            const auto c = hn::LoadU(d, at[i] + x);
            // NaN and values not above 0 become 0; values above 1 become 1.
            const auto v = hn::IfThenElse(hn::Gt(c, zero), hn::Min(c, one), zero);
            hn::StoreU(lookupSqrt(d, v, pairs[i], steps), d, at[i] + x);
        }
    };
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        step(planes, x);
    if (x < count)
        planesTail(planes, x, count, step);
}

void ScalePlanes(float* const planes[4], int count, const float* HWY_RESTRICT gains)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    auto step = [&](float* const at[4], int x) {
        for (int i = 0; i < 3; ++i)
            hn::StoreU(hn::Mul(hn::LoadU(d, at[i] + x), hn::Set(d, gains[i])), d, at[i] + x);
    };
    int x = 0;
    for (; x + lanes <= count; x += lanes)
        step(planes, x);
    if (x < count)
        planesTail(planes, x, count, step);
}

void LuminanceRow(const float* HWY_RESTRICT rgba, float* HWY_RESTRICT lum, int count)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto kr = hn::Set(d, 0.2126f), kg = hn::Set(d, 0.7152f), kb = hn::Set(d, 0.0722f);
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, rgba + static_cast<size_t>(x) * 4, r, g, b, a);
        hn::StoreU(hn::Add(hn::Add(hn::Mul(kr, r), hn::Mul(kg, g)), hn::Mul(kb, b)), d, lum + x);
    }
    if (x < count)
        luminanceRowScalar(rgba + static_cast<size_t>(x) * 4, lum + x, count - x);
}

void BlurRow(const float* HWY_RESTRICT src, float* HWY_RESTRICT dst, int count, const float* HWY_RESTRICT weights, int taps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        auto acc = hn::Zero(d);
        for (int k = 0; k < taps; ++k)
            acc = hn::MulAdd(hn::Set(d, weights[k]), hn::LoadU(d, src + x + k), acc);
        hn::StoreU(acc, d, dst + x);
    }
    if (x < count)
        blurRowScalar(src + x, dst + x, count - x, weights, taps);
}

void BlurColumns(const float* const* HWY_RESTRICT rows, float* HWY_RESTRICT dst, int count, const float* HWY_RESTRICT weights, int taps)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        auto acc = hn::Zero(d);
        for (int k = 0; k < taps; ++k)
            acc = hn::MulAdd(hn::Set(d, weights[k]), hn::LoadU(d, rows[k] + x), acc);
        hn::StoreU(acc, d, dst + x);
    }
    for (; x < count; ++x) {
        float acc = 0;
        for (int k = 0; k < taps; ++k)
            acc += weights[k] * rows[k][x];
        dst[x] = acc;
    }
}

void SharpenRow(float* HWY_RESTRICT rgba, const float* HWY_RESTRICT lum, const float* HWY_RESTRICT blurred, int count, float amount,
                float threshold)
{
    const hn::ScalableTag<float> d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f), tiny = hn::Set(d, 1e-6f);
    const auto amountV = hn::Set(d, amount), thresholdV = hn::Set(d, threshold);
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        float* p = rgba + static_cast<size_t>(x) * 4;
        const auto l = hn::LoadU(d, lum + x);
        const auto diff = hn::Sub(l, hn::LoadU(d, blurred + x));
        auto change = hn::Mul(amountV, diff);
        if (threshold > 0) {
            const auto q = hn::Div(hn::Abs(diff), thresholdV);
            change = hn::Mul(change, hn::IfThenElse(hn::Lt(q, one), q, one));
        }
        auto nl = hn::Add(l, change);
        nl = hn::IfThenElse(hn::Gt(nl, zero), nl, zero);
        const auto bright = hn::Gt(l, tiny);
        const auto k = hn::Div(nl, hn::IfThenElse(bright, l, one));
        const auto shift = hn::Sub(nl, l);
        hn::Vec<decltype(d)> c[3], a;
        hn::LoadInterleaved4(d, p, c[0], c[1], c[2], a);
        for (auto& v : c)
            v = hn::IfThenElse(bright, hn::Mul(v, k), hn::Add(v, shift));
        hn::StoreInterleaved4(c[0], c[1], c[2], a, d, p);
    }
    if (x < count)
        sharpenRowScalar(rgba + static_cast<size_t>(x) * 4, lum + x, blurred + x, count - x, amount, threshold);
}

void EncodeRow8(const float* HWY_RESTRICT rgba, uint8_t* HWY_RESTRICT out, int count, bool premultiplied)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype(d)> di;
    const hn::RebindToUnsigned<decltype(d)> du;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const uint32_t* cells = encodeCells();
    const auto zero = hn::Zero(d), one = hn::Set(d, 1.0f), cellCount = hn::Set(d, static_cast<float>(color::Encoder8::kCells));
    const auto low = hn::Set(di, 0xFF), stepMask = hn::Set(di, 0x7FFFFF), next = hn::Set(di, 1);
    const auto fractionScale = hn::Set(d, 8388608.0f); // 2^23
    auto clamp01 = [&](auto v) { return hn::IfThenElse(hn::Gt(v, zero), hn::Min(v, one), zero); };
    auto encode = [&](auto channel) {
        const auto scaled = hn::Mul(clamp01(channel), cellCount);
        const auto cell = hn::ConvertTo(di, scaled);
        const auto entry = hn::GatherIndex(di, reinterpret_cast<const int32_t*>(cells), cell);
        const auto code = hn::And(entry, low);
        // Exact: both sides are whole multiples of 2^-23 of a cell.
        const auto within = hn::Mul(hn::Sub(scaled, hn::ConvertTo(d, cell)), fractionScale);
        const auto begin = hn::ConvertTo(d, hn::And(hn::ShiftRight<8>(entry), stepMask));
        const auto up = hn::And(hn::Lt(entry, hn::Zero(di)), hn::RebindMask(di, hn::Ge(within, begin)));
        return hn::BitCast(du, hn::IfThenElse(up, hn::Add(code, next), code));
    };
    int x = 0;
    for (; x + lanes <= count; x += lanes) {
        const float* p = rgba + static_cast<size_t>(x) * 4;
        hn::Vec<decltype(d)> r, g, b, a;
        hn::LoadInterleaved4(d, p, r, g, b, a);
        a = clamp01(a);
        // Translucent pixels are rare in a picture: those stretches take the plain loop.
        if (premultiplied && !hn::AllTrue(d, hn::Ge(a, one))) {
            encodeRow8Scalar(p, out + static_cast<size_t>(x) * 4, lanes, premultiplied);
            continue;
        }
        const auto alpha = hn::BitCast(du, hn::ConvertTo(di, hn::Add(hn::Mul(a, hn::Set(d, 255.0f)), hn::Set(d, 0.5f))));
        const auto packed = hn::Or(hn::Or(encode(r), hn::ShiftLeft<8>(encode(g))),
                                   hn::Or(hn::ShiftLeft<16>(encode(b)), hn::ShiftLeft<24>(alpha)));
        hn::StoreU(packed, du, reinterpret_cast<uint32_t*>(out + static_cast<size_t>(x) * 4));
    }
    if (x < count)
        encodeRow8Scalar(rgba + static_cast<size_t>(x) * 4, out + static_cast<size_t>(x) * 4, count - x, premultiplied);
}

} // namespace vxcore::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vxcore::simd {

HWY_EXPORT(ContrastRow);
HWY_EXPORT(CurvesRow);

void makeTonePairs(const float* table, int steps, float* pairs)
{
    for (int i = 0; i <= steps; ++i) {
        pairs[2 * i] = table[i];
        pairs[2 * i + 1] = table[i + 1];
    }
}

void contrastRow(float* rgba, int count, const float* pairs, int steps)
{
    HWY_DYNAMIC_DISPATCH(ContrastRow)(rgba, count, pairs, steps);
}

void curvesRow(float* rgba, int count, const float* const pairs[3], int steps)
{
    HWY_DYNAMIC_DISPATCH(CurvesRow)(rgba, count, pairs, steps);
}

void contrastRowScalar(float* rgba, int count, const float* pairs, int steps)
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
            const float* step = pairs + 2 * i;
            k = (step[0] + (step[1] - step[0]) * f) / l;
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

void curvesRowScalar(float* rgba, int count, const float* const pairs[3], int steps)
{
    for (int x = 0; x < count; ++x, rgba += 4) {
        for (int c = 0; c < 3; ++c) {
            const float raw = rgba[c];
            const float v = raw > 0.0f ? (raw < 1.0f ? raw : 1.0f) : 0.0f;
            const float pos = std::sqrt(v) * steps;
            const int i = static_cast<int>(pos);
            const float f = pos - i;
            const float* step = pairs[c] + 2 * i;
            rgba[c] = step[0] + (step[1] - step[0]) * f;
        }
    }
}

HWY_EXPORT(ScaleRow);
HWY_EXPORT(VignetteRow);
HWY_EXPORT(LuminanceRow);
HWY_EXPORT(BlurRow);
HWY_EXPORT(BlurColumns);
HWY_EXPORT(SharpenRow);
HWY_EXPORT(EncodeRow8);
HWY_EXPORT(SplitRow);
HWY_EXPORT(JoinRow);
HWY_EXPORT(SplitRowScaled);
HWY_EXPORT(JoinRowScaled);
HWY_EXPORT(ContrastPlanes);
HWY_EXPORT(CurvesPlanes);
HWY_EXPORT(ScalePlanes);

void splitRow(const float* rgba, int count, float* const planes[4])
{
    HWY_DYNAMIC_DISPATCH(SplitRow)(rgba, count, planes);
}

void joinRow(const float* const planes[4], int count, float* rgba)
{
    HWY_DYNAMIC_DISPATCH(JoinRow)(planes, count, rgba);
}

void splitRowScaled(const float* rgba, int count, float* const planes[4], const float gains[3])
{
    HWY_DYNAMIC_DISPATCH(SplitRowScaled)(rgba, count, planes, gains);
}

void joinRowScaled(const float* const planes[4], int count, float* rgba, const float gains[3])
{
    HWY_DYNAMIC_DISPATCH(JoinRowScaled)(planes, count, rgba, gains);
}

void contrastPlanes(float* const planes[4], int count, const float* pairs, int steps)
{
    HWY_DYNAMIC_DISPATCH(ContrastPlanes)(planes, count, pairs, steps);
}

void curvesPlanes(float* const planes[4], int count, const float* const pairs[3], int steps)
{
    HWY_DYNAMIC_DISPATCH(CurvesPlanes)(planes, count, pairs, steps);
}

void scalePlanes(float* const planes[4], int count, const float gains[3])
{
    HWY_DYNAMIC_DISPATCH(ScalePlanes)(planes, count, gains);
}

void scaleRow(float* rgba, int count, const float gains[3])
{
    HWY_DYNAMIC_DISPATCH(ScaleRow)(rgba, count, gains);
}

void scaleRowScalar(float* rgba, int count, const float gains[3])
{
    for (int x = 0; x < count; ++x, rgba += 4) {
        rgba[0] *= gains[0];
        rgba[1] *= gains[1];
        rgba[2] *= gains[2];
    }
}

void vignetteRow(float* rgba, int count, const float* dx, float dy, const VignetteShape& shape)
{
    HWY_DYNAMIC_DISPATCH(VignetteRow)(rgba, count, dx, dy, shape);
}

void vignetteRowScalar(float* rgba, int count, const float* dx, float dy, const VignetteShape& shape)
{
    const bool innerUnchanged = shape.inner == 0.0f;
    for (int x = 0; x < count; ++x) {
        const float d = std::sqrt(dx[x] * dx[x] + dy * dy) * shape.norm;
        if (d <= shape.r0 && innerUnchanged)
            continue;
        float t = clampFinite((d - shape.r0) / (shape.r1 - shape.r0), 0.0f, 1.0f);
        t = t * t * (3 - 2 * t);
        float* p = rgba + static_cast<size_t>(x) * 4;
        if (shape.light) {
            for (int c = 0; c < 3; ++c)
                p[c] += (1.0f - p[c]) * (shape.amount * t);
        } else {
            const float k = (1.0f - shape.amount * t) * (1.0f + shape.inner * 0.5f * (1.0f - t));
            p[0] *= k;
            p[1] *= k;
            p[2] *= k;
        }
    }
}

void luminanceRow(const float* rgba, float* lum, int count)
{
    HWY_DYNAMIC_DISPATCH(LuminanceRow)(rgba, lum, count);
}

void luminanceRowScalar(const float* rgba, float* lum, int count)
{
    for (int x = 0; x < count; ++x, rgba += 4)
        lum[x] = color::luminance(rgba[0], rgba[1], rgba[2]);
}

void blurRow(const float* src, float* dst, int count, const float* weights, int taps)
{
    HWY_DYNAMIC_DISPATCH(BlurRow)(src, dst, count, weights, taps);
}

void blurRowScalar(const float* src, float* dst, int count, const float* weights, int taps)
{
    for (int x = 0; x < count; ++x) {
        float acc = 0;
        for (int k = 0; k < taps; ++k)
            acc += weights[k] * src[x + k];
        dst[x] = acc;
    }
}

void blurColumns(const float* const* rows, float* dst, int count, const float* weights, int taps)
{
    HWY_DYNAMIC_DISPATCH(BlurColumns)(rows, dst, count, weights, taps);
}

void blurColumnsScalar(const float* const* rows, float* dst, int count, const float* weights, int taps)
{
    for (int x = 0; x < count; ++x) {
        float acc = 0;
        for (int k = 0; k < taps; ++k)
            acc += weights[k] * rows[k][x];
        dst[x] = acc;
    }
}

void sharpenRow(float* rgba, const float* lum, const float* blurred, int count, float amount, float threshold)
{
    HWY_DYNAMIC_DISPATCH(SharpenRow)(rgba, lum, blurred, count, amount, threshold);
}

void sharpenRowScalar(float* rgba, const float* lum, const float* blurred, int count, float amount, float threshold)
{
    for (int x = 0; x < count; ++x) {
        const float l = lum[x];
        const float d = l - blurred[x];
        const float weight = threshold > 0 ? std::min(1.0f, std::abs(d) / threshold) : 1.0f;
        const float nl = std::max(0.0f, l + amount * d * weight);
        float* p = rgba + static_cast<size_t>(x) * 4;
        if (l > 1e-6f) {
            const float k = nl / l;
            p[0] *= k; p[1] *= k; p[2] *= k;
        } else {
            p[0] += nl - l; p[1] += nl - l; p[2] += nl - l;
        }
    }
}

void encodeRow8(const float* rgba, uint8_t* out, int count, bool premultiplied)
{
    HWY_DYNAMIC_DISPATCH(EncodeRow8)(rgba, out, count, premultiplied);
}

// Each cell of color::encoder8(): its first code in bits 0-7 and, when the next code
// begins inside the cell (at most one does), bit 31 set and where it begins in bits 8-30,
// as a whole number of 2^-23 of the cell. Every value in a cell past the first lies on
// such a step (its float spacing there is at least that), so comparing the steps decides
// exactly as comparing the values; the first cell holds no start of a code.
const uint32_t* encodeCells()
{
    // Never destroyed: renders on the worker threads may still write rows while the process exits.
    static const auto& table = *new std::vector<uint32_t>([] {
        constexpr int kCells = color::Encoder8::kCells;
        const color::Encoder8& encoder = color::encoder8();
        std::vector<uint32_t> cells(kCells + 1);
        for (int c = 0; c <= kCells; ++c) {
            const int code = encoder.start[c];
            uint32_t entry = static_cast<uint32_t>(code);
            const float begin = encoder.begins[code + 1] * kCells; // exact: a power of two
            if (c > 0 && begin >= c && begin < c + 1) {
                const double step = std::ceil((static_cast<double>(begin) - c) * 8388608.0);
                entry |= 0x80000000u | (static_cast<uint32_t>(step) << 8);
            }
            cells[c] = entry;
        }
        return cells;
    }());
    return table.data();
}

void encodeRow8Scalar(const float* rgba, uint8_t* out, int count, bool premultiplied)
{
    const float* table = color::linearToSrgbTable();
    const color::Encoder8& encode8 = color::encoder8();
    for (int x = 0; x < count; ++x, rgba += 4, out += 4) {
        const float a = clampFinite(rgba[3], 0.0f, 1.0f);
        if (!premultiplied || a >= 1.0f) {
            for (int c = 0; c < 3; ++c)
                out[c] = encode8(rgba[c]);
        } else {
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(color::encodeWithTable(table, clampFinite(rgba[c], 0.0f, 1.0f)) * a * 255.0f + 0.5f);
        }
        out[3] = static_cast<uint8_t>(a * 255.0f + 0.5f);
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
