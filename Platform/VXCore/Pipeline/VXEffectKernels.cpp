#include "VXEffectKernels.h"

#include "VXVectorKernels.h"

#include "VXPictureDecoder.h"
#include "VXToneCurveSpline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

// The noise reduction is by far the heaviest kernel. This file is built a second time for
// processors with AVX2 and fused multiply-add (VXEffectKernelsWide.cpp), and the noise
// reduction of that copy runs where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SOLVANE_WIDE_KERNELS_BUILT 1
#endif
#if defined(SOLVANE_KERNELS_WIDE)
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC target("avx2,fma")
#endif

namespace vxcore {

#if defined(SOLVANE_WIDE_KERNELS_BUILT)
void quietusOnWideUnits(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g);
#endif

#if !defined(SOLVANE_KERNELS_WIDE)
namespace {
std::optional<bool>& wideUnitsChoice()
{
    static std::optional<bool> choice;
    return choice;
}
} // namespace

bool noiseReductionUsesWideUnits()
{
#if defined(SOLVANE_WIDE_KERNELS_BUILT)
    static const bool present = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return present && wideUnitsChoice().value_or(true);
#else
    return false;
#endif
}

void setNoiseReductionWideUnitsForTesting(std::optional<bool> use)
{
    wideUnitsChoice() = use;
}

double EffectSettings::value(const std::string& key, double fallback) const
{
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

const std::vector<double>* EffectSettings::list(const std::string& key) const
{
    auto it = lists.find(key);
    return it == lists.end() ? nullptr : &it->second;
}
#endif

namespace {

inline float smoothstep(float a, float b, float x)
{
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

template <typename F>
void forEachPixel(PixelBuffer& tile, F&& f)
{
    float* p = tile.data.data();
    const size_t n = static_cast<size_t>(tile.width) * tile.height;
    for (size_t i = 0; i < n; ++i, p += 4)
        f(p);
}

// Runs a row function over every row of the tile.
void runRows(const EffectRowFunction& f, PixelBuffer& tile)
{
    for (int y = 0; y < tile.height; ++y)
        f(tile.row(y), tile.width, 0, y);
}

int noMargin(const EffectSettings&, double) { return 0; }

// A per-channel tone function sampled over the square root of linear values in [0, 1]
// (dense in the shadows), with linear interpolation; values above 1 use the function.
struct ToneTable {
    static constexpr int kSteps = 4096;
    float table[kSteps + 2];
    // The same as pairs for the vector kernels (see simd::makeTonePairs).
    alignas(16) float pairs[2 * (kSteps + 1)];
    float (*function)(float, float) = nullptr;
    float parameter = 0;

    void build(float (*f)(float, float), float p)
    {
        function = f;
        parameter = p;
        for (int i = 0; i <= kSteps + 1; ++i) {
            float s = std::min(1.0f, static_cast<float>(i) / kSteps);
            table[i] = f(s * s, p);
        }
        simd::makeTonePairs(table, kSteps, pairs);
    }
    float operator()(float v) const
    {
        if (!(v > 0.0f))
            return function(0.0f, parameter);
        if (v >= 1.0f)
            return function(v, parameter);
        float pos = std::sqrt(v) * kSteps;
        int i = static_cast<int>(pos);
        float f = pos - i;
        return table[i] + (table[i + 1] - table[i]) * f;
    }
};

// The table for a function and parameter, kept per thread for the tiles that follow.
const ToneTable& toneTable(float (*f)(float, float), float p)
{
    thread_local std::unique_ptr<ToneTable> cache[4];
    thread_local int next = 0;
    for (auto& t : cache)
        if (t && t->function == f && t->parameter == p)
            return *t;
    auto& slot = cache[next];
    next = (next + 1) % 4;
    if (!slot)
        slot = std::make_unique<ToneTable>();
    slot->build(f, p);
    return *slot;
}

// --- Exposure: a multiplication in linear light by 2^EV.
EffectRowFunction exposureRows(const EffectSettings& s, const TileGeometry&)
{
    const float k = std::exp2(static_cast<float>(s.value("Exposure")));
    return [gains = std::array<float, 3> { k, k, k }](float* row, int count, int, int) { simd::scaleRow(row, count, gains.data()); };
}
EffectPlanesFunction exposurePlanes(const EffectSettings& s, const TileGeometry&)
{
    const float k = std::exp2(static_cast<float>(s.value("Exposure")));
    return [gains = std::array<float, 3> { k, k, k }](float* const planes[4], int count, int) {
        simd::scalePlanes(planes, count, gains.data());
    };
}
void exposureGains(const EffectSettings& s, float gains[3])
{
    gains[0] = gains[1] = gains[2] = std::exp2(static_cast<float>(s.value("Exposure")));
}
void exposure(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g) { runRows(exposureRows(s, g), tile); }
bool exposureNeutral(const EffectSettings& s) { return s.value("Exposure") == 0; }

// --- Contrast: a tone curve on luminance in perceptual (encoded) terms that keeps black
// and white where they are. Positive values blend towards an S-curve, negative ones towards
// its inverse, which flattens the middle; the colour is scaled by the luminance change, so
// hue and saturation stay. Values above white are left alone.
float contrastCurve(float x, float c)
{
    if (c >= 0) {
        const float s = x * x * (3 - 2 * x);
        return x + c * (s - x);
    }
    const float inverse = 0.5f - std::sin(std::asin(std::clamp(1 - 2 * x, -1.0f, 1.0f)) / 3);
    return x - c * (inverse - x);
}
const ToneTable& contrastTable(const EffectSettings& s)
{
    const float c = std::clamp(static_cast<float>(s.value("Contrast")) / 100.0f, -1.0f, 1.0f);
    return toneTable([](float v, float c) {
        if (!(v > 0.0f))
            return 0.0f;
        if (v >= 1.0f)
            return v;
        return color::srgbToLinear(contrastCurve(color::linearToSrgbFast(v), c));
    }, c);
}
EffectRowFunction contrastRows(const EffectSettings& s, const TileGeometry&)
{
    return [table = &contrastTable(s)](float* row, int count, int, int) {
        simd::contrastRow(row, count, table->pairs, ToneTable::kSteps);
    };
}
EffectPlanesFunction contrastPlanes(const EffectSettings& s, const TileGeometry&)
{
    return [table = &contrastTable(s)](float* const planes[4], int count, int) {
        simd::contrastPlanes(planes, count, table->pairs, ToneTable::kSteps);
    };
}
void contrast(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g) { runRows(contrastRows(s, g), tile); }
bool contrastNeutral(const EffectSettings& s) { return s.value("Contrast") == 0; }

// --- Highlights and shadows: exposure changes weighted by perceptual luminance.
void highlights(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float amount = static_cast<float>(s.value("Highlights")) / 100.0f;
    forEachPixel(tile, [amount](float* p) {
        float lp = color::linearToSrgbFast(std::max(0.0f, color::luminance(p[0], p[1], p[2])));
        float k = std::exp2(amount * smoothstep(0.5f, 1.0f, lp));
        p[0] *= k; p[1] *= k; p[2] *= k;
    });
}
bool highlightsNeutral(const EffectSettings& s) { return s.value("Highlights") == 0; }

void shadows(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float amount = 1.5f * static_cast<float>(s.value("Shadows")) / 100.0f;
    forEachPixel(tile, [amount](float* p) {
        float lp = color::linearToSrgbFast(std::max(0.0f, color::luminance(p[0], p[1], p[2])));
        float k = std::exp2(amount * (1.0f - smoothstep(0.0f, 0.5f, lp)));
        p[0] *= k; p[1] *= k; p[2] *= k;
    });
}
bool shadowsNeutral(const EffectSettings& s) { return s.value("Shadows") == 0; }

// --- Whites and blacks: perceptual curves anchored at the opposite end.
void whites(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float amount = 0.25f * static_cast<float>(s.value("Whites")) / 100.0f;
    forEachPixel(tile, [amount](float* p) {
        for (int c = 0; c < 3; ++c) {
            float e = color::linearToSrgbFast(std::max(0.0f, p[c]));
            float t = std::min(e, 1.0f);
            p[c] = color::srgbToLinearFast(std::max(0.0f, e + amount * t * t * t));
        }
    });
}
bool whitesNeutral(const EffectSettings& s) { return s.value("Whites") == 0; }

void blacks(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float amount = 0.25f * static_cast<float>(s.value("Blacks")) / 100.0f;
    forEachPixel(tile, [amount](float* p) {
        for (int c = 0; c < 3; ++c) {
            float e = color::linearToSrgbFast(std::max(0.0f, p[c]));
            float t = 1.0f - std::min(e, 1.0f);
            p[c] = color::srgbToLinearFast(std::max(0.0f, e + amount * t * t * t));
        }
    });
}
bool blacksNeutral(const EffectSettings& s) { return s.value("Blacks") == 0; }

// --- Saturation and vibrance: chroma scaled around luminance.
void saturation(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float k = 1.0f + static_cast<float>(s.value("Saturation")) / 100.0f;
    forEachPixel(tile, [k](float* p) {
        float l = color::luminance(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c)
            p[c] = std::max(0.0f, l + (p[c] - l) * k);
    });
}
bool saturationNeutral(const EffectSettings& s) { return s.value("Saturation") == 0; }

void vibrance(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float amount = static_cast<float>(s.value("Vibrance")) / 100.0f;
    forEachPixel(tile, [amount](float* p) {
        float mx = std::max({ p[0], p[1], p[2] });
        float mn = std::min({ p[0], p[1], p[2] });
        float sat = mx > 0 ? (mx - mn) / mx : 0.0f;
        float k = 1.0f + amount * (1.0f - sat);
        float l = color::luminance(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c)
            p[c] = std::max(0.0f, l + (p[c] - l) * k);
    });
}
bool vibranceNeutral(const EffectSettings& s) { return s.value("Vibrance") == 0; }

// --- Curves: tables over perceptual (sRGB-encoded) levels, the master curve first.
constexpr int kCurveSteps = 1023;
const char* const kCurveKeys[4] = { "RGBCurve", "RedCurve", "GreenCurve", "BlueCurve" };

std::shared_ptr<const std::vector<float>> cachedCurveTable(const std::vector<double>& list)
{
    // Never destroyed: renders on the worker threads may still run while the process exits.
    static std::mutex mutex;
    static auto& cache = *new std::map<std::vector<double>, std::shared_ptr<const std::vector<float>>>();
    std::lock_guard lock(mutex);
    auto it = cache.find(list);
    if (it != cache.end())
        return it->second;
    std::vector<CurvePoint> points;
    double power = 0.5;
    tonecurve::parseStoredList(list, points, power);
    auto table = std::make_shared<const std::vector<float>>(tonecurve::preparedTable(points, kCurveSteps, tonecurve::powerToGamma(power)));
    if (cache.size() > 256)
        cache.clear();
    cache.emplace(list, table);
    return table;
}

inline float applyTable(const std::vector<float>& t, float e)
{
    e = clampFinite(e, 0.0f, 1.0f) * kCurveSteps;
    int i = std::min(static_cast<int>(e), kCurveSteps - 1);
    float f = e - i;
    return t[i] + (t[i + 1] - t[i]) * f;
}

// Per channel, the whole curve chain (encode, master curve, channel curve, decode) as one
// table over linear values, kept per thread for the tiles that follow.
struct CurveChain {
    std::vector<double> key;
    alignas(16) float pairs[3][2 * (ToneTable::kSteps + 1)];
};

const CurveChain& curveChain(const EffectSettings& s)
{
    std::vector<double> key;
    for (auto* name : kCurveKeys) {
        key.push_back(-1); // separator
        if (auto* l = s.list(name); l && !tonecurve::isIdentity(*l))
            key.insert(key.end(), l->begin(), l->end());
    }
    thread_local std::unique_ptr<CurveChain> cached;
    if (cached && cached->key == key)
        return *cached;
    std::shared_ptr<const std::vector<float>> tables[4];
    for (int i = 0; i < 4; ++i)
        if (auto* l = s.list(kCurveKeys[i]); l && !tonecurve::isIdentity(*l))
            tables[i] = cachedCurveTable(*l);
    if (!cached)
        cached = std::make_unique<CurveChain>();
    cached->key = std::move(key);
    std::vector<float> table(ToneTable::kSteps + 2);
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i <= ToneTable::kSteps + 1; ++i) {
            float v = std::min(1.0f, static_cast<float>(i) / ToneTable::kSteps);
            float e = color::linearToSrgb(v * v);
            if (tables[0])
                e = applyTable(*tables[0], e);
            if (tables[c + 1])
                e = applyTable(*tables[c + 1], e);
            table[i] = color::srgbToLinear(std::clamp(e, 0.0f, 1.0f));
        }
        simd::makeTonePairs(table.data(), ToneTable::kSteps, cached->pairs[c]);
    }
    return *cached;
}

EffectRowFunction curvesRows(const EffectSettings& s, const TileGeometry&)
{
    const CurveChain* chain = &curveChain(s);
    return [chain](float* row, int count, int, int) {
        const float* const pairs[3] = { chain->pairs[0], chain->pairs[1], chain->pairs[2] };
        simd::curvesRow(row, count, pairs, ToneTable::kSteps);
    };
}
EffectPlanesFunction curvesPlanes(const EffectSettings& s, const TileGeometry&)
{
    const CurveChain* chain = &curveChain(s);
    return [chain](float* const planes[4], int count, int) {
        const float* const pairs[3] = { chain->pairs[0], chain->pairs[1], chain->pairs[2] };
        simd::curvesPlanes(planes, count, pairs, ToneTable::kSteps);
    };
}
void curves(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g) { runRows(curvesRows(s, g), tile); }
bool curvesNeutral(const EffectSettings& s)
{
    for (auto* key : kCurveKeys)
        if (auto* l = s.list(key); l && !tonecurve::isIdentity(*l))
            return false;
    return true;
}

// --- White balance: per-channel gains (non-raw: slider scale; raw: kelvin).
double effectKelvin(const EffectSettings& s)
{
    double t = s.value("Temperature");
    return s.identifier == "KAVORawWhiteBalanceEffect" ? t : temperatureSliderToKelvin(t);
}
EffectRowFunction whiteBalanceRows(const EffectSettings& s, const TileGeometry&)
{
    std::array<float, 3> m;
    whiteBalanceMultipliers(effectKelvin(s), s.value("Tint"), m.data());
    return [m](float* row, int count, int, int) { simd::scaleRow(row, count, m.data()); };
}
EffectPlanesFunction whiteBalancePlanes(const EffectSettings& s, const TileGeometry&)
{
    std::array<float, 3> m;
    whiteBalanceMultipliers(effectKelvin(s), s.value("Tint"), m.data());
    return [m](float* const planes[4], int count, int) { simd::scalePlanes(planes, count, m.data()); };
}
void whiteBalanceGains(const EffectSettings& s, float gains[3])
{
    whiteBalanceMultipliers(effectKelvin(s), s.value("Tint"), gains);
}
void whiteBalance(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g) { runRows(whiteBalanceRows(s, g), tile); }
bool whiteBalanceNeutral(const EffectSettings& s)
{
    return std::abs(effectKelvin(s) - 6500.0) < 1e-6 && s.value("Tint") == 0;
}

// --- Sharpen: an unsharp mask whose radius follows the render scale.
double sharpenSigma(const EffectSettings& s, double scale)
{
    return (0.5 + s.value("Radius", 30) / 100.0 * 2.5) * scale;
}
int sharpenMargin(const EffectSettings& s, double scale)
{
    double sigma = sharpenSigma(s, scale);
    return sigma < 0.2 ? 0 : static_cast<int>(std::ceil(sigma * 3));
}
void sharpen(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    const double sigma = sharpenSigma(s, g.scale);
    const int r = sharpenMargin(s, g.scale);
    if (r <= 0 || tile.isEmpty())
        return;
    const float amount = static_cast<float>(s.value("Amount", 50) / 100.0 * 1.5);
    const float threshold = static_cast<float>(s.value("Threshold", 0) / 100.0 * 0.05);
    std::vector<float> w(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += w[i + r] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (auto& v : w)
        v /= sum;
    const int W = tile.width, H = tile.height;
    // Blur of luminance only, so colours do not fringe.
    thread_local std::vector<float> lum, tmp;
    lum.resize(static_cast<size_t>(W) * H);
    tmp.resize(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        simd::luminanceRow(tile.row(y), &lum[static_cast<size_t>(y) * W], W);
    // Horizontal pass; the clamped edge columns apart from the plain interior.
    const int taps = 2 * r + 1;
    for (int y = 0; y < H; ++y) {
        const float* src = &lum[static_cast<size_t>(y) * W];
        float* dst = &tmp[static_cast<size_t>(y) * W];
        auto edge = [&](int from, int to) {
            for (int x = from; x < to; ++x) {
                float acc = 0;
                for (int k = -r; k <= r; ++k)
                    acc += w[k + r] * src[std::clamp(x + k, 0, W - 1)];
                dst[x] = acc;
            }
        };
        if (W > 2 * r) {
            simd::blurRow(src, dst + r, W - 2 * r, w.data(), taps);
            edge(0, r);
            edge(W - r, W);
        } else {
            edge(0, W);
        }
    }
    // Vertical pass row by row (contiguous reads), then the mask applied to the row.
    thread_local std::vector<float> column;
    thread_local std::vector<const float*> rows;
    column.resize(static_cast<size_t>(W));
    rows.resize(static_cast<size_t>(taps));
    for (int y = 0; y < H; ++y) {
        for (int k = -r; k <= r; ++k)
            rows[k + r] = &tmp[static_cast<size_t>(std::clamp(y + k, 0, H - 1)) * W];
        simd::blurColumns(rows.data(), column.data(), W, w.data(), taps);
        simd::sharpenRow(tile.row(y), &lum[static_cast<size_t>(y) * W], column.data(), W, amount, threshold);
    }
}
bool sharpenNeutral(const EffectSettings& s) { return s.value("Amount", 50) == 0; }

// --- Vignette: darkens (or lightens) towards the edges around a movable centre.
EffectRowFunction vignetteRows(const EffectSettings& s, const TileGeometry& g)
{
    const bool preCrop = std::lround(s.value("CropMode") / 10.0) == 1;
    const bool light = std::lround(s.value("DarkMode") / 10.0) == 1;
    const float amount = static_cast<float>(s.value("Amount", 50) / 100.0);
    const float size = static_cast<float>(s.value("Vignette Size", 50) / 100.0);
    const float roundness = static_cast<float>(s.value("Roundness", 0) / 100.0);
    const float feather = static_cast<float>(s.value("Feather", 50) / 100.0);
    const float inner = static_cast<float>(s.value("Inner Light", 0) / 100.0);
    const float cx = 0.5f + static_cast<float>(s.value("Offset X") / 200.0);
    const float cy = 0.5f + static_cast<float>(s.value("Offset Y") / 200.0);
    const double aspect = preCrop ? g.canvasAspect : g.aspect;
    // Roundness 1 makes a circle, -1 follows the frame's shape, 0 lies half-way.
    const float xScale = static_cast<float>(std::pow(aspect, (roundness + 1) / 2));
    const float norm = std::sqrt(2.0f) / std::sqrt(xScale * xScale + 1);
    const float r0 = 0.25f + 0.85f * size;
    const float r1 = r0 + 0.05f + 1.2f * feather;
    const double du = preCrop ? g.cdu : g.du, dudy = preCrop ? g.cdudy : g.dudy, u0 = preCrop ? g.cu0 : g.u0;
    const double dv = preCrop ? g.cdv : g.dv, dvdx = preCrop ? g.cdvdx : g.dvdx, v0 = preCrop ? g.cv0 : g.v0;
    // Upright, the horizontal distance depends on the column alone: worked out once per column.
    const bool upright = dudy == 0 && dvdx == 0;
    std::vector<float> columns;
    simd::VignetteShape shape;
    shape.r0 = r0;
    shape.r1 = r1;
    shape.norm = norm;
    shape.amount = amount;
    shape.inner = inner;
    shape.light = light;
    return [=](float* row, int count, int x0, int y) mutable {
        row -= static_cast<ptrdiff_t>(x0) * 4;
        if (upright && columns.size() < static_cast<size_t>(x0 + count)) {
            columns.resize(static_cast<size_t>(x0 + count));
            for (int x = 0; x < x0 + count; ++x)
                columns[x] = static_cast<float>(u0 + x * du - cx) * 2 * xScale;
        }
        const float rowDy = static_cast<float>(v0 + y * dv - cy) * 2;
        if (upright) {
            simd::vignetteRow(row + static_cast<ptrdiff_t>(x0) * 4, count, columns.data() + x0, rowDy, shape);
            return;
        }
        // Turned, both distances change along the row.
        for (int x = x0; x < x0 + count; ++x) {
            const double u = u0 + x * du + y * dudy;
            const double v = v0 + y * dv + x * dvdx;
            const float dx = static_cast<float>(u - cx) * 2 * xScale;
            const float dy = static_cast<float>(v - cy) * 2;
            simd::vignetteRowScalar(row + static_cast<ptrdiff_t>(x) * 4, 1, &dx, dy, shape);
        }
    };
}
void vignette(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g) { runRows(vignetteRows(s, g), tile); }
bool vignetteNeutral(const EffectSettings& s) { return s.value("Amount", 50) == 0 && s.value("Inner Light") == 0; }

// --- Black and white mixer: luminance from weighted channels.
void blackAndWhite(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    const float wr = static_cast<float>(s.value("Red", 30) / 100.0);
    const float wg = static_cast<float>(s.value("Green", 59) / 100.0);
    const float wb = static_cast<float>(s.value("Blue", 11) / 100.0);
    const float gain = std::exp2(static_cast<float>(s.value("Brightness", 0) / 100.0));
    forEachPixel(tile, [&](float* p) {
        float l = std::max(0.0f, (wr * p[0] + wg * p[1] + wb * p[2]) * gain);
        p[0] = p[1] = p[2] = l;
    });
}
bool neverNeutral(const EffectSettings&) { return false; }

// --- Split toning: tints the shadows and the highlights with two hues.
void hueToRGB(float hueDegrees, float rgb[3])
{
    float h = std::fmod(std::fmod(hueDegrees, 360.0f) + 360.0f, 360.0f) / 60.0f;
    float x = 1 - std::abs(std::fmod(h, 2.0f) - 1);
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0: r = 1; g = x; break;
    case 1: r = x; g = 1; break;
    case 2: g = 1; b = x; break;
    case 3: g = x; b = 1; break;
    case 4: r = x; b = 1; break;
    default: r = 1; b = x; break;
    }
    rgb[0] = r; rgb[1] = g; rgb[2] = b;
}
void splitToning(const EffectSettings& s, PixelBuffer& tile, const TileGeometry&)
{
    float hi[3], lo[3];
    hueToRGB(static_cast<float>(s.value("HighlightsHue", 45)), hi);
    hueToRGB(static_cast<float>(s.value("ShadowsHue", 220)), lo);
    const float hs = static_cast<float>(s.value("HighlightsSaturation", 0) / 100.0);
    const float ss = static_cast<float>(s.value("ShadowsSaturation", 0) / 100.0);
    const float balance = static_cast<float>(s.value("Balance", 0) / 100.0);
    const float amount = static_cast<float>(s.value("Amount", 100) / 100.0);
    forEachPixel(tile, [&](float* p) {
        float l = std::max(0.0f, color::luminance(p[0], p[1], p[2]));
        float lp = color::linearToSrgbFast(l);
        float w = smoothstep(0.0f, 1.0f, std::clamp(lp + balance * 0.5f, 0.0f, 1.0f));
        for (int c = 0; c < 3; ++c) {
            float tint = (hi[c] - 0.5f) * hs * w + (lo[c] - 0.5f) * ss * (1 - w);
            p[c] = std::max(0.0f, p[c] * (1.0f + amount * tint));
        }
    });
}
bool splitToningNeutral(const EffectSettings& s)
{
    return s.value("HighlightsSaturation", 0) == 0 && s.value("ShadowsSaturation", 0) == 0;
}

// --- Gradients: a soft band across the frame ("Rotation" degrees, centre at
// "HorizontalShift"/"VerticalShift" percent from the left/top, "Blend" the band's height in
// half-percent of the frame's height). 1 on the top side of the band, 0 beyond it.
struct Gradient {
    float cx, cy, sinA, cosA, band, aspect;
    explicit Gradient(const EffectSettings& s, const TileGeometry& g)
    {
        cx = static_cast<float>(s.value("HorizontalShift", 50) / 100.0);
        cy = static_cast<float>(s.value("VerticalShift", 50) / 100.0);
        float a = static_cast<float>(s.value("Rotation", 0) * M_PI / 180.0);
        sinA = std::sin(a);
        cosA = std::cos(a);
        band = std::max(1e-3f, static_cast<float>(s.value("Blend", 60) / 200.0));
        aspect = static_cast<float>(g.aspect);
    }
    float weight(double u, double v) const
    {
        float dx = (static_cast<float>(u) - cx) * aspect, dy = static_cast<float>(v) - cy;
        float along = dy * cosA + dx * sinA;
        return smoothstep(0.0f, 1.0f, 0.5f - along / band);
    }
};

template <typename F>
void forEachPositionedPixel(PixelBuffer& tile, const TileGeometry& g, F&& f)
{
    for (int y = 0; y < tile.height; ++y) {
        float* row = tile.row(y);
        for (int x = 0; x < tile.width; ++x)
            f(row + x * 4, g.u0 + x * g.du + y * g.dudy, g.v0 + y * g.dv + x * g.dvdx);
    }
}

void graduatedDensity(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    Gradient gradient(s, g);
    const float density = static_cast<float>(s.value("Density", 1));
    forEachPositionedPixel(tile, g, [&](float* p, double u, double v) {
        float k = std::exp2(-density * gradient.weight(u, v));
        p[0] *= k; p[1] *= k; p[2] *= k;
    });
}
bool densityNeutral(const EffectSettings& s) { return s.value("Density", 1) == 0; }

void adjustableGraduated(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    Gradient gradient(s, g);
    const float ev = static_cast<float>(s.value("Exposure", -1));
    const float contrast = static_cast<float>(s.value("Contrast", 0) / 100.0);
    const float saturation = static_cast<float>(s.value("Saturation", 0) / 100.0);
    forEachPositionedPixel(tile, g, [&](float* p, double u, double v) {
        float w = gradient.weight(u, v);
        if (w <= 0)
            return;
        float k = std::exp2(ev * w);
        float power = std::max(0.0f, 1.0f + contrast * w);
        float l = 0;
        for (int c = 0; c < 3; ++c) {
            float x = p[c] * k;
            p[c] = contrast != 0 && x > 0 ? 0.18f * std::pow(x / 0.18f, power) : x;
        }
        l = color::luminance(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c)
            p[c] = std::max(0.0f, l + (p[c] - l) * (1.0f + saturation * w));
    });
}
bool adjustableGraduatedNeutral(const EffectSettings& s)
{
    return s.value("Exposure", -1) == 0 && s.value("Contrast", 0) == 0 && s.value("Saturation", 0) == 0;
}

// --- Two-colour toning: the top colour above the band, the bottom colour below it, each
// laid on as a hue that keeps the picture's luminance. Each colour is hue, saturation and
// brightness parameters over their maxima.
void hsbToLinear(double hue, double saturation, double brightness, float out[3])
{
    float pure[3];
    hueToRGB(static_cast<float>(std::fmod(std::fmod(hue, 1.0) + 1.0, 1.0) * 360.0), pure);
    const float sat = static_cast<float>(std::clamp(saturation, 0.0, 1.0));
    const float bri = static_cast<float>(std::clamp(brightness, 0.0, 1.0));
    for (int c = 0; c < 3; ++c)
        out[c] = color::srgbToLinear(bri * (1 - sat + sat * pure[c]));
}
void biColor(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    Gradient gradient(s, g);
    auto colorOf = [&](const char* hue, const char* sat, const char* light, double defaultHue, float out[3]) {
        hsbToLinear(s.value(hue, defaultHue) / 360.0, s.value(sat, 90) / 100.0, s.value(light, 100) / 100.0, out);
        const float lum = std::max(1e-4f, color::luminance(out[0], out[1], out[2]));
        for (int c = 0; c < 3; ++c)
            out[c] /= lum;
    };
    float top[3], bottom[3];
    colorOf("HueTop", "SaturationTop", "LightnessTop", 25, top);
    colorOf("HueBottom", "SaturationBottom", "LightnessBottom", 220, bottom);
    // The panel writes 10 for on; edits stored with 1 for on read as on too.
    const bool topOn = s.value("TopColorEnabled", 10) > 0.5;
    const bool bottomOn = s.value("BottomColorEnabled", 10) > 0.5;
    const float amount = static_cast<float>(std::clamp(s.value("Amount", 50) / 100.0, 0.0, 1.0));
    forEachPositionedPixel(tile, g, [&](float* p, double u, double v) {
        float w = gradient.weight(u, v);
        float l = color::luminance(p[0], p[1], p[2]);
        for (int c = 0; c < 3; ++c) {
            float tinted = p[c];
            float wt = topOn ? w : 0.0f, wb = bottomOn ? 1.0f - w : 0.0f;
            tinted += (l * top[c] - p[c]) * wt * amount;
            tinted += (l * bottom[c] - p[c]) * wb * amount;
            p[c] = std::max(0.0f, tinted);
        }
    });
}
bool biColorNeutral(const EffectSettings& s) { return s.value("Amount", 50) == 0; }

// --- Noise reduction: an edge-preserving smoothing in a decorrelated colour space, at the
// scales where noise lives.
// The picture is encoded (sRGB-like, where camera noise is about even from shadows to
// highlights) and turned by an orthonormal transform into one luminance and two
// colour-difference planes, so noise of the same size in R, G and B is of that size in each
// plane and smoothing one plane moves every channel by no more than it moves that plane.
// Noise is seldom only from pixel to pixel: a JPEG keeps colour at half resolution and its
// blocks leave luminance noise coarser than a pixel too. So the planes are also reduced to
// half and quarter resolution (each sample the mean of a 2 × 2 block), each level is
// smoothed from the coarsest up, and what a coarser level took away is brought back to the
// next finer one before that is smoothed, each pixel taking it from the coarse samples
// that look like it in luminance (so no change crosses an edge). A JPEG's colour, which has
// no detail of its own below half resolution, is left alone at full resolution.
// On each level a bilateral filter averages a pixel only with neighbours whose difference
// is within a few times that level's noise, and only as much of what it took away is kept as
// noise accounts for: a clean picture, or texture and edges well above the noise, are left as
// they are, and a weak setting on strong noise only does less. The coarse levels keep their
// change whole only where they vary no more than their noise (plain sky); at full resolution
// luminance is also averaged over similar patches, and colour is then fitted to the smoothed
// luminance in small windows, so that it follows the edges luminance has. In plain areas the
// coarse levels are also smoothed over a wider window (colour on both, luminance on the half
// level): the blotches an encoder leaves there are wider than the bilateral filter's reach.
// The noise of each level is measured once for the whole picture, on samples spread over it
// (EffectKernel::measure), and handed to every tile, so that tiles agree; the coarse grids
// are laid on the picture's own pixel grid, wherever a tile begins. A tile alone (no
// measure handed over) is measured on itself.
// "DullParameter" is the overall strength; "LuminanceNoise" and "ColorNoise" weigh the
// two parts; the denoise tool's presets give those two as the strength's optional data.
// How the colour planes' finest diagonal detail compares with their detail along the axes:
// white noise leaves as much of one as of the other, texture less, and colour stored at
// half resolution and enlarged (as a JPEG keeps it) hardly any.
constexpr float kQuietusWhiteShare = 0.7f;
constexpr float kQuietusHalfResolutionShare = 0.55f;
// Colour planes that carry noise of their own carry at least this share of luminance's.
constexpr float kQuietusColorReference = 0.1f;
// Full, half and quarter resolution.
constexpr int kQuietusLevels = 3;
constexpr int kQuietusBands = 4;
// Noise of luminance at full resolution (of 255) from which a setting works at its full
// strength; below it the strength falls with the noise, to no less than this share.
constexpr float kQuietusFullNoise = 10.0f;
constexpr float kQuietusLeastShare = 0.5f;
// The most strength (with the faint-noise share taken in) luminance's bilateral and patch
// filters work at: beyond it their weights reach across texture (which a measure of noise
// on texture overstates) more than they take noise away, and a stronger setting does more
// only to colour. A JPEG that keeps colour at half resolution and luminance's fine noise
// whole (a high quality: the quietest full-resolution blocks show twice the half level's
// noise, as white noise does) keeps texture's fine detail whole too, and there the filters
// stop lower; the more of the fine noise the encoder rounded away, the nearer the top.
// Lower still where that whole fine noise is light: a field of grass keeps blades as strong
// as such noise, and a stronger setting's weights reach across them and flatten the field
// more than they take noise away. Full-resolution luminance noise (of 255) of
// kQuietusLightWhiteNoise or less stops the filters at kQuietusMostLumaLightWhite; from
// there to kQuietusStrongWhiteNoise the stop rises to kQuietusMostLumaWhite.
constexpr float kQuietusMostLuma = 1.1f, kQuietusMostLumaWhite = 0.75f, kQuietusMostLumaLightWhite = 0.55f;
constexpr float kQuietusLightWhiteNoise = 14.0f, kQuietusStrongWhiteNoise = 22.0f;
// How whole an encoder left the fine luminance noise: the quietest full-resolution blocks'
// noise against twice the half level's (white noise shows twice as much at full resolution
// as the means of four pixels keep), 1 for white noise, less the more of it was rounded
// away; 0 when either is unknown.
float quietusFineWhiteness(float fine, float half) { return fine > 0 && half > 0 ? fine / (2 * half) : 0.0f; }
// The whiteness at which the fine noise counts as rounded away, and as whole.
constexpr float kQuietusRoundedFine = 0.35f, kQuietusWhiteFine = 0.85f;
// How whole (0 to 1) the encoder left the fine noise of a picture whose colour it stored at
// half resolution, and how strong (0 to 1) that fine noise is.
float quietusWhite(float whiteness, bool colorAtHalf)
{
    return colorAtHalf ? std::clamp((whiteness - kQuietusRoundedFine) / (kQuietusWhiteFine - kQuietusRoundedFine), 0.0f, 1.0f) : 0.0f;
}
float quietusStrongWhite(float fineNoise)
{
    return std::clamp((fineNoise - kQuietusLightWhiteNoise) / (kQuietusStrongWhiteNoise - kQuietusLightWhiteNoise), 0.0f, 1.0f);
}
float quietusMostLuma(float whiteness, bool colorAtHalf, float fineNoise)
{
    const float whiteStop = kQuietusMostLumaLightWhite + (kQuietusMostLumaWhite - kQuietusMostLumaLightWhite) * quietusStrongWhite(fineNoise);
    return kQuietusMostLuma + (whiteStop - kQuietusMostLuma) * quietusWhite(whiteness, colorAtHalf);
}
// How much more than the measured full-resolution luminance noise the filter works to.
constexpr float kQuietusFineNoiseMargin = 1.1f;
// How far a band of brightness's luminance noise may exceed the whole picture's: the
// darkest band, and the others.
constexpr float kQuietusDarkBandGrowth = 2.5f;
constexpr float kQuietusBandGrowth = 1.25f;
// The most colour noise, per colour plane and as a share of the full-resolution luminance
// noise of the same band of brightness, that the filter works to: on the half and quarter
// levels, and at full resolution where colour is stored at half resolution.
constexpr float kQuietusCoarseColourShare = 0.5f;
constexpr float kQuietusFineColourShare = 0.1f;
// How the half level's luminance noise measured across scales is bounded (see
// quietusLevelsFromBlocks): at least this share of the quietest blocks' measure, and at
// least the full-resolution noise over kQuietusMostFineGrowth; full resolution's noise is at
// most kQuietusMostFineGrowth times the half level's, the quarter level's at most
// kQuietusMostQuarterShare of it.
constexpr float kQuietusLeastHalfShare = 0.75f, kQuietusMostFineGrowth = 2.1f, kQuietusMostQuarterShare = 0.75f;
// The confirmed share of the quietest detail from which luminance works at the setting's
// strength, the share at and below which it works at kQuietusLeastConfirmedShare of it.
constexpr float kQuietusConfirmed = 0.9f, kQuietusUnconfirmed = 0.5f, kQuietusLeastConfirmedShare = 0.35f;
// Below this share of the quietest blocks' measure, the measure across scales says nothing.
constexpr float kQuietusSilentCross = 0.25f;
// The key of the measured noise in the settings.
const char* const kQuietusMeasured = "MeasuredNoise";
int quietusRadius(double scale)
{
    // Two full-resolution pixels, fewer as the render shrinks the noise with the picture.
    return static_cast<int>(std::lround(clampFinite(2.0 * scale, 0.0, 2.0)));
}
// The window's radius on a level: wider on the quarter level, where an encoder's colour
// noise lies in blotches (its blocks of colour span four samples there).
int quietusLevelRadius(int r, int level) { return level == 2 ? 2 * r : r; }
// The window of colour led by luminance at full resolution: one pixel each side at full
// scale (a wider one smears colour across edges luminance does not share).
int quietusGuideRadius(int r) { return std::max(1, r / 2); }
// Full-resolution luminance works harder than the coarse levels, which keep texture that
// their means no longer tell from noise: the coarse levels smooth luminance at less than the
// setting's strength.
constexpr float kQuietusFineLuma = 1.6f;
constexpr float kQuietusCoarseLuma = 0.75f;
// How far (in noise variances, per unit of strength) patches may differ beyond what noise
// makes them differ by and still be averaged.
constexpr float kQuietusPatchReach = 0.6f;
// The window (radius, in samples of the level) over which a coarse level's variation is
// compared with its noise.
constexpr int kQuietusFlatRadius = 2;
// The window of the plain areas' filter on the half (level 1) and quarter (level 2) levels:
// wide, as an encoder's colour noise lies in blotches of a block of colour and more (8 × 8
// colour samples span 16 × 16 pixels). Three samples each side (at full scale) reach as far
// as the blotches matter: a wider window on the quarter level gains little and widens every
// tile's margin by four pixels a sample.
int quietusFlatRadius(int r, int level) { return level == 1 || level == 2 ? (3 * r + 1) / 2 : 0; }
// The share of the setting's luminance strength the plain areas' filter uses on the quarter
// level, whose means tell a faint gradient or soft texture from noise less well than the
// half level's.
constexpr float kQuietusQuarterFlatLuma = 0.5f;
// The setting's luminance and colour strengths (0 to 2 each): the overall strength, weighed
// by the two parts' weights (a preset's, where one is given).
void quietusStrengths(const EffectSettings& s, float& lumaStrength, float& colorStrength)
{
    const double strength = clampFinite(s.value("DullParameter", 50) / 100.0, 0.0, 1.0);
    double lumaWeight = s.value("LuminanceNoise", 50), colorWeight = s.value("ColorNoise", 70);
    if (const auto* preset = s.list("DullParameter"); preset && preset->size() >= 2) {
        lumaWeight = (*preset)[0];
        colorWeight = (*preset)[1];
    }
    lumaStrength = static_cast<float>(strength * clampFinite(lumaWeight / 50.0, 0.0, 2.0));
    colorStrength = static_cast<float>(strength * clampFinite(colorWeight / 50.0, 0.0, 2.0));
}
// A luminance setting beyond full strength adds the frequency pass (quietusFrequencyPass):
// in full at kQuietusFrequencyFull and beyond, in part from full strength up to it.
constexpr float kQuietusFrequencyFull = 1.2f;
float quietusFrequencyAmount(float lumaStrength) { return std::clamp((lumaStrength - 1.0f) / (kQuietusFrequencyFull - 1.0f), 0.0f, 1.0f); }
// The frequency pass's blocks, the step between them (both in full-resolution pixels), and how
// far inside the first pass's valid region they stay, clear of its edge.
constexpr int kQuietusBlock = 8, kQuietusBlockStep = 4, kQuietusBlockClear = 6;
// How much wider the render's margin is with the frequency pass: a kept pixel's blocks reach
// kQuietusBlock - 1 pixels out, and stay kQuietusBlockClear inside the first pass's region.
constexpr int kQuietusFrequencyMargin = 8;
// Before the frequency pass, only pixels whose noise is at least kQuietusWideSearchNoise (of
// 255) search for patches beyond their nearest neighbours: strong noise, as a sensor leaves
// in the shadows, wants more patches than those, while light noise among texture only loses
// detail to a wider search (the pass does the rest).
constexpr float kQuietusWideSearchNoise = 10.0f;
int quietusMargin(const EffectSettings& s, double scale)
{
    float lumaStrength = 0, colorStrength = 0;
    quietusStrengths(s, lumaStrength, colorStrength);
    const int frequency = quietusFrequencyAmount(lumaStrength) > 0 ? kQuietusFrequencyMargin : 0;
    // Full resolution: the patches' search and the measure of what it took away (2r), and
    // the patches' own reach (two pixels). Half and quarter resolution: the window, the plain
    // areas' wider filter and the bringing back of the change (one sample), in
    // full-resolution pixels, with a block of the grid beyond each; and the three pixels by
    // which the quarter grid may start inside the tile.
    const int r = quietusRadius(scale);
    return r == 0 ? 0
                  : frequency + 2 * r + 2 + 2 * (quietusLevelRadius(r, 1) + quietusFlatRadius(r, 1) + 1) + 1
                        + 4 * (quietusLevelRadius(r, 2) + quietusFlatRadius(r, 2) + 1) + 3 + 3;
}
inline float quietusEncode(float v)
{
    if (v >= 0.0f)
        return v <= 1.0f ? color::linearToSrgbFast(v) : v;
    return -color::linearToSrgbFast(std::min(-v, 1.0f));
}
inline float quietusDecode(float e)
{
    if (e >= 0.0f)
        return e <= 1.0f ? color::srgbToLinearFast(e) : e;
    return -color::srgbToLinearFast(std::min(-e, 1.0f));
}
// exp(-t) for t in [0, 8) from a table; further off nought.
inline float quietusExp(float t)
{
    constexpr int kSteps = 1024;
    constexpr float kEnd = 8.0f;
    static const auto table = [] {
        std::array<float, kSteps + 1> t {};
        for (int i = 0; i <= kSteps; ++i)
            t[i] = i == kSteps ? 0.0f : std::exp(-kEnd * i / kSteps);
        return t;
    }();
    return table[static_cast<int>(std::min(t * (kSteps / kEnd), float(kSteps)))];
}
// Four floats, for loops the compiler would not vectorise by itself.
using QuietusFour = float __attribute__((vector_size(16)));
using QuietusFourInt = int __attribute__((vector_size(16)));
inline QuietusFour quietusLoad(const float* p)
{
    QuietusFour v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void quietusStore(float* p, QuietusFour v) { std::memcpy(p, &v, sizeof v); }
// exp(-t) for t ≥ 0 four at a time, nought from 8 on as quietusExp: 2 to the power of
// -t log2(e), its whole part put in the exponent bits and its fraction from a polynomial
// (relative error below 1e-5).
inline QuietusFour quietusExpFour(QuietusFour t)
{
    const QuietusFour e = t * -1.44269504f;
    const QuietusFourInt whole = __builtin_convertvector(e, QuietusFourInt); // towards nought: e - whole in (-1, 0]
    const QuietusFour f = e - __builtin_convertvector(whole, QuietusFour);
    QuietusFour power = f * 1.3333558e-3f + 9.6181291e-3f;
    power = power * f + 5.5504109e-2f;
    power = power * f + 0.24022651f;
    power = power * f + 0.69314718f;
    power = power * f + 1.0f;
    const QuietusFourInt bits = (whole + 127) << 23;
    QuietusFour scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return t < 8.0f ? power * scale : QuietusFour {};
}
// The planes of one level: luminance and the two colour differences, W × H each.
struct QuietusPlanes {
    int W = 0, H = 0;
    std::vector<float> data;
    void resize(int w, int h)
    {
        W = std::max(0, w);
        H = std::max(0, h);
        data.resize(static_cast<size_t>(W) * H * 3);
    }
    size_t size() const { return static_cast<size_t>(W) * H; }
    float* plane(int k) { return data.data() + k * size(); }
    const float* plane(int k) const { return data.data() + k * size(); }
};
// Scratch planes for one step of a tile's noise reduction, borrowed from its thread's pool
// for as long as the step runs. The steps run one after another, and one calls another only
// below it: a step borrows the pool's next free planes and gives them back on return, so a
// thread keeps as many planes as its deepest chain of steps uses at once, not one set for
// every step. A plane keeps its storage from one borrower to the next, not its contents.
class QuietusScratch {
public:
    explicit QuietusScratch(size_t count)
        : m_first(threadPool().used)
        , m_count(count)
    {
        Pool& pool = threadPool();
        while (pool.planes.size() < pool.used + count)
            pool.planes.emplace_back();
        pool.used += count;
    }
    ~QuietusScratch() { threadPool().used -= m_count; }
    QuietusScratch(const QuietusScratch&) = delete;
    QuietusScratch& operator=(const QuietusScratch&) = delete;
    std::vector<float>& operator[](size_t i) const { return threadPool().planes[m_first + i]; }

private:
    struct Pool {
        std::deque<std::vector<float>> planes; // a deque: lent planes stay where they are as it grows
        size_t used = 0;
    };
    static Pool& threadPool()
    {
        thread_local Pool pool;
        return pool;
    }
    size_t m_first, m_count;
};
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
// Per 8 × 8 block of a level: brightness, the finest diagonal detail of each plane (the
// 2 × 2 Haar coefficient, which a smooth picture leaves near nought and which noise of
// level σ spreads by σ), and the colour planes' detail along the axes. Blocks near black or
// white, where clipping hides the noise, and blocks not wholly in the picture (inPicture
// false at a corner: the render fills beyond it by repeating the edge) are left out.
// The colour planes' noise counts detail in every direction: what an encoder leaves of it
// is coarse blotches more than fine grain (the last two entries).
using QuietusBlock = std::array<float, 7>;
void quietusCollectBlocks(const QuietusPlanes& p, const std::function<bool(int x, int y)>& inPicture,
                          std::vector<QuietusBlock>& blocks)
{
    constexpr int kBlock = 8;
    const int across = p.W / kBlock, down = p.H / kBlock;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            if (!inPicture(bx * kBlock, by * kBlock) || !inPicture((bx + 1) * kBlock - 1, (by + 1) * kBlock - 1)
                || !inPicture((bx + 1) * kBlock - 1, by * kBlock) || !inPicture(bx * kBlock, (by + 1) * kBlock - 1))
                continue;
            double sum[3] = { 0, 0, 0 }, level = 0, colorAxes = 0, axes[3] = { 0, 0, 0 };
            for (int y = by * kBlock; y < (by + 1) * kBlock; y += 2)
                for (int k = 0; k < 3; ++k) {
                    const float* a = p.plane(k) + static_cast<size_t>(y) * p.W;
                    const float* b = a + p.W;
                    for (int x = bx * kBlock; x < (bx + 1) * kBlock; x += 2) {
                        const float h = (a[x] - a[x + 1] - b[x] + b[x + 1]) * 0.5f;
                        sum[k] += h * h;
                        if (k == 0) {
                            level += a[x];
                        } else {
                            const float horizontal = (a[x] - a[x + 1] + b[x] - b[x + 1]) * 0.5f;
                            const float vertical = (a[x] + a[x + 1] - b[x] - b[x + 1]) * 0.5f;
                            colorAxes += 0.5f * (horizontal * horizontal + vertical * vertical);
                            axes[k] += horizontal * horizontal + vertical * vertical;
                        }
                    }
                }
            // The luminance plane spans 0 to √3 for black to white.
            level /= 16 * 1.7320508;
            if (level > 0.03 && level < 0.97)
                blocks.push_back({ static_cast<float>(level), static_cast<float>(sum[0] / 16), static_cast<float>(sum[1] / 16),
                                   static_cast<float>(sum[2] / 16), static_cast<float>(colorAxes / 32),
                                   static_cast<float>((sum[1] + axes[1]) / 48), static_cast<float>((sum[2] + axes[2]) / 48) });
        }
}
// Texture passes for noise in the quietest blocks of a picture that has no plain ones (a
// dark forest: bark, grass, moss), so the luminance noise of the half level is checked
// across scales. Per region of 16 × 16 half-level samples (32 × 32 pixels), the finest
// diagonal detail of the half level and of the quarter level over the same pixels: noise
// shows a quarter as much energy on the quarter level as on the half (the means of four
// samples), while texture shows about as much on both, or more on the coarser, as natural
// scenes do. So (4/3)(half − quarter) counts noise and leaves texture out; it is taken in
// the regions with the least structure (the quietest quarter by the half level's detail).
struct QuietusRegionDetail {
    float half, quarter;
};
void quietusCollectRegions(const QuietusPlanes& half, const QuietusPlanes& quarter,
                           const std::function<bool(int x, int y)>& inQuarter, std::vector<QuietusRegionDetail>& regions)
{
    constexpr int kSide = 8; // quarter-level samples a side
    auto diagonal = [](const float* plane, int W, int x0, int y0, int side) {
        double sum = 0;
        for (int y = y0; y < y0 + side; y += 2) {
            const float* a = plane + static_cast<size_t>(y) * W;
            const float* b = a + W;
            for (int x = x0; x < x0 + side; x += 2) {
                const float h = (a[x] - a[x + 1] - b[x] + b[x + 1]) * 0.5f;
                sum += h * h;
            }
        }
        return static_cast<float>(sum / ((side / 2) * (side / 2)));
    };
    for (int ry = 0; ry + kSide <= quarter.H && 2 * (ry + kSide) <= half.H; ry += kSide)
        for (int rx = 0; rx + kSide <= quarter.W && 2 * (rx + kSide) <= half.W; rx += kSide) {
            if (!inQuarter(rx, ry) || !inQuarter(rx + kSide - 1, ry + kSide - 1) || !inQuarter(rx + kSide - 1, ry)
                || !inQuarter(rx, ry + kSide - 1))
                continue;
            double level = 0;
            for (int y = ry; y < ry + kSide; ++y)
                for (int x = rx; x < rx + kSide; ++x)
                    level += quarter.plane(0)[static_cast<size_t>(y) * quarter.W + x];
            level /= kSide * kSide * 1.7320508;
            if (level <= 0.03 || level >= 0.97)
                continue;
            regions.push_back({ diagonal(half.plane(0), half.W, 2 * rx, 2 * ry, 2 * kSide),
                                diagonal(quarter.plane(0), quarter.W, rx, ry, kSide) });
        }
}
// The half level's luminance noise (a standard deviation) the regions show across scales;
// -1 when there are too few to tell.
float quietusCrossScaleHalf(std::vector<QuietusRegionDetail>& regions)
{
    if (regions.size() < 8)
        return -1.0f;
    const auto quietest = regions.begin() + static_cast<std::ptrdiff_t>(std::max<size_t>(4, regions.size() / 4));
    std::nth_element(regions.begin(), quietest, regions.end(),
                     [](const QuietusRegionDetail& a, const QuietusRegionDetail& b) { return a.half < b.half; });
    std::vector<float> noise;
    for (auto it = regions.begin(); it != quietest; ++it)
        noise.push_back(std::max(0.0f, (4.0f / 3.0f) * (it->half - it->quarter)));
    auto middle = noise.begin() + static_cast<std::ptrdiff_t>(noise.size() / 2);
    std::nth_element(noise.begin(), middle, noise.end());
    return std::sqrt(*middle);
}
// The noise of every level, per band of brightness and for all blocks.
struct QuietusNoise {
    float levels[kQuietusLevels][kQuietusBands][3] {};
    float all[kQuietusLevels][3] {};
    // How the colour planes' diagonal detail compares with their detail along the axes at
    // full resolution.
    float colorShare = 1;
    bool valid[kQuietusLevels] {};
    // Full resolution's luminance noise as its own blocks show it, before the half level
    // raises it: over all blocks, and per band (only the measure itself uses those).
    float fineAll = 0, fineLevels[kQuietusBands] {};
    // The half level's luminance noise measured across scales (quietusCrossScaleHalf), or
    // below nought when unknown; only the measure itself uses it.
    float crossHalf = -1;
    // The share of the quietest blocks' half-level detail that the measure across scales
    // confirms as noise (1 when it confirms all of it, or says nothing); the rest is texture
    // that no measure of this picture tells from noise.
    float confirmed = 1;

    static constexpr size_t kCount = 3 + kQuietusLevels * (1 + 3 * (kQuietusBands + 1));
    std::vector<double> toList() const
    {
        std::vector<double> out { colorShare, fineAll, confirmed };
        for (int l = 0; l < kQuietusLevels; ++l) {
            out.push_back(valid[l] ? 1 : 0);
            for (int k = 0; k < 3; ++k) {
                out.push_back(all[l][k]);
                for (int band = 0; band < kQuietusBands; ++band)
                    out.push_back(levels[l][band][k]);
            }
        }
        return out;
    }
    bool fromList(const std::vector<double>& in)
    {
        if (in.size() != kCount)
            return false;
        size_t i = 0;
        auto next = [&] { return static_cast<float>(clampFinite(in[i++], 0.0, 4.0)); };
        colorShare = next();
        fineAll = next();
        confirmed = std::clamp(next(), 0.0f, 1.0f);
        for (int l = 0; l < kQuietusLevels; ++l) {
            valid[l] = next() > 0.5f;
            for (int k = 0; k < 3; ++k) {
                all[l][k] = next();
                for (int band = 0; band < kQuietusBands; ++band)
                    levels[l][band][k] = next();
            }
        }
        return valid[0];
    }
};
// A level's noise from its blocks. Fine texture adds to the detail too, so for luminance
// only the quietest tenth of the blocks counts (with 16 coefficients a block of pure noise
// shows 0.58 σ² or more nine times in ten). Colour has little texture, and an encoder leaves
// its noise in some blocks and rounds it away in others: the median block counts (0.96 σ²).
// Noise differs between shadows and highlights, so this is done for each band of brightness
// (a band with too few blocks takes the level of all blocks). False when there are too few
// blocks to tell.
bool quietusLevelsFromBlocks(std::vector<QuietusBlock>& blocks, int l, QuietusNoise& noise)
{
    if (blocks.size() < 8)
        return false;
    thread_local std::vector<float> scratch;
    auto quantile = [&](int index, int band, float share, float expected) {
        scratch.clear();
        for (const auto& block : blocks)
            if (band < 0 || std::min(kQuietusBands - 1, static_cast<int>(block[0] * kQuietusBands)) == band)
                scratch.push_back(index == 2 ? 0.5f * (block[2] + block[3]) : block[index]);
        if (scratch.size() < 4)
            return -1.0f;
        auto at = scratch.begin() + static_cast<size_t>(scratch.size() * share);
        std::nth_element(scratch.begin(), at, scratch.end());
        return std::sqrt(*at / expected);
    };
    auto quietTenth = [&](int index, int band) { return quantile(index, band, 0.1f, 0.58f); };
    for (int k = 0; k < 3; ++k) {
        auto measure = [&](int band) { return k == 0 ? quietTenth(1, band) : quantile(k == 1 ? 5 : 6, band, 0.5f, 0.96f); };
        noise.all[l][k] = measure(-1);
        for (int band = 0; band < kQuietusBands; ++band) {
            const float level = measure(band);
            noise.levels[l][band][k] = level >= 0 ? level : noise.all[l][k];
        }
    }
    // Luminance texture shows more at coarse levels, where fewer blocks are flat, so a
    // coarse level's noise is held to a few times the finer one's. Not much less: light
    // noise that an encoder rounded out of flat blocks at full resolution lives on in their
    // block-to-block steps, which only the coarse levels see.
    if (l > 0) {
        constexpr float kMostGrowth = 3.0f;
        noise.all[l][0] = std::min(noise.all[l][0], kMostGrowth * noise.all[l - 1][0]);
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[l][band][0] = std::min(noise.levels[l][band][0], kMostGrowth * noise.levels[l - 1][band][0]);
    }
    // An encoder rounds the finest detail of some blocks away and keeps it in others, so the
    // quietest blocks at full resolution understate the noise there; noise at full
    // resolution is at least what half resolution shows of it, as white noise would leave it
    // (half, for the mean of four pixels), less a little.
    // Once the quarter level is known, a band whose half-level blocks are texture is told
    // from one of noise by how their detail changes with scale: white noise shows half as
    // much on the next coarser level, texture about as much again (then the half level's
    // measure is mostly texture and raises full resolution's noise by too much). This is
    // trusted only where an encoder rounded most of the fine noise away (the picture's
    // quietest full-resolution blocks show far less than the half level implies), and only
    // for a band whose quietest blocks keep fine detail of their own, as texture does.
    if (l == 1) {
        noise.fineAll = noise.all[0][0];
        for (int band = 0; band < kQuietusBands; ++band)
            noise.fineLevels[band] = noise.levels[0][band][0];
        // The half level's noise as the quietest blocks show it is an upper bound (texture
        // only adds to it); the measure across scales is a lower one where texture grows
        // with scale, and near the truth where it does not. Where they differ, the texture-
        // proof measure counts: never less than three quarters of the quietest blocks' (a scene whose
        // texture grows steeply with scale, such as soft leaves, hides its noise from the
        // measure across scales), nor than the full-resolution noise implies (which white
        // noise shows at twice the half level's, less what an encoder rounded away).
        if (noise.crossHalf >= 0 && noise.all[1][0] > 0) {
            const float least = std::max(kQuietusLeastHalfShare * noise.all[1][0], noise.fineAll / kQuietusMostFineGrowth);
            const float half = std::clamp(noise.crossHalf, std::min(least, noise.all[1][0]), noise.all[1][0]);
            // A measure across scales far below the quietest blocks' comes from texture that
            // grows with scale, and confirms nothing either way.
            if (noise.crossHalf >= kQuietusSilentCross * noise.all[1][0])
                noise.confirmed = std::min(1.0f, noise.crossHalf / noise.all[1][0]);
            noise.all[1][0] = half;
            for (int band = 0; band < kQuietusBands; ++band)
                noise.levels[1][band][0] = std::min(noise.levels[1][band][0], (band == 0 ? kQuietusDarkBandGrowth : kQuietusBandGrowth) * half);
        }
    }
    // The quarter level holds no more noise than a little over the half level's share of it
    // (white noise leaves half): more is texture.
    if (l == 2 && noise.crossHalf >= 0) {
        noise.all[2][0] = std::min(noise.all[2][0], kQuietusMostQuarterShare * noise.all[1][0]);
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[2][band][0] = std::min(noise.levels[2][band][0], kQuietusMostQuarterShare * noise.levels[1][band][0]);
    }
    if (l == 1 || l == 2) {
        constexpr float kLeastFromHalf = 1.6f;
        // The quarter-to-half ratio up to which the half level counts as noise, and the least
        // share of it kept where it is texture.
        constexpr float kNoiseRatio = 0.7f, kLeastTextureShare = 0.5f;
        // The whiteness of the fine noise below which an encoder rounded most of it away,
        // over a soft step.
        constexpr float kRounded = 0.25f, kRoundedStep = 0.04f;
        // A band's fine detail, as a share of its half level, from which its quietest blocks
        // count as texture, over a soft step.
        constexpr float kFineTexture = 0.38f, kFineTextureStep = 0.06f;
        // How much more a plain band of such a picture works to.
        constexpr float kRoundedNoiseGrowth = 0.3f;
        const float rounded =
            l == 2 && noise.all[1][0] > 0
                ? std::clamp((kRounded - quietusFineWhiteness(noise.fineAll, noise.all[1][0])) / kRoundedStep, 0.0f, 1.0f)
                : 0.0f;
        auto leastFine = [&](float fine, float half, float quarter) {
            float share = 1.0f;
            if (rounded > 0 && half > 0) {
                const float ratio = quarter / half;
                const float texture = std::sqrt(std::clamp((1.0f - ratio * ratio) / (1.0f - kNoiseRatio * kNoiseRatio),
                                                           kLeastTextureShare * kLeastTextureShare, 1.0f));
                const float fineTexture = std::clamp((fine / half - kFineTexture) / kFineTextureStep, 0.0f, 1.0f);
                // A band that reads as noise on both coarse levels and whose quietest blocks
                // the encoder left smooth lost some of its half level's noise to the rounding
                // too: it works to more.
                const float noiseOnly = (texture - kLeastTextureShare) / (1.0f - kLeastTextureShare) * (1.0f - fineTexture);
                share += (texture - 1.0f) * rounded * fineTexture;
                share *= 1.0f + kRoundedNoiseGrowth * rounded * noiseOnly;
            }
            // Full resolution shows no more noise than white noise leaves there, a little over
            // twice the half level's: more is texture.
            const float most = noise.crossHalf >= 0 ? kQuietusMostFineGrowth * half : INFINITY;
            return std::min(std::max(fine, kLeastFromHalf * share * half), std::max(most, kLeastFromHalf * half));
        };
        noise.all[0][0] = leastFine(noise.fineAll, noise.all[1][0], noise.all[2][0]);
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[0][band][0] = leastFine(noise.fineLevels[band], noise.levels[1][band][0], noise.levels[2][band][0]);
    }
    if (l == 0) {
        const float axes = quietTenth(4, -1);
        noise.colorShare = axes > 0 ? quietTenth(2, -1) / axes : 1.0f;
    }
    noise.valid[l] = true;
    return true;
}
// The noise levels the filter uses per band of brightness: luminance, and colour (the mean
// of the two colour planes, which are filtered together).
// With them, the share of its strength the filter uses (see quietus).
struct QuietusLevels {
    float luma[kQuietusBands], color[kQuietusBands], share[kQuietusBands];
    QuietusLevels(const float levels[kQuietusBands][3], bool capLuma = false, const float* shares = nullptr)
    {
        const float floorLevel = 1e-4f;
        for (int band = 0; band < kQuietusBands; ++band) {
            color[band] = std::max(floorLevel, 0.5f * (levels[band][1] + levels[band][2]));
            luma[band] = std::max(floorLevel, capLuma ? std::min(levels[band][0], color[band]) : levels[band][0]);
            share[band] = shares ? shares[band] : 1.0f;
        }
    }
    // The levels at a pixel: between those of the two nearest bands by its brightness.
    void at(float y, float& sigmaY, float& sigmaC) const
    {
        float unused;
        at(y, sigmaY, sigmaC, unused);
    }
    void at(float y, float& sigmaY, float& sigmaC, float& strengthShare) const
    {
        const float t = std::clamp(y * (kQuietusBands / 1.7320508f) - 0.5f, 0.0f, float(kQuietusBands - 1));
        const int b0 = std::min(static_cast<int>(t), kQuietusBands - 2);
        const float f = t - b0;
        sigmaY = luma[b0] + (luma[b0 + 1] - luma[b0]) * f;
        sigmaC = color[b0] + (color[b0 + 1] - color[b0]) * f;
        strengthShare = share[b0] + (share[b0 + 1] - share[b0]) * f;
    }
};
// Pixels [x0, x1) × [y0, y1) of a level.
struct QuietusRegion {
    int x0, x1, y0, y1;
};
// The part of an area that lies in planes of W × H.
QuietusRegion quietusClipped(QuietusRegion area, int W, int H)
{
    return { std::max(0, area.x0), std::min(W, area.x1), std::max(0, area.y0), std::min(H, area.y1) };
}
// An area grown by `by` on every side (shrunk, for a negative `by`).
QuietusRegion quietusGrown(QuietusRegion area, int by) { return { area.x0 - by, area.x1 + by, area.y0 - by, area.y1 + by }; }
// How much a plane varies around each pixel of `area`: its variance over the window of
// radius `fr`, the plane's edges repeated. `out` holds the area's rows, area.x1 - area.x0
// wide.
void quietusVarianceMap(const float* plane, int W, int H, QuietusRegion area, int fr, std::vector<float>& out)
{
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    out.resize(static_cast<size_t>(std::max(0, w)) * std::max(0, h));
    if (w < 1 || h < 1)
        return;
    // Row by row: each column's sums over the window's rows, then the window's over its
    // columns, in double (the variance is a small difference of large sums). A pixel's sums
    // are taken in the same order wherever its area starts, and only a row's are kept.
    const int side = 2 * fr + 1, sw = w + 2 * fr;
    thread_local std::vector<double> columns;
    thread_local std::vector<int> at;
    columns.resize(static_cast<size_t>(sw) * 2);
    at.resize(static_cast<size_t>(sw));
    for (int i = 0; i < sw; ++i)
        at[i] = std::clamp(area.x0 - fr + i, 0, W - 1);
    const double count = double(side) * side;
    for (int y = 0; y < h; ++y) {
        std::fill(columns.begin(), columns.end(), 0.0);
        for (int dy = -fr; dy <= fr; ++dy) {
            const float* row = plane + static_cast<size_t>(std::clamp(area.y0 + y + dy, 0, H - 1)) * W;
            for (int i = 0; i < sw; ++i) {
                const double v = row[at[i]];
                columns[i * 2] += v;
                columns[i * 2 + 1] += v * v;
            }
        }
        for (int x = 0; x < w; ++x) {
            double s1 = 0, s2 = 0;
            for (int dx = 0; dx < side; ++dx) {
                s1 += columns[(x + dx) * 2];
                s2 += columns[(x + dx) * 2 + 1];
            }
            const double mean = s1 / count;
            out[static_cast<size_t>(y) * w + x] = static_cast<float>(std::max(0.0, s2 / count - mean * mean));
        }
    }
}
// The share of a plain area's change kept where the variation `var` goes beyond `flat`:
// the fourth power of their ratio, so that it falls steeply as texture shows.
inline float quietusPlainShare(float var, float flat)
{
    if (var <= flat)
        return 1.0f;
    const float f = (flat / var) * (flat / var);
    return f * f;
}
// The spatial weights of the plain areas' wide windows (radius up to 8): a Gaussian that
// falls to e^-1.5 at the window's edge.
// Row dy + 8 holds the weights of dx = -radius, -radius + 1, ... from its start, nought
// beyond the window, so that a row is read four weights at a time.
using QuietusWideWeights = float[17][20];
void quietusWideSpatialWeights(int radius, QuietusWideWeights& weights)
{
    const float spatial = 3.0f / (2.0f * radius * radius);
    for (auto& row : weights)
        std::fill(std::begin(row), std::end(row), 0.0f);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            weights[dy + 8][dx + radius] = std::exp(-(dx * dx + dy * dy) * spatial);
}
// The mean of a window of radius `radius` (up to 8) around (x, y) of up to three planes,
// each sample weighed by its spatial weight and by exp(-(distance)), the distance being
// Σ scale[k] · (sample - centre[k])² over the planes: `planes` of them guide and are
// averaged. Four samples of a row at a time; the same arithmetic where the window leaves
// the planes (their edges repeated), so that a pixel comes out alike wherever a tile puts it.
template <int Planes>
void quietusWideMean(const float* const plane[Planes], int W, int H, int x, int y, int radius, const QuietusWideWeights& weights,
                     const float centre[Planes], const float scale[Planes], float mean[Planes])
{
    const int blocks = (2 * radius + 1 + 3) / 4;
    const bool inside = y - radius >= 0 && y + radius < H && x - radius >= 0 && x - radius + 4 * blocks <= W;
    QuietusFour sum[Planes] {}, total {};
    QuietusFour c[Planes], a[Planes];
    for (int k = 0; k < Planes; ++k) {
        c[k] = QuietusFour {} + centre[k];
        a[k] = QuietusFour {} + scale[k];
    }
    for (int dy = -radius; dy <= radius; ++dy) {
        const size_t row = static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W;
        for (int b = 0; b < blocks; ++b) {
            const int x0 = x - radius + 4 * b;
            QuietusFour v[Planes];
            for (int k = 0; k < Planes; ++k) {
                if (inside) {
                    v[k] = quietusLoad(plane[k] + row + x0);
                } else {
                    float t[4];
                    for (int lane = 0; lane < 4; ++lane)
                        t[lane] = plane[k][row + std::clamp(x0 + lane, 0, W - 1)];
                    v[k] = quietusLoad(t);
                }
            }
            QuietusFour distance {};
            for (int k = 0; k < Planes; ++k) {
                const QuietusFour d = v[k] - c[k];
                distance += d * d * a[k];
            }
            const QuietusFour w = quietusLoad(weights[dy + 8] + 4 * b) * quietusExpFour(distance);
            for (int k = 0; k < Planes; ++k)
                sum[k] += w * v[k];
            total += w;
        }
    }
    const float t = total[0] + total[1] + total[2] + total[3];
    for (int k = 0; k < Planes; ++k)
        mean[k] = (sum[k][0] + sum[k][1] + sum[k][2] + sum[k][3]) / t;
}
// Luminance by similar patches: each pixel of the region the weighted mean of the pixels
// within `search` of it, each weighed by how alike the 5 × 5 patches around the two are,
// less what noise alone makes them differ by (2σ² per pixel). `reach` scales how far
// beyond that a patch may differ and still count. Pixels whose noise is under `wideFrom`
// search only their nearest neighbours, however far `search` reaches. Reads `search` + 2
// pixels beyond the region.
void quietusNonLocal(const float* Y, float* out, int W, int H, QuietusRegion region, int search,
                     const QuietusLevels& levels, float reach, float wideFrom = 0)
{
    // Patches of 5 × 5 tell texture from noise better than 3 × 3 at strong noise, and
    // cost little more: their sums are taken along rows, then down columns.
    constexpr int p = 2;
    constexpr float patchArea = (2 * p + 1) * (2 * p + 1);
    const int x0 = std::max(0, region.x0 - p), x1 = std::min(W, region.x1 + p);
    const int y0 = std::max(0, region.y0 - p), y1 = std::min(H, region.y1 + p);
    const int w = x1 - x0, h = y1 - y0, rw = region.x1 - region.x0, rh = region.y1 - region.y0;
    if (rw < 1 || rh < 1)
        return;
    QuietusScratch scratch(7);
    std::vector<float>& diff = scratch[0], &across = scratch[1], &sum = scratch[2], &weights = scratch[3], &noise = scratch[4],
                        &scale = scratch[5], &wide = scratch[6];
    diff.resize(static_cast<size_t>(w) * h);
    across.resize(static_cast<size_t>(w) * h);
    sum.assign(static_cast<size_t>(rw) * rh, 0.0f);
    weights.assign(static_cast<size_t>(rw) * rh, 0.0f);
    noise.resize(static_cast<size_t>(rw) * rh);
    scale.resize(static_cast<size_t>(rw) * rh);
    wide.resize(static_cast<size_t>(rw) * rh);
    bool anyWide = false;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            float sigmaY, sigmaC, share;
            levels.at(Y[static_cast<size_t>(y) * W + x], sigmaY, sigmaC, share);
            const size_t k = static_cast<size_t>(y - region.y0) * rw + (x - region.x0);
            noise[k] = 2.0f * sigmaY * sigmaY;
            scale[k] = 1.0f / std::max(1e-12f, reach * share * sigmaY * sigmaY);
            wide[k] = sigmaY >= wideFrom ? 1.0f : 0.0f;
            anyWide = anyWide || wide[k] > 0;
        }
    if (!anyWide)
        search = std::min(search, 1);
    // Offsets that stay in the planes from every pixel read need no clamping (the usual
    // case: the region lies well inside the tile).
    const bool inside = x0 - search >= 0 && x1 + search <= W && y0 - search >= 0 && y1 + search <= H;
    auto column = [&](int x, int dx) { return inside ? x + dx : std::clamp(x + dx, 0, W - 1); };
    auto line = [&](int y, int dy) { return inside ? y + dy : std::clamp(y + dy, 0, H - 1); };
    for (int dy = -search; dy <= search; ++dy)
        for (int dx = -search; dx <= search; ++dx) {
            const bool far = std::abs(dx) > 1 || std::abs(dy) > 1;
            for (int y = y0; y < y1; ++y) {
                const float* a = Y + static_cast<size_t>(y) * W;
                const float* b = Y + static_cast<size_t>(line(y, dy)) * W;
                float* d = diff.data() + static_cast<size_t>(y - y0) * w;
                for (int x = x0; x < x1; ++x) {
                    const float e = a[x] - b[column(x, dx)];
                    d[x - x0] = e * e;
                }
                // Along the row, the row's ends repeated.
                float* c = across.data() + static_cast<size_t>(y - y0) * w;
                auto at = [&](int x) { return d[std::clamp(x, 0, w - 1)]; };
                for (int x = 0; x < std::min(w, p); ++x)
                    c[x] = at(x - 2) + at(x - 1) + at(x) + at(x + 1) + at(x + 2);
                for (int x = p; x + p < w; ++x)
                    c[x] = d[x - 2] + d[x - 1] + d[x] + d[x + 1] + d[x + 2];
                for (int x = std::max(p, w - p); x < w; ++x)
                    c[x] = at(x - 2) + at(x - 1) + at(x) + at(x + 1) + at(x + 2);
            }
            for (int y = region.y0; y < region.y1; ++y) {
                const float* rows[2 * p + 1];
                for (int q = -p; q <= p; ++q)
                    rows[q + p] = across.data() + static_cast<size_t>(std::clamp(y + q, y0, y1 - 1) - y0) * w;
                const float* b = Y + static_cast<size_t>(line(y, dy)) * W;
                const size_t k0 = static_cast<size_t>(y - region.y0) * rw;
                int x = region.x0;
                // Four pixels at a time where no offset needs clamping.
                if (inside)
                    for (; x + 4 <= region.x1; x += 4) {
                        const int c = x - x0;
                        const size_t k = k0 + (x - region.x0);
                        const QuietusFour distance = (quietusLoad(rows[0] + c) + quietusLoad(rows[1] + c) + quietusLoad(rows[2] + c)
                                                      + quietusLoad(rows[3] + c) + quietusLoad(rows[4] + c))
                                                     * (1.0f / patchArea);
                        const QuietusFour beyond = distance - quietusLoad(noise.data() + k);
                        QuietusFour wt = quietusExpFour((beyond > 0.0f ? beyond : 0.0f) * quietusLoad(scale.data() + k));
                        if (far)
                            wt *= quietusLoad(wide.data() + k);
                        quietusStore(sum.data() + k, quietusLoad(sum.data() + k) + wt * quietusLoad(b + x + dx));
                        quietusStore(weights.data() + k, quietusLoad(weights.data() + k) + wt);
                    }
                for (; x < region.x1; ++x) {
                    const int c = x - x0;
                    const size_t k = k0 + (x - region.x0);
                    const float distance = (rows[0][c] + rows[1][c] + rows[2][c] + rows[3][c] + rows[4][c]) * (1.0f / patchArea);
                    const float wt = quietusExp(std::max(0.0f, distance - noise[k]) * scale[k]) * (far ? wide[k] : 1.0f);
                    sum[k] += wt * b[column(x, dx)];
                    weights[k] += wt;
                }
            }
        }
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            const size_t k = static_cast<size_t>(y - region.y0) * rw + (x - region.x0);
            out[static_cast<size_t>(y) * W + x] = sum[k] / weights[k];
        }
}
// Smooths the planes of one level from `in` into `out` over a region with a window of
// radius r and a measure of what it took away over a box of radius `box`: luminance where
// lumaStrength is above nought, the colour planes where colorStrength is (one of them is);
// a plane left alone, and everything outside the region, is copied.
void quietusSmooth(const QuietusPlanes& in, QuietusPlanes& out, QuietusRegion region, int r, int box,
                   const QuietusLevels& levels, float lumaStrength, float colorStrength, int search = 0, float wideFrom = 0)
{
    const int W = in.W, H = in.H;
    const size_t n = in.size();
    out.data = in.data;
    out.W = W;
    out.H = H;
    region.x0 = std::max(0, region.x0);
    region.y0 = std::max(0, region.y0);
    region.x1 = std::min(W, region.x1);
    region.y1 = std::min(H, region.y1);
    if (region.x0 >= region.x1 || region.y0 >= region.y1)
        return;
    const float* Y = in.plane(0);
    const float* C1 = in.plane(1);
    const float* C2 = in.plane(2);
    // Range of the weights in noise units: the difference of two noisy pixels spreads by
    // √2 σ; a full setting lets about 2.3 of those count as noise in luminance. Colour
    // reaches no further than about 1.2 of them: beyond, colour edges a JPEG already
    // blurred bleed more than noise is taken away. A colour setting above full strength
    // reaches no further: on faint noise, where the strength's share is small, it would only
    // blur colour the encoder left nearly clean (the wider filters of the plain areas and
    // the colour led by luminance carry the rest of a strong setting).
    auto reachY = [&](float share) { return 0.25f + 0.7f * std::min(3.0f, lumaStrength * share); };
    auto reachC = [&](float share) { return 0.25f + 0.9f * std::min(1.0f, std::min(1.0f, colorStrength) * share); };
    auto inverse = [](float reach, float sigma) { return 1.0f / (4.0f * reach * reach * sigma * sigma); };
    float spatialWeight[9][9];
    const float spatial = 1.0f / (2.0f * r * r);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            spatialWeight[dy + 4][dx + 4] = std::exp(-(dx * dx + dy * dy) * spatial);
    // Outside the region nothing below is read: the scratch planes keep what they had.
    QuietusScratch scratch(3);
    std::vector<float>& smoothed = scratch[0], &energy = scratch[1], &across = scratch[2];
    smoothed.resize(in.data.size());
    if (lumaStrength <= 0)
        std::copy(Y, Y + n, smoothed.begin());
    if (colorStrength <= 0)
        std::copy(C1, C1 + 2 * n, smoothed.begin() + n);
    float* FY = smoothed.data();
    float* F1 = FY + n;
    float* F2 = F1 + n;
    // One pass over the region, doing only the work the planes smoothed need: four pixels at
    // a time where the window stays in the planes, one at a time elsewhere (both with the
    // same arithmetic, so a pixel comes out alike wherever a tile puts it).
    // Luminance follows luminance steps and, more loosely, colour steps well above the noise
    // (colour an encoder left almost free of noise still shifts a little from pixel to
    // pixel); colour follows colour steps and luminance steps alike (colour mixed across
    // luminance texture, such as leaves, loses its saturation more than it loses noise).
    auto smooth = [&](auto lumaOn, auto colorOn) {
        constexpr bool luma = decltype(lumaOn)::value, color = decltype(colorOn)::value;
        // The range weights' scales of pixel i.
        auto scales = [&](size_t i, float& aY, float& aYc, float& bC, float& bCy) {
            float sigmaY, sigmaC, share;
            levels.at(Y[i], sigmaY, sigmaC, share);
            const float rY = reachY(share), rC = reachC(share);
            aY = luma ? inverse(rY, sigmaY) : 0.0f;
            aYc = luma ? inverse(2.0f * rY, std::max(sigmaC, sigmaY)) : 0.0f;
            bC = color ? inverse(rC, sigmaC) : 0.0f;
            bCy = color ? inverse(rC, sigmaY) : 0.0f;
        };
        // Pixels x .. x + 3 of row y (lanes beyond `count` unused); `inside` when every
        // window read lies in the planes.
        auto pixels = [&](int x, int y, int count, bool inside) {
            float laneY[4] {}, lane1[4] {}, lane2[4] {}, aY[4] {}, aYc[4] {}, bC[4] {}, bCy[4] {};
            for (int k = 0; k < count; ++k) {
                const size_t i = static_cast<size_t>(y) * W + x + k;
                laneY[k] = Y[i];
                lane1[k] = C1[i];
                lane2[k] = C2[i];
                scales(i, aY[k], aYc[k], bC[k], bCy[k]);
            }
            const QuietusFour y0 = quietusLoad(laneY), c10 = quietusLoad(lane1), c20 = quietusLoad(lane2);
            const QuietusFour vaY = quietusLoad(aY), vaYc = quietusLoad(aYc), vbC = quietusLoad(bC), vbCy = quietusLoad(bCy);
            QuietusFour sumY {}, wY {}, sum1 {}, sum2 {}, wC {};
            for (int dy = -r; dy <= r; ++dy) {
                const size_t base = static_cast<size_t>(std::clamp(y + dy, 0, H - 1)) * W;
                for (int dx = -r; dx <= r; ++dx) {
                    QuietusFour vY, v1, v2;
                    if (inside) {
                        vY = quietusLoad(Y + base + x + dx);
                        v1 = quietusLoad(C1 + base + x + dx);
                        v2 = quietusLoad(C2 + base + x + dx);
                    } else {
                        float tY[4] {}, t1[4] {}, t2[4] {};
                        for (int k = 0; k < count; ++k) {
                            const size_t j = base + std::clamp(x + k + dx, 0, W - 1);
                            tY[k] = Y[j];
                            t1[k] = C1[j];
                            t2[k] = C2[j];
                        }
                        vY = quietusLoad(tY);
                        v1 = quietusLoad(t1);
                        v2 = quietusLoad(t2);
                    }
                    const QuietusFour dY = vY - y0, d1 = v1 - c10, d2 = v2 - c20;
                    const QuietusFour dYY = dY * dY, dCC = d1 * d1 + d2 * d2;
                    const float sw = spatialWeight[dy + 4][dx + 4];
                    if constexpr (luma) {
                        const QuietusFour wl = sw * quietusExpFour(dYY * vaY + dCC * vaYc);
                        sumY += wl * vY;
                        wY += wl;
                    }
                    if constexpr (color) {
                        const QuietusFour wc = sw * quietusExpFour(dCC * vbC + dYY * vbCy);
                        sum1 += wc * v1;
                        sum2 += wc * v2;
                        wC += wc;
                    }
                }
            }
            for (int k = 0; k < count; ++k) {
                const size_t i = static_cast<size_t>(y) * W + x + k;
                if constexpr (luma)
                    FY[i] = sumY[k] / wY[k];
                if constexpr (color) {
                    F1[i] = sum1[k] / wC[k];
                    F2[i] = sum2[k] / wC[k];
                }
            }
        };
        for (int y = region.y0; y < region.y1; ++y) {
            const bool rowsInside = y - r >= 0 && y + r < H;
            int x = region.x0;
            for (; x < region.x1; x += 4) {
                const int count = std::min(4, region.x1 - x);
                pixels(x, y, count, rowsInside && count == 4 && x - r >= 0 && x + 3 + r < W);
            }
        }
    };
    if (lumaStrength > 0 && colorStrength > 0)
        smooth(std::true_type {}, std::true_type {});
    else if (lumaStrength > 0)
        smooth(std::true_type {}, std::false_type {});
    else
        smooth(std::false_type {}, std::true_type {});
    // Where asked, luminance is also averaged over similar patches, and the two estimates
    // meet halfway: the range filter keeps fine texture, the patches keep edges and flatten
    // plain areas, and their errors differ enough for the mean to beat either.
    if (lumaStrength > 0 && search > 0) {
        QuietusScratch patchPlane(1);
        std::vector<float>& patches = patchPlane[0];
        patches.resize(n);
        quietusNonLocal(Y, patches.data(), W, H, region, search, levels, kQuietusPatchReach * lumaStrength, wideFrom);
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x) {
                const size_t i = static_cast<size_t>(y) * W + x;
                FY[i] = 0.5f * (FY[i] + patches[i]);
            }
    }
    // What the filter took away should look like noise. Where it carries more energy than
    // the noise has (texture or a soft edge the range weights let through), only part of it
    // is taken away, the part noise accounts for: a local Wiener gain on the removed detail.
    energy.resize(n * 2);
    across.resize(n * 2);
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            const float dY = Y[i] - FY[i], d1 = C1[i] - F1[i], d2 = C2[i] - F2[i];
            energy[i * 2] = dY * dY;
            energy[i * 2 + 1] = 0.5f * (d1 * d1 + d2 * d2);
        }
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            float a = 0, b = 0;
            for (int dx = -box; dx <= box; ++dx) {
                const size_t j = static_cast<size_t>(y) * W + std::clamp(x + dx, region.x0, region.x1 - 1);
                a += energy[j * 2];
                b += energy[j * 2 + 1];
            }
            const size_t i = static_cast<size_t>(y) * W + x;
            across[i * 2] = a;
            across[i * 2 + 1] = b;
        }
    const float boxArea = float((2 * box + 1) * (2 * box + 1));
    QuietusScratch variancePlane(1);
    std::vector<float>& variance = variancePlane[0];
    if (box == 0)
        quietusVarianceMap(Y, W, H, region, kQuietusFlatRadius, variance);
    float* oY = out.plane(0);
    float* o1 = out.plane(1);
    float* o2 = out.plane(2);
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x) {
            float a = 0, b = 0;
            for (int dy = -box; dy <= box; ++dy) {
                const size_t j = static_cast<size_t>(std::clamp(y + dy, region.y0, region.y1 - 1)) * W + x;
                a += across[j * 2];
                b += across[j * 2 + 1];
            }
            const size_t i = static_cast<size_t>(y) * W + x;
            float sigmaY, sigmaC;
            levels.at(Y[i], sigmaY, sigmaC);
            const float noiseY = sigmaY * sigmaY * boxArea, noiseC = sigmaC * sigmaC * boxArea;
            float gY = a > noiseY ? noiseY / a : 1.0f;
            const float gC = b > noiseC ? noiseC / b : 1.0f;
            if (box == 0) {
                // A coarse level's samples are means, in which texture stands out less
                // from the noise than at full resolution: only where the level varies
                // no more than its noise does (flat sky, a wall) is the change kept whole.
                const float var = variance[static_cast<size_t>(y - region.y0) * (region.x1 - region.x0) + (x - region.x0)];
                const float flat = sigmaY * sigmaY;
                if (var > flat)
                    gY *= flat / var;
            }
            oY[i] = Y[i] + (FY[i] - Y[i]) * gY;
            o1[i] = C1[i] + (F1[i] - C1[i]) * gC;
            o2[i] = C2[i] + (F2[i] - C2[i]) * gC;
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
// The picture's planes at full, half and quarter resolution; the coarse grids start at
// (ox, oy) of the full-resolution one.
struct QuietusPyramid {
    QuietusPlanes level[kQuietusLevels];
    int ox = 0, oy = 0;
};
const float kQuietusY = 0.57735027f, kQuietusC1 = 0.70710678f, kQuietusC2 = 0.40824829f;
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
            const float R = quietusEncode(px[0]), G = quietusEncode(px[1]), B = quietusEncode(px[2]);
            Y[i] = (R + G + B) * kQuietusY;
            C1[i] = (R - B) * kQuietusC1;
            C2[i] = (R - 2 * G + B) * kQuietusC2;
        }
    }
    // The quarter grid's blocks lie whole in the tile: the half grid has an even size.
    p.ox = ox;
    p.oy = oy;
    quietusHalve(fine, ox, oy, ((W - ox) / 4) * 2, ((H - oy) / 4) * 2, p.level[1]);
    quietusHalve(p.level[1], 0, 0, p.level[1].W / 2, p.level[1].H / 2, p.level[2]);
}
// Whether a pixel of a level (step pixels of the tile a side) lies wholly in the picture.
std::function<bool(int, int)> quietusInPicture(const TileGeometry& g, int step, int ox, int oy)
{
    return [&g, step, ox, oy](int x, int y) {
        const double px = ox + (x + 0.5) * step - 0.5, py = oy + (y + 0.5) * step - 0.5;
        const double u = g.su0 + px * g.sdu + py * g.sdudy, v = g.sv0 + px * g.sdvdx + py * g.sdv;
        return u >= 0 && u <= 1 && v >= 0 && v <= 1;
    };
}
void quietusMeasure(EffectSettings& s, const PixelBuffer* samples, const TileGeometry* geometry, size_t count)
{
    thread_local QuietusPyramid pyramid;
    std::vector<QuietusBlock> blocks[kQuietusLevels];
    std::vector<QuietusRegionDetail> regions;
    for (size_t i = 0; i < count; ++i) {
        if (samples[i].width < 16 || samples[i].height < 16)
            continue;
        quietusBuild(samples[i], 0, 0, pyramid);
        for (int l = 0; l < kQuietusLevels; ++l)
            quietusCollectBlocks(pyramid.level[l], quietusInPicture(geometry[i], 1 << l, 0, 0), blocks[l]);
        quietusCollectRegions(pyramid.level[1], pyramid.level[2], quietusInPicture(geometry[i], 4, 0, 0), regions);
    }
    QuietusNoise noise;
    noise.crossHalf = quietusCrossScaleHalf(regions);
    for (int l = 0; l < kQuietusLevels; ++l)
        if (!quietusLevelsFromBlocks(blocks[l], l, noise))
            break;
    s.lists[kQuietusMeasured] = noise.toList();
}
// Where a tile begins on the picture's own pixel grid (of the render's size), from the
// position of its first pixel's centre; 0 when the geometry does not say.
int quietusGridStart(double position, double step)
{
    if (!(step > 0) || !std::isfinite(position / step))
        return 0;
    const double pixel = std::round(position / step - 0.5);
    if (std::abs(pixel) > 1e9)
        return 0;
    return static_cast<int>(((static_cast<long long>(pixel) % 4) + 4) % 4);
}
// Plain areas of a coarse level, over a wider window than the bilateral filter before it
// (which reaches a sample's nearest neighbours only): an encoder's colour noise, and on the
// half level part of its luminance noise, is coarser, and in plain areas (sky, a wall) it
// leaves blotches that only a wider window sees. Each sample becomes the mean of the
// samples within `radius` whose smoothed luminance and colour both lie within a few times
// the level's noise of its own (a joint bilateral filter led by luminance), so no edge is
// crossed. The change is kept only where the level's luminance before smoothing (`rough`)
// varies no more than its noise: among texture, colour that does not follow luminance
// (autumn leaves) would be mixed and lose its saturation, and luminance its detail; so
// luminance, where texture lives, keeps it only where the level is plainer still.
// `colorStrength` (0 to 2) widens the colour reach and, with `lumaShare` (0 to 1) for
// luminance, sets the share of the change kept. Only the samples of `area` change.
void quietusFlatAreas(QuietusPlanes& p, const float* rough, QuietusRegion area, int radius, const QuietusLevels& levels,
                      float colorStrength, float lumaShare)
{
    const int W = p.W, H = p.H;
    area = quietusClipped(area, W, H);
    if (radius < 1 || radius > 8 || area.x0 >= area.x1 || area.y0 >= area.y1 || (colorStrength <= 0 && lumaShare <= 0))
        return;
    const size_t n = p.size();
    QuietusScratch scratch(3);
    std::vector<float>& before = scratch[0], &roughVariance = scratch[1], &smoothVariance = scratch[2];
    before.assign(p.data.begin(), p.data.end());
    const float* Y = before.data();
    const float* C1 = Y + n;
    const float* C2 = C1 + n;
    float* oY = p.plane(0);
    float* o1 = p.plane(1);
    float* o2 = p.plane(2);
    QuietusWideWeights spatialWeight;
    quietusWideSpatialWeights(radius, spatialWeight);
    const float colorShare = std::clamp(colorStrength, 0.0f, 1.0f);
    lumaShare = std::clamp(lumaShare, 0.0f, 1.0f);
    // The reach of the weights, in noise levels: luminance is already smoothed, so a
    // difference beyond its noise level is an edge; colour differences of two noisy samples
    // spread by √2 σ in each plane.
    const float reachC = 1.0f + 0.75f * std::clamp(colorStrength, 0.0f, 2.0f);
    // Luminance's change is kept whole only where the level varies by less than this share
    // of its noise's variance, and falls steeply beyond; where the smoothed level is calm
    // (varies by less than kLumaCalm, a standard deviation of 255, over the window, as no
    // texture the bilateral filter kept does), by up to kLumaCalmFlat more of it: light
    // noise an encoder partly rounded away is measured short of what a plain sky keeps.
    constexpr float kLumaFlat = 0.7f, kLumaCalm = 5.0f / 255.0f, kLumaCalmFlat = 0.8f;
    quietusVarianceMap(rough, W, H, area, kQuietusFlatRadius, roughVariance);
    if (lumaShare > 0)
        quietusVarianceMap(Y, W, H, area, kQuietusFlatRadius, smoothVariance);
    const int aw = area.x1 - area.x0;
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x, a = static_cast<size_t>(y - area.y0) * aw + (x - area.x0);
            const float y0 = Y[i], c10 = C1[i], c20 = C2[i];
            float sigmaY, sigmaC;
            levels.at(y0, sigmaY, sigmaC);
            const float var = roughVariance[a];
            const float flat = sigmaY * sigmaY, flatY = kLumaFlat * flat;
            const float keptC = var > flat ? colorShare * (flat / var) * (flat / var) : colorShare;
            const float calm =
                lumaShare > 0 ? std::max(0.0f, 1.0f - smoothVariance[a] / (kLumaCalm * kLumaCalm)) : 0.0f;
            const float keptY = lumaShare * quietusPlainShare(var, flatY + kLumaCalmFlat * calm * flat);
            if (keptC < 1e-3f && keptY < 1e-3f)
                continue;
            const float aY = 1.0f / (2.0f * sigmaY * sigmaY);
            const float aC = 1.0f / (4.0f * reachC * reachC * sigmaC * sigmaC);
            const float* const planes[3] = { Y, C1, C2 };
            const float centre[3] = { y0, c10, c20 }, scale[3] = { aY, aC, aC };
            float mean[3];
            quietusWideMean<3>(planes, W, H, x, y, radius, spatialWeight, centre, scale, mean);
            oY[i] = y0 + (mean[0] - y0) * keptY;
            o1[i] = c10 + (mean[1] - c10) * keptC;
            o2[i] = c20 + (mean[2] - c20) * keptC;
        }
}
// Plain areas at full resolution: the patches' search reaches too few pixels to take
// away all of the fine grain a plain sky keeps, so where the unsmoothed luminance
// (`rough`) varies by less than its noise over a window of radius `fr` (wide, so that
// faint texture shows above the spread of the measure), smoothed luminance becomes the
// mean over `radius` of the pixels whose smoothed luminance lies close to its own. The
// share kept (at most `share`) falls steeply as the variation grows beyond the noise, so
// texture and edges keep what the finer filter left them. Where the smoothed luminance
// itself is calm around the pixel (no texture the finer filter kept), the rough
// luminance may vary by more before the share falls: light noise an encoder partly
// rounded away is measured short of what a plain sky keeps of it. Works over `area`,
// reading `radius` + 1 pixels of the smoothed plane and `fr` of the rough one beyond it.
void quietusFlatLuma(QuietusPlanes& p, const float* rough, QuietusRegion area, int radius, int fr, const QuietusLevels& levels,
                     float share)
{
    const int W = p.W, H = p.H;
    area = quietusClipped(area, W, H);
    if (radius < 1 || radius > 8 || fr < 1 || area.x0 >= area.x1 || area.y0 >= area.y1 || share <= 0)
        return;
    share = std::min(1.0f, share);
    QuietusScratch scratch(2);
    std::vector<float>& before = scratch[0], &smoothedVariance = scratch[1];
    before.assign(p.plane(0), p.plane(0) + p.size());
    const float* Y = before.data();
    float* oY = p.plane(0);
    QuietusWideWeights spatialWeight;
    quietusWideSpatialWeights(radius, spatialWeight);
    // Smoothed luminance differing from a pixel's by more than a little of the noise is
    // an edge or texture the finer filter kept.
    constexpr float kReach = 0.6f;
    // The change is kept whole only where the rough luminance varies by less than this
    // share of the noise's variance (plain noise spreads by the whole of it, its measure
    // over the window by about a tenth of that), and falls steeply beyond.
    constexpr float kFlat = 0.7f;
    // Where the smoothed luminance varies by no more than kCalm (a standard deviation, of
    // 255) around the pixel, the rough luminance may vary by up to kCalmFlat more of
    // the noise's variance; texture faint enough to hide in that leaves the smoothed plane
    // varying by more than kCalm, and the allowance shrinks to nothing as it grows to it.
    constexpr float kCalm = 6.0f / 255.0f, kCalmFlat = 1.5f;
    // The calm is judged a pixel beyond the mean's window, where it still sees texture
    // the mean would reach.
    const int calmRadius = radius + 1;
    const float calmLimit = kCalm * kCalm;
    quietusVarianceMap(Y, W, H, area, calmRadius, smoothedVariance);
    const float count = float((2 * fr + 1) * (2 * fr + 1));
    // The window sums of the rough luminance and its square, along rows and then down
    // columns (the last 2 fr + 1 rows' sums kept in a ring), the planes' edges repeated; in
    // double, as the variance is a small difference of large sums.
    const int aw = area.x1 - area.x0, rows = 2 * fr + 1;
    thread_local std::vector<double> rowSums, windowSums;
    rowSums.resize(static_cast<size_t>(aw) * rows * 2);
    windowSums.assign(static_cast<size_t>(aw) * 2, 0.0);
    auto roughAt = [&](int x, int y) { return double(rough[static_cast<size_t>(std::clamp(y, 0, H - 1)) * W + std::clamp(x, 0, W - 1)]); };
    // Row y's sums into its place in the ring, the row they replace taken from the window.
    auto addRow = [&](int y) {
        double* out = rowSums.data() + static_cast<size_t>(((y % rows) + rows) % rows) * aw * 2;
        double s1 = 0, s2 = 0;
        for (int dx = -fr; dx <= fr; ++dx) {
            const double v = roughAt(area.x0 + dx, y);
            s1 += v;
            s2 += v * v;
        }
        for (int x = area.x0; x < area.x1; ++x) {
            const int k = (x - area.x0) * 2;
            windowSums[k] += s1 - out[k];
            windowSums[k + 1] += s2 - out[k + 1];
            out[k] = s1;
            out[k + 1] = s2;
            const double in = roughAt(x + fr + 1, y), gone = roughAt(x - fr, y);
            s1 += in - gone;
            s2 += in * in - gone * gone;
        }
    };
    std::fill(rowSums.begin(), rowSums.end(), 0.0);
    for (int y = area.y0 - fr; y < area.y0 + fr; ++y)
        addRow(y);
    for (int y = area.y0; y < area.y1; ++y) {
        addRow(y + fr);
        for (int x = area.x0; x < area.x1; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            const float y0 = Y[i];
            float sigmaY, sigmaC;
            levels.at(y0, sigmaY, sigmaC);
            const double mean = windowSums[(x - area.x0) * 2] / count;
            const float var = static_cast<float>(std::max(0.0, windowSums[(x - area.x0) * 2 + 1] / count - mean * mean));
            const float noise = sigmaY * sigmaY;
            // The most that may be kept, should the smoothed plane prove calm.
            if (share * quietusPlainShare(var, (kFlat + kCalmFlat) * noise) < 1e-3f)
                continue;
            // The smoothed plane's variance around the pixel.
            const float varSmoothed = smoothedVariance[static_cast<size_t>(y - area.y0) * (area.x1 - area.x0) + (x - area.x0)];
            const float calm = std::max(0.0f, 1.0f - varSmoothed / calmLimit);
            const float kept = share * quietusPlainShare(var, (kFlat + kCalmFlat * calm) * noise);
            if (kept < 1e-3f)
                continue;
            const float aY = 1.0f / (2.0f * kReach * kReach * noise);
            const float* const planes[1] = { Y };
            const float centre[1] = { y0 }, scale[1] = { aY };
            float smoothed[1];
            quietusWideMean<1>(planes, W, H, x, y, radius, spatialWeight, centre, scale, smoothed);
            oY[i] = y0 + (smoothed[0] - y0) * kept;
        }
    }
}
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
// Holds what luminance lost (`out` against `in`, over `area`) to the measured noise: where
// the mean square of the change over the window of radius `radius` goes beyond what the
// noise at the pixel accounts for, the change is scaled down to it. The noise is measured
// on the finest detail; a JPEG leaves it coarser too, so a pixel's noise is somewhat more
// (kQuietusHoldShare times the measure).
constexpr int kQuietusHoldRadius = 2;
constexpr float kQuietusHoldShare = 1.25f;
void quietusHoldToNoise(QuietusPlanes& out, const QuietusPlanes& in, QuietusRegion area, int radius, const QuietusLevels& levels)
{
    const int W = in.W, H = in.H;
    area = quietusClipped(area, W, H);
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    if (w < 1 || h < 1)
        return;
    const float* Y = in.plane(0);
    float* oY = out.plane(0);
    // The squares of the change, summed along rows, then down columns.
    QuietusScratch scratch(2);
    std::vector<float>& square = scratch[0], &across = scratch[1];
    square.resize(static_cast<size_t>(w) * h);
    across.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y + area.y0) * W + area.x0;
        float* sq = square.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const float d = oY[row + x] - Y[row + x];
            sq[x] = d * d;
        }
        float* a = across.data() + static_cast<size_t>(y) * w;
        float sum = 0;
        for (int dx = -radius; dx <= radius; ++dx)
            sum += sq[std::clamp(dx, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            a[x] = sum;
            sum += sq[std::min(x + radius + 1, w - 1)] - sq[std::max(x - radius, 0)];
        }
    }
    const float count = float((2 * radius + 1) * (2 * radius + 1));
    thread_local std::vector<float> column;
    column.assign(static_cast<size_t>(w), 0.0f);
    for (int dy = -radius; dy <= radius; ++dy) {
        const float* a = across.data() + static_cast<size_t>(std::clamp(dy, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x)
            column[x] += a[x];
    }
    for (int y = 0; y < h; ++y) {
        const size_t row = static_cast<size_t>(y + area.y0) * W + area.x0;
        for (int x = 0; x < w; ++x) {
            float sigmaY, sigmaC;
            levels.at(Y[row + x], sigmaY, sigmaC);
            const float allowed = kQuietusHoldShare * kQuietusHoldShare * sigmaY * sigmaY, meanSquare = column[x] / count;
            if (meanSquare > allowed)
                oY[row + x] = Y[row + x] + (oY[row + x] - Y[row + x]) * std::sqrt(allowed / meanSquare);
        }
        const float* in = across.data() + static_cast<size_t>(std::min(y + radius + 1, h - 1)) * w;
        const float* gone = across.data() + static_cast<size_t>(std::max(y - radius, 0)) * w;
        for (int x = 0; x < w; ++x)
            column[x] += in[x] - gone[x];
    }
}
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
// own grid (from ox, oy) and lie inside `area`; each pixel takes the mean of its blocks,
// each weighed by how little noise it let through, and moves that way by `amount` (0 to 1).
void quietusFrequencyPass(QuietusPlanes& out, const QuietusPlanes& in, QuietusRegion area, int ox, int oy,
                          const QuietusLevels& levels, float noiseShare, float amount)
{
    constexpr int N = kQuietusBlock;
    const int W = in.W, H = in.H;
    area = quietusClipped(area, W, H);
    const int w = area.x1 - area.x0, h = area.y1 - area.y0;
    if (w < N || h < N || amount <= 0)
        return;
    // The orthonormal cosine basis D (row k is frequency k), and its transpose.
    using Matrix = std::array<std::array<float, N>, N>;
    static const auto [basis, transposed] = [] {
        Matrix d {}, t {};
        for (int k = 0; k < N; ++k)
            for (int i = 0; i < N; ++i) {
                d[k][i] = static_cast<float>((k == 0 ? std::sqrt(1.0 / N) : std::sqrt(2.0 / N)) * std::cos(M_PI * (2 * i + 1) * k / (2.0 * N)));
                t[i][k] = d[k][i];
            }
        return std::pair { d, t };
    }();
    // m · a, transposed: all eight rows at once, so that no sum waits on the one before (the
    // compiler runs the rows in vector units). Twice with D gives D · a · Dᵀ; twice with Dᵀ
    // gives Dᵀ · b · D, back.
    auto timesTransposed = [](const Matrix& m, const float (&a)[N][N], float (&result)[N][N]) {
        float t[N][N] {};
        for (int i = 0; i < N; ++i)
            for (int k = 0; k < N; ++k)
                for (int j = 0; j < N; ++j)
                    t[k][j] += m[k][i] * a[i][j];
        for (int k = 0; k < N; ++k)
            for (int j = 0; j < N; ++j)
                result[j][k] = t[k][j];
    };
    auto forward = [&](const float (&a)[N][N], float (&b)[N][N]) {
        float t[N][N];
        timesTransposed(basis, a, t);
        timesTransposed(basis, t, b);
    };
    auto inverse = [&](const float (&b)[N][N], float (&a)[N][N]) {
        float t[N][N];
        timesTransposed(transposed, b, t);
        timesTransposed(transposed, t, a);
    };
    QuietusScratch scratch(2);
    std::vector<float>& sum = scratch[0], &weight = scratch[1];
    sum.assign(static_cast<size_t>(w) * h, 0.0f);
    weight.assign(static_cast<size_t>(w) * h, 0.0f);
    const float* Y = in.plane(0);
    const float* P = out.plane(0);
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
            float gains = 1;
            for (int k = 0; k < N; ++k)
                for (int l = 0; l < N; ++l) {
                    if (k == 0 && l == 0)
                        continue;
                    const float signal = B[k][l] * B[k][l], gain = signal / (signal + noise);
                    A[k][l] *= gain;
                    gains += gain * gain;
                }
            inverse(A, noisy);
            const float blockWeight = 1.0f / gains;
            for (int i = 0; i < N; ++i) {
                const size_t row = static_cast<size_t>(by + i - area.y0) * w + (bx - area.x0);
                for (int j = 0; j < N; ++j) {
                    sum[row + j] += blockWeight * noisy[i][j];
                    weight[row + j] += blockWeight;
                }
            }
        }
    float* oY = out.plane(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (weight[i] > 0) {
                float& o = oY[static_cast<size_t>(y + area.y0) * W + x + area.x0];
                o += amount * (sum[i] / weight[i] - o);
            }
        }
}
void quietus(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
#if defined(SOLVANE_WIDE_KERNELS_BUILT) && !defined(SOLVANE_KERNELS_WIDE)
    if (noiseReductionUsesWideUnits()) {
        quietusOnWideUnits(s, tile, g);
        return;
    }
#endif
    const int r = quietusRadius(g.scale);
    float lumaStrength = 0, colorStrength = 0;
    quietusStrengths(s, lumaStrength, colorStrength);
    const float frequencyAmount = quietusFrequencyAmount(lumaStrength);
    const int W = tile.width, H = tile.height;
    if (r == 0 || W < 8 || H < 8 || (lumaStrength <= 0 && colorStrength <= 0))
        return;
    // The coarse grids start where the picture's grid of four has a corner.
    const int ox = (4 - quietusGridStart(g.u0, g.du)) % 4, oy = (4 - quietusGridStart(g.v0, g.dv)) % 4;
    thread_local QuietusPyramid pyramid;
    quietusBuild(tile, ox, oy, pyramid);
    QuietusNoise noise;
    const auto* measured = s.list(kQuietusMeasured);
    if (!measured || !noise.fromList(*measured)) {
        // No measure of the whole picture: the tile's own.
        std::vector<QuietusBlock> blocks;
        std::vector<QuietusRegionDetail> regions;
        quietusCollectRegions(pyramid.level[1], pyramid.level[2], quietusInPicture(g, 4, ox, oy), regions);
        noise.crossHalf = quietusCrossScaleHalf(regions);
        for (int l = 0; l < kQuietusLevels; ++l) {
            blocks.clear();
            quietusCollectBlocks(pyramid.level[l], quietusInPicture(g, 1 << l, l == 0 ? 0 : ox, l == 0 ? 0 : oy), blocks);
            if (!quietusLevelsFromBlocks(blocks, l, noise))
                break;
        }
    }
    if (!noise.valid[0])
        return;
    // A band of brightness whose blocks are mostly texture (dark bark, a bright textured
    // wall) shows far more detail than noise in even its quietest blocks, and a level
    // taken from them would flatten that texture. A band's luminance noise is therefore
    // held to a little more than the picture's at large; the darkest band, where a sensor's
    // noise is truly stronger (and the quietest blocks of the whole picture understate it
    // most), to two and a half times that.
    for (int l = 0; l < kQuietusLevels; ++l)
        for (int band = 0; band < kQuietusBands; ++band)
            noise.levels[l][band][0] =
                std::min(noise.levels[l][band][0], (band == 0 ? kQuietusDarkBandGrowth : kQuietusBandGrowth) * noise.all[l][0]);
    // Colour texture (leaves, small patches of colours of one brightness) is read as colour
    // noise, and colour has no quiet blocks to fall back on: it is measured on the median
    // block. Luminance's level is the one the picture's texture hides least, so the colour
    // levels are held to what it allows. Noise put into R, G and B alike gives the colour
    // planes as much as luminance at full resolution, and each coarser level's means halve
    // white noise; a sensor's colour noise lies in blotches that coarse levels keep more of,
    // so there colour may reach half of the full-resolution luminance noise whatever the
    // level. Colour stored at half resolution (a JPEG's: means of four pixels, rounded more
    // coarsely than luminance) keeps little of its noise at full resolution, and no detail
    // of its own.
    const bool colorAtHalf = noise.colorShare < kQuietusHalfResolutionShare;
    for (int l = 0; l < kQuietusLevels; ++l) {
        if (l == 0 && !colorAtHalf)
            continue;
        const float share = l == 0 ? kQuietusFineColourShare : kQuietusCoarseColourShare;
        for (int band = 0; band < kQuietusBands; ++band)
            for (int k = 1; k < 3; ++k)
                noise.levels[l][band][k] = std::min(noise.levels[l][band][k], share * noise.levels[0][band][0]);
    }
    // The quietest blocks at full resolution are those an encoder rounded the most noise
    // away from, so the level they give is a little short of the picture's at large: the
    // filter works to a little more.
    for (int band = 0; band < kQuietusBands; ++band)
        noise.levels[0][band][0] *= kQuietusFineNoiseMargin;
    // Faint noise hides among texture: there even a strong setting does only what a weak
    // one does on strong noise, so a photo its camera already cleaned keeps its detail. The
    // noise of the quietest blocks, over all brightness, decides.
    float faint[kQuietusBands];
    const float fineNoise = noise.all[0][0] * 255.0f;
    const float faintShare = std::clamp(fineNoise / kQuietusFullNoise, kQuietusLeastShare, 1.0f);
    std::fill(faint, faint + kQuietusBands, faintShare);
    const float whiteness = quietusFineWhiteness(noise.fineAll, noise.valid[1] ? noise.all[1][0] : 0.0f);
    // Where the measure could confirm only part of the quietest detail as noise, the rest
    // is texture it may not tell from noise: luminance works at less strength there, down to
    // kQuietusLeastConfirmedShare of it when half or less was confirmed.
    const float lumaWork = lumaStrength
        * std::clamp((noise.confirmed - kQuietusUnconfirmed) / (kQuietusConfirmed - kQuietusUnconfirmed), kQuietusLeastConfirmedShare, 1.0f);
    const float lumaFilter = std::min(lumaWork, quietusMostLuma(whiteness, colorAtHalf, fineNoise) / faintShare);
    // Texture is mostly in luminance, so where the colour planes carry noise of their own,
    // as sensors leave it (as much diagonal detail as along the axes), luminance looking
    // noisier than colour is taken to be texture and the colour planes' level stands for
    // both. Colour whose noise an encoder or a camera took away (a JPEG keeps colour at half
    // resolution and rounds most of its noise off) says nothing of luminance's noise: then
    // each plane is measured on its own.
    const float colorLevel = 0.5f * (noise.all[0][1] + noise.all[0][2]);
    const bool colorIsReference = noise.colorShare >= kQuietusWhiteShare && colorLevel >= kQuietusColorReference * noise.all[0][0];
    // The region whose result the render keeps, with the reach of the full-resolution
    // filter; a tile too small to have one (not a render's) is done whole.
    const int margin = quietusMargin(s, g.scale),
              inset = std::max(0, margin - 2 * r - 2 - (frequencyAmount > 0 ? kQuietusFrequencyMargin : 0));
    QuietusRegion region { 0, W, 0, H };
    if (W > 2 * margin + 8 && H > 2 * margin + 8)
        region = { inset, W - inset, inset, H - inset };
    // From the coarsest level up.
    thread_local QuietusPlanes before, smoothed, change;
    thread_local std::vector<float> coarseGuide;
    int coarsest = kQuietusLevels - 1;
    while (coarsest > 0 && !(noise.valid[coarsest] && pyramid.level[coarsest].W >= 4 && pyramid.level[coarsest].H >= 4))
        --coarsest;
    // The samples each coarse level must get right, from the finest down: those whose change
    // the next finer level takes in where it is read (quietusAddChange takes a pixel's from
    // the two nearest samples each way), the plain areas' pass over them (`flat`), the
    // bilateral filter over what that pass reads (`smooth`), and the level itself, with the
    // coarser change in it, over what those two read (`read`). The rest of a tile's margin
    // only carries what a coarser level needs.
    auto halfDown = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    // Full resolution's plain areas judge the unsmoothed luminance over this reach.
    const int fineFlatReach = (7 * r + 1) / 2;
    QuietusRegion read[kQuietusLevels], flat[kQuietusLevels], smooth[kQuietusLevels];
    // The bilateral filter reads r around the region, the patches their search (r) and their
    // own reach (two pixels) beyond.
    read[0] = quietusGrown(region, std::max(r + 2, fineFlatReach) + 1);
    for (int l = 1; l <= coarsest; ++l) {
        const int sx = l == 1 ? ox : 0, sy = l == 1 ? oy : 0;
        const QuietusRegion& finer = read[l - 1];
        flat[l] = { halfDown(finer.x0 - sx) - 2, halfDown(finer.x1 - 1 - sx) + 3, halfDown(finer.y0 - sy) - 2,
                    halfDown(finer.y1 - 1 - sy) + 3 };
        smooth[l] = quietusGrown(flat[l], quietusFlatRadius(r, l));
        read[l] = quietusGrown(smooth[l], std::max(quietusLevelRadius(r, l), kQuietusFlatRadius) + 1);
    }
    for (int l = coarsest; l >= 0; --l) {
        QuietusPlanes& level = pyramid.level[l];
        const QuietusLevels levels(noise.levels[l], colorIsReference, faint);
        // The unsmoothed planes, whose luminance guides the change brought from the
        // coarser level and against which this level's change is taken.
        before = level;
        if (l < coarsest)
            quietusAddChange(level, before.plane(0), change, coarseGuide.data(), l == 0 ? ox : 0, l == 0 ? oy : 0,
                             levels, read[l]);
        const bool colorHere = colorStrength > 0 && (l > 0 || !colorAtHalf);
        const QuietusRegion here = l == 0 ? region : smooth[l];
        // Coarse levels weigh what they took away pixel by pixel: their samples are already
        // means, and a box would let texture beside noise through with it. Before the
        // frequency pass, full resolution's patches search beyond one pixel only where the
        // noise is strong (kQuietusWideSearchNoise).
        if (lumaStrength > 0 || colorHere)
            quietusSmooth(level, smoothed, here, quietusLevelRadius(r, l), l == 0 ? r : 0, levels,
                          (l == 0 ? kQuietusFineLuma : kQuietusCoarseLuma) * lumaFilter, colorHere ? colorStrength : 0.0f,
                          l == 0 ? r : 0, frequencyAmount > 0 ? kQuietusWideSearchNoise / 255.0f : 0.0f);
        else
            smoothed = level;
        if (l == 0) {
            // Plain areas' fine grain over a wider window.
            if (lumaStrength > 0)
                quietusFlatLuma(smoothed, level.plane(0), region, (3 * r + 1) / 2, fineFlatReach, levels,
                                std::min(1.0f, lumaWork));
            break;
        }
        // Plain areas over a wider window: colour and luminance on both coarse levels,
        // luminance at less strength on the quarter level.
        quietusFlatAreas(smoothed, level.plane(0), flat[l], quietusFlatRadius(r, l), levels, colorHere ? colorStrength : 0.0f,
                         std::min(1.0f, (l == 1 ? 1.0f : kQuietusQuarterFlatLuma) * lumaWork));
        coarseGuide.assign(before.plane(0), before.plane(0) + before.size());
        change.resize(level.W, level.H);
        for (size_t i = 0; i < change.data.size(); ++i)
            change.data[i] = smoothed.data[i] - before.data[i];
    }
    // Colour led by the smoothed luminance, over what the full-resolution filter left valid.
    if (colorStrength > 0) {
        const QuietusLevels levels(noise.levels[0], colorIsReference, faint);
        quietusGuideColour(smoothed, quietusGrown(region, -r), quietusGuideRadius(r), levels,
                           std::min(1.0f, colorStrength));
    }
    // Never more taken away than the measured noise: around each pixel, what luminance lost
    // over a small window is held to the noise's own spread there (a filter that took only
    // noise away took that much); beyond it, the rest is texture, and it is given back.
    if (lumaStrength > 0) {
        const QuietusLevels levels(noise.levels[0], colorIsReference, faint);
        quietusHoldToNoise(smoothed, before, region, kQuietusHoldRadius, levels);
        if (frequencyAmount > 0)
            quietusFrequencyPass(smoothed, before, quietusGrown(region, -kQuietusBlockClear), ox, oy, levels,
                                 quietusFrequencyNoise(whiteness, colorAtHalf, fineNoise), frequencyAmount);
    }
    const float* oY = smoothed.plane(0);
    const float* o1 = smoothed.plane(1);
    const float* o2 = smoothed.plane(2);
    // Only the region the render keeps changes.
    for (int y = std::max(0, region.y0); y < std::min(H, region.y1); ++y) {
        float* row = tile.row(y);
        for (int x = std::max(0, region.x0); x < std::min(W, region.x1); ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            const float ny = oY[i], nc1 = o1[i], nc2 = o2[i];
            const float R = ny * kQuietusY + nc1 * kQuietusC1 + nc2 * kQuietusC2;
            const float G = ny * kQuietusY - 2 * nc2 * kQuietusC2;
            const float B = ny * kQuietusY - nc1 * kQuietusC1 + nc2 * kQuietusC2;
            float* p = row + x * 4;
            p[0] = std::max(0.0f, quietusDecode(R));
            p[1] = std::max(0.0f, quietusDecode(G));
            p[2] = std::max(0.0f, quietusDecode(B));
        }
    }
}
bool quietusNeutral(const EffectSettings& s) { return s.value("DullParameter", 50) <= 0; }

