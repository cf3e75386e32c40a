#include "VXEffectKernels.h"

#include "VXVectorKernels.h"
#include "NoiseReduction/VXNoiseReduction.h"

#include "VXPictureDecoder.h"
#include "VXToneCurveSpline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace vxcore {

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
        { "KAVOQuietusEffect", { noiseReduction, noiseReductionMargin, noiseReductionNeutral, nullptr, nullptr, nullptr, noiseReductionMeasure } },
        { "KAVOTextureOverlayEffect", { textureOverlay, noMargin, textureOverlayNeutral } },
    };
    return table;
}

} // namespace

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

} // namespace vxcore