// --- Texture overlay: an image file laid over the picture in overlay mode.
// Textures are read once, reduced to a working size, and kept while in use.
struct Texture {
    int width = 0, height = 0;
    std::vector<float> encoded; // RGBA, encoded sRGB 0..1
};

struct TextureCache {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<const Texture>> cache;
    std::vector<std::shared_ptr<const Texture>> recent; // the last few stay alive
};
TextureCache& textureCache()
{
    static auto& shared = *new TextureCache(); // never destroyed, like the kernels
    return shared;
}

std::shared_ptr<const Texture> loadTexture(const std::string& path)
{
    auto& [lock, cache, recent] = textureCache();
    {
        std::lock_guard guard(lock);
        if (auto it = cache.find(path); it != cache.end())
            if (auto t = it->second.lock())
                return t;
    }
    DecodedPicture picture = decodePicture(path);
    if (!picture.error.empty() || picture.image.isEmpty())
        return nullptr;
    constexpr int kSide = 1024;
    const int w0 = picture.image.pixelWidth(), h0 = picture.image.pixelHeight();
    const double k = std::min(1.0, double(kSide) / std::max(w0, h0));
    auto texture = std::make_shared<Texture>();
    texture->width = std::max(1, static_cast<int>(std::lround(w0 * k)));
    texture->height = std::max(1, static_cast<int>(std::lround(h0 * k)));
    texture->encoded.resize(static_cast<size_t>(texture->width) * texture->height * 4);
    for (int y = 0; y < texture->height; ++y)
        for (int x = 0; x < texture->width; ++x) {
            const int sx = std::min(w0 - 1, static_cast<int>((x + 0.5) / k));
            const int sy = std::min(h0 - 1, static_cast<int>((y + 0.5) / k));
            const gfx::Color c = picture.image.pixel(sx, sy);
            float* d = texture->encoded.data() + (static_cast<size_t>(y) * texture->width + x) * 4;
            float rgb[3] = { static_cast<float>(c.red()), static_cast<float>(c.green()), static_cast<float>(c.blue()) };
            if (picture.linear)
                for (auto& v : rgb)
                    v = color::linearToSrgbFast(std::clamp(v, 0.0f, 1.0f));
            d[0] = rgb[0]; d[1] = rgb[1]; d[2] = rgb[2];
            d[3] = static_cast<float>(c.alpha());
        }
    std::lock_guard guard(lock);
    cache[path] = texture;
    recent.push_back(texture);
    if (recent.size() > 4)
        recent.erase(recent.begin());
    return texture;
}

void textureOverlay(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    auto it = s.strings.find("Texture");
    if (it == s.strings.end() || it->second.empty())
        return;
    auto texture = loadTexture(it->second);
    if (!texture)
        return;
    const float amount = static_cast<float>(std::clamp(s.value("Amount", 50) / 100.0, 0.0, 1.0));
    const double zoom = std::clamp(s.value("Zoom", 100), 10.0, 400.0) / 100.0;
    const bool keepAspect = s.value("KeepAspectRatio", 10) > 0.5;
    const bool flipH = s.value("FlipH", 0) > 0.5, flipV = s.value("FlipV", 0) > 0.5;
    // The part of the texture that covers the frame: all of it stretched, or with its
    // aspect kept, the largest centred part of the frame's shape; zoom enlarges it.
    double spanU = 1.0 / zoom, spanV = 1.0 / zoom;
    if (keepAspect) {
        const double textureAspect = double(texture->width) / texture->height;
        if (textureAspect > g.aspect)
            spanU *= g.aspect / textureAspect;
        else
            spanV *= textureAspect / g.aspect;
    }
    const Texture& t = *texture;
    forEachPositionedPixel(tile, g, [&](float* p, double u, double v) {
        double tu = 0.5 + (u - 0.5) * spanU, tv = 0.5 + (v - 0.5) * spanV;
        if (flipH)
            tu = 1 - tu;
        if (flipV)
            tv = 1 - tv;
        // Repeat mirrored past the edges (a zoom below 100 % shows more than the texture).
        auto fold = [](double x) {
            x = std::fmod(std::abs(x), 2.0);
            return clampFinite(x > 1 ? 2 - x : x, 0.0, 1.0);
        };
        const int x = std::min(t.width - 1, static_cast<int>(fold(tu) * t.width));
        const int y = std::min(t.height - 1, static_cast<int>(fold(tv) * t.height));
        const float* q = t.encoded.data() + (static_cast<size_t>(y) * t.width + x) * 4;
        const float a = amount * q[3];
        for (int c = 0; c < 3; ++c) {
            const float b = color::linearToSrgbFast(std::clamp(p[c], 0.0f, 1.0f));
            const float o = b < 0.5f ? 2 * b * q[c] : 1 - 2 * (1 - b) * (1 - q[c]);
            p[c] = color::srgbToLinear(b + (o - b) * a) + std::max(0.0f, p[c] - 1.0f);
        }
    });
}
bool textureOverlayNeutral(const EffectSettings& s)
{
    auto it = s.strings.find("Texture");
    return s.value("Amount", 50) == 0 || it == s.strings.end() || it->second.empty();
}

// Never destroyed: renders on the worker threads may still look kernels up while the
// process exits.
#if !defined(SOLVANE_KERNELS_WIDE)
const std::unordered_map<std::string, EffectKernel>& kernels()
{
    static const auto& table = *new std::unordered_map<std::string, EffectKernel> {
        { "KAVOExposureEffect", { exposure, noMargin, exposureNeutral, exposureRows, exposurePlanes, exposureGains } },
        { "KAVOContrastEffect", { contrast, noMargin, contrastNeutral, contrastRows, contrastPlanes } },
        { "KAVOHighlightsEffect", { highlights, noMargin, highlightsNeutral } },
        { "KAVOShadowsEffect", { shadows, noMargin, shadowsNeutral } },
        { "KAVOWhitesEffect", { whites, noMargin, whitesNeutral } },
        { "KAVOBlacksEffect", { blacks, noMargin, blacksNeutral } },
        { "KAVOSaturationEffect", { saturation, noMargin, saturationNeutral } },
        { "KAVOVibranceEffect", { vibrance, noMargin, vibranceNeutral } },
        { "KAVOCurveEffect", { curves, noMargin, curvesNeutral, curvesRows, curvesPlanes } },
        { "KAVOWhiteBalanceEffect", { whiteBalance, noMargin, whiteBalanceNeutral, whiteBalanceRows, whiteBalancePlanes, whiteBalanceGains } },
        { "KAVORawWhiteBalanceEffect", { whiteBalance, noMargin, whiteBalanceNeutral, whiteBalanceRows, whiteBalancePlanes, whiteBalanceGains } },
        { "KAVOSharpenEffect", { sharpen, sharpenMargin, sharpenNeutral } },
        { "KAVOVignetteEffect", { vignette, noMargin, vignetteNeutral, vignetteRows } },
        { "KAVOBWChannelsEffect", { blackAndWhite, noMargin, neverNeutral } },
        { "KAVOSplitToningEffect", { splitToning, noMargin, splitToningNeutral } },
        { "KAVOToolGraduatedNaturalDensityEffect", { graduatedDensity, noMargin, densityNeutral } },
        { "KAVOAdjustableGraduatedEffect", { adjustableGraduated, noMargin, adjustableGraduatedNeutral } },
        { "KAVOBiColorEffect", { biColor, noMargin, biColorNeutral } },
        { "KAVOQuietusEffect", { quietus, quietusMargin, quietusNeutral, nullptr, nullptr, nullptr, quietusMeasure } },
        { "KAVOTextureOverlayEffect", { textureOverlay, noMargin, textureOverlayNeutral } },
    };
    return table;
}
#endif

} // namespace

#if defined(SOLVANE_KERNELS_WIDE)
void quietusOnWideUnits(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g)
{
    quietus(s, tile, g);
}
#else
void clearTextureCache()
{
    auto& c = textureCache();
    std::lock_guard guard(c.lock);
    c.cache.clear();
    c.recent.clear();
}

size_t textureCacheSize()
{
    auto& c = textureCache();
    std::lock_guard guard(c.lock);
    return c.recent.size();
}

const EffectKernel* kernelForEffect(const std::string& identifier)
{
    auto it = kernels().find(identifier);
    return it == kernels().end() ? nullptr : &it->second;
}

// The white balance slider's scale, the editor's temperature mapper's: 2000 K at -100,
// 6500 K at 0 and 25000 K at +100 along an exponential curve, so that a temperature the
// eyedropper carries to the slider comes back as the same light here.
namespace {
constexpr double kSliderCenterKelvin = 6500;
constexpr double kSliderKelvinScale = 8.325e7 / 14000;
constexpr double kSliderKelvinBase = 37.0 / 9.0;
} // namespace

double temperatureSliderToKelvin(double slider)
{
    return kSliderCenterKelvin + kSliderKelvinScale * (std::pow(kSliderKelvinBase, slider / 100.0) - 1);
}

double kelvinToTemperatureSlider(double kelvin)
{
    kelvin = std::clamp(kelvin, 2000.0, 25000.0);
    return 100.0 * std::log(1 + (kelvin - kSliderCenterKelvin) / kSliderKelvinScale) / std::log(kSliderKelvinBase);
}

void kelvinToLinearRGB(double kelvin, double rgb[3])
{
    // Chromaticity of the Planckian locus (Kim et al. cubic fit), then XYZ at Y = 1 to
    // linear sRGB.
    double t = std::clamp(kelvin, 1667.0, 25000.0);
    double x;
    if (t <= 4000)
        x = -0.2661239e9 / (t * t * t) - 0.2343589e6 / (t * t) + 0.8776956e3 / t + 0.179910;
    else
        x = -3.0258469e9 / (t * t * t) + 2.1070379e6 / (t * t) + 0.2226347e3 / t + 0.240390;
    double y;
    if (t <= 2222)
        y = -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683;
    else if (t <= 4000)
        y = -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867;
    else
        y = 3.0817580 * x * x * x - 5.87338670 * x * x + 3.75112997 * x - 0.37001483;
    double X = x / y, Y = 1.0, Z = (1 - x - y) / y;
    rgb[0] = 3.2404542 * X - 1.5371385 * Y - 0.4985314 * Z;
    rgb[1] = -0.9692660 * X + 1.8760108 * Y + 0.0415560 * Z;
    rgb[2] = 0.0556434 * X - 0.2040259 * Y + 1.0572252 * Z;
}

void whiteBalanceMultipliers(double kelvin, double tint, float out[3])
{
    double ref[3], light[3];
    kelvinToLinearRGB(6500.0, ref);
    kelvinToLinearRGB(kelvin, light);
    double m[3];
    for (int c = 0; c < 3; ++c)
        m[c] = ref[c] / std::max(1e-6, light[c]);
    // Positive tint moves towards magenta: less green.
    m[1] *= std::exp2(-tint / 100.0 * 0.5);
    double l = 0.2126 * m[0] + 0.7152 * m[1] + 0.0722 * m[2];
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<float>(m[c] / l);
}

#endif

} // namespace vxcore
