#include "VXRenderer.h"

#include "VXBlendMath.h"
#include "VXSamplingCache.h"
#include "VXVectorKernels.h"
#include "VXWorkerPool.h"

#include "ImageIO/ColorSpace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace vxcore {

namespace {

// A colour through a 3 x 3 matrix (rows of three), in place.
inline void applyMatrix(const float* m, float* rgb)
{
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    rgb[0] = m[0] * r + m[1] * g + m[2] * b;
    rgb[1] = m[3] * r + m[4] * g + m[5] * b;
    rgb[2] = m[6] * r + m[7] * g + m[8] * b;
}

// Continuous canvas position (top-down) to continuous stored-image position, for an
// orientation 1..8 and the stored size.
struct OrientationMap {
    double axx = 1, axy = 0, ax0 = 0; // sx = axx * X + axy * Y + ax0
    double ayx = 0, ayy = 1, ay0 = 0; // sy = ayx * X + ayy * Y + ay0
};

OrientationMap orientationMap(int orientation, double w, double h)
{
    switch (orientation) {
    case 2: return { -1, 0, w, 0, 1, 0 };
    case 3: return { -1, 0, w, 0, -1, h };
    case 4: return { 1, 0, 0, 0, -1, h };
    case 5: return { 0, 1, 0, 1, 0, 0 };
    case 6: return { 0, 1, 0, -1, 0, h };
    case 7: return { 0, -1, w, -1, 0, h };
    case 8: return { 0, -1, w, 1, 0, 0 };
    default: return {};
    }
}

// Output pixel (i, j) to a point: p = o + i * di + j * dj.
struct Affine {
    double x0, xi, xj;
    double y0, yi, yj;
};

struct Tile {
    int x0, y0, width, height; // in output pixels; may extend past the output
};

// Reads stored pixels of one level as linear light: 16-bit linear or 8-bit encoded.
struct Linear16Reader {
    const SourceImage::Level& level;
    const uint16_t* at(int x, int y) const { return level.row(y) + static_cast<size_t>(x) * 4; }
    void read(const uint16_t* p, float out[4]) const
    {
        constexpr float k = 1.0f / 65535.0f;
        out[0] = p[0] * k; out[1] = p[1] * k; out[2] = p[2] * k; out[3] = p[3] * k;
    }
};

struct Encoded8Reader {
    const SourceImage::Level& level;
    const float* lut = color::srgb8ToLinearTable();
    const uint8_t* at(int x, int y) const { return level.row8(y) + static_cast<size_t>(x) * 4; }
    void read(const uint8_t* p, float out[4]) const
    {
        out[0] = lut[p[0]]; out[1] = lut[p[1]]; out[2] = lut[p[2]]; out[3] = p[3] * (1.0f / 255.0f);
    }
};

struct Encoded16Reader {
    const SourceImage::Level& level;
    const float* r = level.linearTable16(0);
    const float* g = level.linearTable16(1);
    const float* b = level.linearTable16(2);
    const uint16_t* at(int x, int y) const { return level.row16(y) + static_cast<size_t>(x) * 4; }
    void read(const uint16_t* p, float out[4]) const
    {
        out[0] = r[p[0]]; out[1] = g[p[1]]; out[2] = b[p[2]]; out[3] = p[3] * (1.0f / 65535.0f);
    }
};

// One axis of a bilinear lookup: the two source indices and the weight of the second.
struct AxisStep {
    int i0, i1;
    float f;
};

inline AxisStep axisStep(double s, int size)
{
    s = clampFinite(s, 0.0, size - 1.0);
    const int i0 = static_cast<int>(s);
    return { i0, std::min(i0 + 1, size - 1), static_cast<float>(s - i0) };
}

template <typename Reader>
void sampleWith(const Reader& reader, const SourceImage::Level& level, const Affine& map, const Tile& tile, PixelBuffer& out)
{
    out.resize(tile.width, tile.height);
    const int w = level.width, h = level.height;
    // One source pixel per output pixel on whole-pixel positions: a plain copy.
    const double ox = map.x0 + tile.x0 * map.xi + tile.y0 * map.xj - 0.5;
    const double oy = map.y0 + tile.x0 * map.yi + tile.y0 * map.yj - 0.5;
    if (std::abs(map.xi - 1) < 1e-9 && std::abs(map.yj - 1) < 1e-9 && std::abs(map.xj) < 1e-12 && std::abs(map.yi) < 1e-12
        && std::abs(ox - std::round(ox)) < 1e-6 && std::abs(oy - std::round(oy)) < 1e-6) {
        const int sx0 = static_cast<int>(std::round(ox)), sy0 = static_cast<int>(std::round(oy));
        const int inFirst = std::clamp(-sx0, 0, tile.width), inEnd = std::clamp(w - sx0, inFirst, tile.width);
        for (int j = 0; j < tile.height; ++j) {
            float* dst = out.row(j);
            const int sy = std::clamp(sy0 + j, 0, h - 1);
            int i = 0;
            for (; i < inFirst; ++i, dst += 4)
                reader.read(reader.at(0, sy), dst);
            auto p = reader.at(sx0 + i, sy);
            for (; i < inEnd; ++i, dst += 4, p += 4)
                reader.read(p, dst);
            for (; i < tile.width; ++i, dst += 4)
                reader.read(reader.at(w - 1, sy), dst);
        }
        return;
    }
    auto bilinear = [&reader](const AxisStep& x, const AxisStep& y, float* dst) {
        float a[4], b[4], c[4], d[4];
        reader.read(reader.at(x.i0, y.i0), a);
        reader.read(reader.at(x.i1, y.i0), b);
        reader.read(reader.at(x.i0, y.i1), c);
        reader.read(reader.at(x.i1, y.i1), d);
        for (int ch = 0; ch < 4; ++ch) {
            const float top = a[ch] + (b[ch] - a[ch]) * x.f;
            const float bottom = c[ch] + (d[ch] - c[ch]) * x.f;
            dst[ch] = top + (bottom - top) * y.f;
        }
    };
    // Upright renders (no rotation) step one source axis per output axis: the lookups of
    // each column and row are worked out once.
    const bool straight = map.xj == 0 && map.yi == 0;
    const bool turned = map.xi == 0 && map.yj == 0;
    if (straight || turned) {
        thread_local std::vector<AxisStep> across, down;
        across.resize(static_cast<size_t>(tile.width));
        down.resize(static_cast<size_t>(tile.height));
        for (int i = 0; i < tile.width; ++i) {
            const double oi = tile.x0 + i;
            across[i] = straight ? axisStep(map.x0 + oi * map.xi - 0.5, w) : axisStep(map.y0 + oi * map.yi - 0.5, h);
        }
        for (int j = 0; j < tile.height; ++j) {
            const double oj = tile.y0 + j;
            down[j] = straight ? axisStep(map.y0 + oj * map.yj - 0.5, h) : axisStep(map.x0 + oj * map.xj - 0.5, w);
        }
        for (int j = 0; j < tile.height; ++j) {
            float* dst = out.row(j);
            const AxisStep& dj = down[j];
            if (straight)
                for (int i = 0; i < tile.width; ++i, dst += 4)
                    bilinear(across[i], dj, dst);
            else
                for (int i = 0; i < tile.width; ++i, dst += 4)
                    bilinear(dj, across[i], dst);
        }
        return;
    }
    for (int j = 0; j < tile.height; ++j) {
        float* dst = out.row(j);
        const double oj = tile.y0 + j;
        for (int i = 0; i < tile.width; ++i, dst += 4) {
            const double oi = tile.x0 + i;
            bilinear(axisStep(map.x0 + oi * map.xi + oj * map.xj - 0.5, w), axisStep(map.y0 + oi * map.yi + oj * map.yj - 0.5, h), dst);
        }
    }
}

void sample(const SourceImage::Level& level, const Affine& map, const Tile& tile, PixelBuffer& out)
{
    if (level.isEncoded8())
        sampleWith(Encoded8Reader { level }, level, map, tile, out);
    else if (level.isEncoded16())
        sampleWith(Encoded16Reader { level }, level, map, tile, out);
    else
        sampleWith(Linear16Reader { level }, level, map, tile, out);
}

// Pixel-by-pixel effects waiting to run over one buffer together: each row goes through
// all of them while it is in cache, instead of the whole tile once per effect. The order
// and arithmetic are those of running the effects one after another.
// A buffer may start out as a copy of a kept tile not made yet (readFrom): the first run
// over it reads each row from the kept tile as it goes, and anything else that reads or
// writes the buffer first calls materialize().
class PointwiseRun {
public:
    void readFrom(PixelBuffer& buffer, const PixelBuffer* source)
    {
        m_pendingFor = &buffer;
        m_pending = source;
    }
    void add(PixelBuffer& buffer, const EffectKernel* kernel, const EffectSettings& effect, const TileGeometry& geometry)
    {
        // A kernel's prepared work may share its per-thread tables: one of each per run.
        const bool repeated = std::any_of(m_ops.begin(), m_ops.end(), [kernel](const auto& op) { return op.kernel == kernel; });
        if (m_target != &buffer || repeated)
            flush();
        m_target = &buffer;
        m_ops.push_back({ kernel, &effect, &geometry });
    }
    void flush()
    {
        if (m_target) {
            const PixelBuffer* source = m_target == m_pendingFor ? m_pending : nullptr;
            if (source)
                m_pending = nullptr;
            // Effects that work over planes too take each row split once for a stretch of
            // them and joined after it, not once per effect; the others take it as it is.
            // A plain gain at the start or end of a stretch is applied by the split or join.
            struct Prepared {
                EffectPlanesFunction overPlanes;
                EffectRowFunction overRow;
                bool scales = false;
                std::array<float, 3> gains {};
                bool onPlanes() const { return scales || overPlanes; }
            };
            thread_local std::vector<Prepared> prepared;
            prepared.clear();
            const auto planar = std::count_if(m_ops.begin(), m_ops.end(), [](const Op& op) { return op.kernel->planes; });
            for (const Op& op : m_ops) {
                Prepared& p = prepared.emplace_back();
                if (planar > 1 && op.kernel->planes) {
                    if (op.kernel->gains) {
                        p.scales = true;
                        op.kernel->gains(*op.effect, p.gains.data());
                    } else {
                        p.overPlanes = op.kernel->planes(*op.effect, *op.geometry);
                    }
                }
                if (!p.onPlanes())
                    p.overRow = op.kernel->rows(*op.effect, *op.geometry);
            }
            const int width = m_target->width;
            thread_local std::vector<float> store;
            store.resize(static_cast<size_t>(width) * 4);
            float* const planes[4] = { store.data(), store.data() + width, store.data() + 2 * width, store.data() + 3 * width };
            const size_t rowBytes = static_cast<size_t>(width) * 4 * sizeof(float);
            for (int y = 0; y < m_target->height; ++y) {
                float* row = m_target->row(y);
                const float* from = source ? source->row(y) : row;
                // The next row is asked for ahead: a kept tile is read from memory, and the
                // effects' work on this row hides the wait for it.
                if (y + 1 < m_target->height) {
                    const char* next = reinterpret_cast<const char*>(source ? source->row(y + 1) : m_target->row(y + 1));
                    for (size_t at = 0; at < rowBytes; at += 64)
                        __builtin_prefetch(next + at);
                }
                bool split = false;
                const float* joinGains = nullptr;
                auto join = [&] {
                    if (joinGains)
                        simd::joinRowScaled(planes, width, row, joinGains);
                    else
                        simd::joinRow(planes, width, row);
                    split = false;
                    joinGains = nullptr;
                };
                for (size_t i = 0; i < prepared.size(); ++i) {
                    const Prepared& op = prepared[i];
                    if (op.onPlanes()) {
                        if (!split) {
                            split = true;
                            if (op.scales)
                                simd::splitRowScaled(from, width, planes, op.gains.data());
                            else
                                simd::splitRow(from, width, planes);
                            from = row;
                            if (op.scales)
                                continue;
                        } else if (op.scales && (i + 1 == prepared.size() || !prepared[i + 1].onPlanes())) {
                            joinGains = op.gains.data();
                            continue;
                        }
                        if (op.scales)
                            simd::scalePlanes(planes, width, op.gains.data());
                        else
                            op.overPlanes(planes, width, y);
                        continue;
                    }
                    if (split) {
                        join();
                    } else if (from != row) {
                        std::memcpy(row, from, rowBytes);
                        from = row;
                    }
                    op.overRow(row, width, 0, y);
                }
                if (split)
                    join();
                else if (from != row)
                    std::memcpy(row, from, rowBytes);
            }
        }
        m_ops.clear();
        m_target = nullptr;
    }
    // Runs what waits and gives the buffer its pixels.
    void materialize()
    {
        flush();
        if (m_pending) {
            std::memcpy(m_pendingFor->data.data(), m_pending->data.data(), m_pending->data.size() * sizeof(float));
            m_pending = nullptr;
        }
    }

private:
    // An effect waiting: its work is prepared when the run starts.
    struct Op {
        const EffectKernel* kernel;
        const EffectSettings* effect;
        const TileGeometry* geometry;
    };
    PixelBuffer* m_target = nullptr;
    std::vector<Op> m_ops;
    PixelBuffer* m_pendingFor = nullptr;
    const PixelBuffer* m_pending = nullptr;
};

void applyEffects(const FilterRecipe& filter, PixelBuffer& tile, const TileGeometry& geometry, PointwiseRun* run = nullptr)
{
    for (const auto& effect : filter.effects) {
        const EffectKernel* kernel = kernelForEffect(effect.identifier);
        if (!kernel || (kernel->isNeutral && kernel->isNeutral(effect)))
            continue;
        if (run && kernel->rows) {
            run->add(tile, kernel, effect, geometry);
            continue;
        }
        if (run)
            run->materialize();
        kernel->process(effect, tile, geometry);
    }
}

// Whether every mask pixel the samples of a width x height tile can reach holds one value
// (the whole tile lies in mask tiles of one value, as most of a mask painted in places
// does), and that value: its samples are then all that value, as sampling them gives.
bool uniformCoverage(const MaskBuffer& mask, int width, int height, const TileGeometry& g, float& value)
{
    if (mask.width() == 0 || mask.height() == 0 || width <= 0 || height <= 0)
        return false;
    double uMin = INFINITY, uMax = -INFINITY, vMin = INFINITY, vMax = -INFINITY;
    for (int j : { 0, height - 1 })
        for (int i : { 0, width - 1 }) {
            const double u = g.su0 + i * g.sdu + j * g.sdudy, v = g.sv0 + j * g.sdv + i * g.sdvdx;
            uMin = std::min(uMin, u), uMax = std::max(uMax, u);
            vMin = std::min(vMin, v), vMax = std::max(vMax, v);
        }
    if (!std::isfinite(uMin) || !std::isfinite(uMax) || !std::isfinite(vMin) || !std::isfinite(vMax))
        return false;
    // The pixels bilinear sampling reads, one more on each side against rounding.
    auto pixel = [](double at, int size) { return std::clamp(at * size - 0.5, 0.0, size - 1.0); };
    const int x0 = std::max(0, static_cast<int>(pixel(uMin, mask.width())) - 1);
    const int x1 = std::min(mask.width() - 1, static_cast<int>(pixel(uMax, mask.width())) + 2);
    const int y0 = std::max(0, static_cast<int>(pixel(vMin, mask.height())) - 1);
    const int y1 = std::min(mask.height() - 1, static_cast<int>(pixel(vMax, mask.height())) + 2);
    const int k = MaskBuffer::kTileSize;
    const MaskBuffer::Tile& first = mask.tileAt((y0 / k) * mask.tilesAcross() + x0 / k);
    if (!first.isUniform())
        return false;
    for (int ty = y0 / k; ty <= y1 / k; ++ty)
        for (int tx = x0 / k; tx <= x1 / k; ++tx) {
            const MaskBuffer::Tile& t = mask.tileAt(ty * mask.tilesAcross() + tx);
            if (!t.isUniform() || t.uniform != first.uniform)
                return false;
        }
    value = MaskBuffer::decode(first.uniform);
    return true;
}

// The coverage of a mask over the tile's pixels.
void maskCoverage(const MaskBuffer& mask, const PixelBuffer& tile, const TileGeometry& g, std::vector<float>& out)
{
    out.resize(static_cast<size_t>(tile.width) * tile.height);
    if (float value = 0; uniformCoverage(mask, tile.width, tile.height, g, value)) {
        std::fill(out.begin(), out.end(), value);
        return;
    }
    for (int j = 0; j < tile.height; ++j)
        for (int i = 0; i < tile.width; ++i)
            out[static_cast<size_t>(j) * tile.width + i]
                = mask.sample(g.su0 + i * g.sdu + j * g.sdudy, g.sv0 + j * g.sdv + i * g.sdvdx);
}

void overlayMask(const MaskBuffer& mask, PixelBuffer& tile, const TileGeometry& g)
{
    thread_local std::vector<float> coverage;
    maskCoverage(mask, tile, g, coverage);
    float* p = tile.data.data();
    const size_t n = static_cast<size_t>(tile.width) * tile.height;
    for (size_t k = 0; k < n; ++k, p += 4) {
        const float c = 0.5f * std::clamp(coverage[k], 0.0f, 1.0f);
        p[0] = p[0] * (1 - c) + c;
        p[1] = p[1] * (1 - c);
        p[2] = p[2] * (1 - c);
    }
}

// An image layer's pixels over the tile (transparent outside them), from the level of
// the texture's pyramid that suits the render scale.
void sampleLayerPixels(const LayerPixelsRecipe& pixels, const TileGeometry& g, PixelBuffer& out)
{
    const SourceImage& image = *pixels.image;
    const double* m = pixels.m;
    const double dtu = m[0] * g.cdu + m[1] * g.cdvdx, dtv = m[3] * g.cdu + m[4] * g.cdvdx;
    const double footprint = std::hypot(dtu * image.width(), dtv * image.height());
    const SourceImage::Level& level = image.level(image.levelForScale(footprint > 0 ? 1.0 / footprint : 1.0));
    const int w = level.width, h = level.height;
    const float* lut8 = color::srgb8ToLinearTable();
    auto fetch = [&](int x, int y, int c) -> float {
        if (level.isEncoded8()) {
            const uint8_t v = level.row8(y)[x * 4 + c];
            return c == 3 ? v * (1.0f / 255.0f) : lut8[v];
        }
        if (level.isEncoded16()) {
            const uint16_t v = level.row16(y)[x * 4 + c];
            return c == 3 ? v * (1.0f / 65535.0f) : level.linearTable16(c)[v];
        }
        return level.row(y)[x * 4 + c] * (1.0f / 65535.0f);
    };
    for (int j = 0; j < out.height; ++j) {
        float* dst = out.row(j);
        for (int i = 0; i < out.width; ++i, dst += 4) {
            const double cu = g.cu0 + i * g.cdu + j * g.cdudy, cv = g.cv0 + j * g.cdv + i * g.cdvdx;
            const double x = (m[0] * cu + m[1] * cv + m[2]) * w - 0.5;
            const double y = (m[3] * cu + m[4] * cv + m[5]) * h - 0.5;
            if (!(x >= -0.5 && x <= w - 0.5 && y >= -0.5 && y <= h - 0.5)) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
                continue;
            }
            const double sx = clampFinite(x, 0.0, w - 1.0), sy = clampFinite(y, 0.0, h - 1.0);
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
            for (int c = 0; c < 4; ++c) {
                const float top = fetch(x0, y0, c) + (fetch(x1, y0, c) - fetch(x0, y0, c)) * fx;
                const float bottom = fetch(x0, y1, c) + (fetch(x1, y1, c) - fetch(x0, y1, c)) * fx;
                dst[c] = top + (bottom - top) * fy;
            }
            if (pixels.convert)
                applyMatrix(pixels.toWorking, dst);
        }
    }
}

// Runs the recipe's layers over the tile. With kept, the tile (of kept's size) has yet to
// be given kept's pixels: the first pass over it reads them from there.
void processStack(const RenderRecipe& recipe, PixelBuffer& tile, const TileGeometry& geometry, const PixelBuffer* kept)
{
    // Scratch buffers live per thread, so tiles do not allocate.
    thread_local PixelBuffer layerOut, filtered;
    thread_local std::vector<float> layerCoverage, filterCoverage;
    // Effects applied straight to the tile, one filter and layer after another, run fused.
    thread_local PointwiseRun run;
    run.readFrom(tile, kept);
    for (size_t li = 0; li < recipe.layers.size(); ++li) {
        const LayerRecipe& layer = recipe.layers[li];
        // The bottom layer works on the picture; an adjustment layer above works on what
        // lies below it and blends back over it. Image layers without pixels of their own
        // add nothing; those with pixels lay them (through their filters) over what lies
        // below.
        if (li > 0 && !layer.isAdjustment && !layer.pixels)
            continue;
        const gfx::BlendMode layerMode = blendModeForIdentifier(layer.blendMode);
        const bool direct = layer.amount >= 1.0 && layerMode == gfx::BlendMode::Normal && !layer.mask && !layer.pixels;
        PixelBuffer* work = &tile;
        if (!direct)
            run.materialize();
        if (layer.pixels) {
            layerOut.resize(tile.width, tile.height);
            sampleLayerPixels(*layer.pixels, geometry, layerOut);
            work = &layerOut;
        } else if (!direct) {
            layerOut = tile;
            work = &layerOut;
        }
        for (const auto& filter : layer.filters) {
            if (filter.effects.empty() || filter.amount <= 0)
                continue;
            const gfx::BlendMode mode = blendModeForIdentifier(filter.blendMode);
            if (filter.amount >= 1.0 && mode == gfx::BlendMode::Normal && !filter.mask) {
                applyEffects(filter, *work, geometry, &run);
                continue;
            }
            // A normal filter whose mask covers none of the tile leaves it as it is.
            if (float uniform = 1; mode == gfx::BlendMode::Normal && filter.mask
                && uniformCoverage(*filter.mask, work->width, work->height, geometry, uniform) && uniform <= 0)
                continue;
            run.materialize();
            filtered = *work;
            applyEffects(filter, filtered, geometry);
            if (filter.mask)
                maskCoverage(*filter.mask, *work, geometry, filterCoverage);
            blendPixels(work->data.data(), filtered.data.data(), work->width * work->height, mode,
                        static_cast<float>(std::min(1.0, filter.amount)), filter.mask ? filterCoverage.data() : nullptr);
        }
        if (!direct) {
            run.materialize();
            if (layer.mask)
                maskCoverage(*layer.mask, tile, geometry, layerCoverage);
            blendPixels(tile.data.data(), layerOut.data.data(), tile.width * tile.height, layerMode,
                        static_cast<float>(std::clamp(layer.amount, 0.0, 1.0)), layer.mask ? layerCoverage.data() : nullptr);
        }
    }
    run.materialize();
}

void markClipping(PixelBuffer& tile, bool hot, bool cold)
{
    float* p = tile.data.data();
    const size_t n = static_cast<size_t>(tile.width) * tile.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        if (hot && std::max({ p[0], p[1], p[2] }) >= 1.0f) {
            p[0] = 1; p[1] = 0; p[2] = 0;
        } else if (cold && std::min({ p[0], p[1], p[2] }) <= 0.0f) {
            p[0] = 0; p[1] = 0; p[2] = 1;
        }
    }
}

} // namespace

gfx::Point canvasToStoredRelative(double u, double v, int orientation)
{
    const OrientationMap om = orientationMap(orientation, 1.0, 1.0);
    return { om.axx * u + om.axy * v + om.ax0, om.ayx * u + om.ayy * v + om.ay0 };
}

namespace {

// Whether a recipe gives every pixel back as it is: no overlay or clipping marks, image layers
// above the bottom one without pixels of their own, and no filter that changes anything (its
// effects all neutral, laid back in the normal mode, which gives a picture laid over itself
// back unchanged).
bool leavesPictureAsItIs(const RenderRecipe* recipe)
{
    if (!recipe)
        return true;
    if (recipe->overlayMask || recipe->showHotPixels || recipe->showColdPixels)
        return false;
    const auto neutral = [](const EffectSettings& effect) {
        const EffectKernel* kernel = kernelForEffect(effect.identifier);
        return !kernel || (kernel->isNeutral && kernel->isNeutral(effect));
    };
    for (size_t li = 0; li < recipe->layers.size(); ++li) {
        const LayerRecipe& layer = recipe->layers[li];
        if (li > 0 && !layer.isAdjustment && !layer.pixels)
            continue;
        if (layer.pixels || blendModeForIdentifier(layer.blendMode) != gfx::BlendMode::Normal)
            return false;
        for (const auto& filter : layer.filters) {
            if (filter.effects.empty() || filter.amount <= 0)
                continue;
            if (blendModeForIdentifier(filter.blendMode) != gfx::BlendMode::Normal
                || !std::all_of(filter.effects.begin(), filter.effects.end(), neutral))
                return false;
        }
    }
    return true;
}

int stackMargin(const RenderRecipe& recipe, double scale)
{
    int margin = 0;
    for (const auto& layer : recipe.layers)
        for (const auto& filter : layer.filters)
            for (const auto& effect : filter.effects)
                if (const EffectKernel* k = kernelForEffect(effect.identifier); k && k->margin)
                    margin += k->margin(effect, scale);
    return margin;
}

// Linear sRGB to the linear primaries of an output colour space, and its encoding.
struct OutputColor {
    bool convert = false;
    float m[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    float gamma = 0; // 0: the sRGB curve
    // A picture in its own colour space going into another one: its encoded values are
    // converted by their profiles (unbounded, so nothing is clipped before the destination).
    std::shared_ptr<const gfx::ColorSpace> from, to;

    OutputColor() = default;

    // For the picture's colour space `own` (null: sRGB) and the output's code, or the
    // screen's space when forDisplay.
    OutputColor(int space, const std::shared_ptr<const gfx::ColorSpace>& own, bool forDisplay,
                const std::shared_ptr<const gfx::ColorSpace>& file = nullptr)
    {
        if (forDisplay) {
            auto screen = displayColorSpace();
            if (!own && !screen)
                return;
            auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
            from = own ? own : srgb;
            to = screen ? screen : srgb;
            if (from->isEquivalentTo(*to))
                from = to = nullptr;
            return;
        }
        if (own) {
            using Name = gfx::ColorSpace::Name;
            if (space == 0 && file && file != own && !own->isEquivalentTo(*file)) {
                from = own;
                to = file;
                return;
            }
            if (space < 1 || space > 4)
                return;
            const Name names[] = { Name::SRGB, Name::AdobeRGB1998, Name::ProPhotoRGB, Name::DisplayP3 };
            auto destination = gfx::ColorSpace::named(names[space - 1]);
            if (!own->isEquivalentTo(*destination)) {
                from = own;
                to = destination;
            }
            return;
        }
        switch (space) {
        case 2: { // Adobe RGB (1998), D65
            const float a[9] = { 0.7152f, 0.2848f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0412f, 0.9588f };
            std::copy(a, a + 9, m);
            convert = true;
            gamma = 563.0f / 256.0f;
            break;
        }
        case 3: { // ProPhoto RGB (D50, Bradford-adapted)
            const float a[9] = { 0.5293f, 0.3300f, 0.1407f, 0.0983f, 0.8734f, 0.0283f, 0.0169f, 0.1177f, 0.8654f };
            std::copy(a, a + 9, m);
            convert = true;
            gamma = 1.8f;
            break;
        }
        case 4: { // Display P3
            const float a[9] = { 0.8225f, 0.1774f, 0.0f, 0.0332f, 0.9669f, 0.0f, 0.0171f, 0.0724f, 0.9108f };
            std::copy(a, a + 9, m);
            convert = true;
            break;
        }
        default: break;
        }
    }

    bool byProfile() const { return from && to; }

    float encode(float v) const
    {
        v = std::clamp(v, 0.0f, 1.0f);
        return gamma > 0 ? std::pow(v, 1.0f / gamma) : color::linearToSrgbFast(v);
    }
};

// Stores one encoded pixel (values in [0, 1]) at column x of an output row.
inline void storeEncodedPixel(const float e[4], uint8_t* row, int x, gfx::PixelFormat format)
{
    switch (format) {
    case gfx::PixelFormat::RGBAFloat32: {
        float* d = reinterpret_cast<float*>(row) + x * 4;
        for (int c = 0; c < 4; ++c) d[c] = e[c];
        break;
    }
    case gfx::PixelFormat::RGBA16: {
        uint16_t* d = reinterpret_cast<uint16_t*>(row) + x * 4;
        for (int c = 0; c < 4; ++c) d[c] = static_cast<uint16_t>(e[c] * 65535.0f + 0.5f);
        break;
    }
    default: {
        uint8_t* d = row + x * 4;
        const float a = format == gfx::PixelFormat::RGBA8Premultiplied ? e[3] : 1.0f;
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(e[c] * a * 255.0f + 0.5f);
        d[3] = static_cast<uint8_t>(e[3] * 255.0f + 0.5f);
    }
    }
}

// Encoded values of one row converted by their profiles, then written as the target's
// format (clamped there, at the destination, and nowhere before).
void writeRowByProfile(const float* src, int cols, uint8_t* row, gfx::PixelFormat format, const OutputColor& oc)
{
    thread_local std::vector<float> values;
    values.resize(static_cast<size_t>(cols) * 4);
    const float* encode = color::linearToSrgbTable();
    for (int x = 0; x < cols; ++x) {
        for (int c = 0; c < 3; ++c)
            values[x * 4 + c] = color::encodeWithTable(encode, src[x * 4 + c]);
        values[x * 4 + 3] = clampFinite(src[x * 4 + 3], 0.0f, 1.0f);
    }
    oc.from->convert(values.data(), static_cast<size_t>(cols), *oc.to);
    for (int x = 0; x < cols; ++x) {
        float e[4];
        for (int c = 0; c < 4; ++c)
            e[c] = clampFinite(values[x * 4 + c], 0.0f, 1.0f);
        storeEncodedPixel(e, row, x, format);
    }
}

// Where a tile's finished pixels go: the first output pixel of its top row and the row stride.
struct TileTarget {
    uint8_t* first;
    size_t stride;
    gfx::PixelFormat format;
};

// Converts the tile's inner cols x rows pixels (past the margin) to the output format.
void writeTile(const PixelBuffer& tile, int margin, int cols, int rows, const TileTarget& target, const OutputColor& oc)
{
    const float* encode = color::linearToSrgbTable();
    for (int j = 0; j < rows; ++j) {
        const float* src = tile.row(j + margin) + static_cast<size_t>(margin) * 4;
        uint8_t* row = target.first + target.stride * static_cast<size_t>(j);
        if (oc.byProfile()) {
            writeRowByProfile(src, cols, row, target.format, oc);
            continue;
        }
        if (oc.convert || target.format == gfx::PixelFormat::RGBAFloat32) {
            for (int x = 0; x < cols; ++x, src += 4) {
                float rgb[3] = { src[0], src[1], src[2] };
                if (oc.convert)
                    applyMatrix(oc.m, rgb);
                float e[4] = { oc.encode(rgb[0]), oc.encode(rgb[1]), oc.encode(rgb[2]), std::clamp(src[3], 0.0f, 1.0f) };
                storeEncodedPixel(e, row, x, target.format);
            }
            continue;
        }
        switch (target.format) {
        case gfx::PixelFormat::RGBA16: {
            uint16_t* d = reinterpret_cast<uint16_t*>(row);
            for (int x = 0; x < cols; ++x, src += 4, d += 4) {
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<uint16_t>(color::encodeWithTable(encode, src[c]) * 65535.0f + 0.5f);
                d[3] = static_cast<uint16_t>(std::clamp(src[3], 0.0f, 1.0f) * 65535.0f + 0.5f);
            }
            break;
        }
        case gfx::PixelFormat::RGBA8:
            simd::encodeRow8(src, row, cols, false);
            break;
        default:
            simd::encodeRow8(src, row, cols, true);
        }
    }
}

} // namespace

namespace {
std::mutex s_displayMutex;
std::shared_ptr<const gfx::ColorSpace>& displaySlot()
{
    static auto* slot = new std::shared_ptr<const gfx::ColorSpace>(); // renders may run at exit
    return *slot;
}
} // namespace

void setDisplayColorSpace(std::shared_ptr<const gfx::ColorSpace> space)
{
    std::lock_guard<std::mutex> lock(s_displayMutex);
    displaySlot() = std::move(space);
}

std::shared_ptr<const gfx::ColorSpace> displayColorSpace()
{
    std::lock_guard<std::mutex> lock(s_displayMutex);
    return displaySlot();
}

gfx::Size canvasSizeFor(int width, int height, int orientation)
{
    if (orientation >= 5 && orientation <= 8)
        return { double(height), double(width) };
    return { double(width), double(height) };
}

gfx::Size croppedSize(const SourceImage& source, const FrameGeometry& frame)
{
    if (frame.cropRect.isEmpty())
        return canvasSizeFor(source.width(), source.height(), frame.orientation);
    return frame.cropRect.size;
}

namespace {

// Output tiles: small enough that a tile and its scratch buffers stay in a core's cache
// through every effect, wide enough that their margins cost little.
constexpr int kTileWidth = 256;
constexpr int kTileHeight = 64;
// A recipe whose effects reach far (a margin of more than half a tile's height, which would
// cost more than the tile itself) renders taller tiles.
int tileRowsFor(int margin) { return margin > kTileHeight / 2 ? 3 * kTileHeight : kTileHeight; }

// Everything the tiles of one render share: the mapping from output pixels to the source
// level and to the frame's relative positions, and the recipe.
struct RenderPlan {
    const SourceImage::Level* level = nullptr;
    const RenderRecipe* recipe = nullptr;
    Affine map;       // output pixel -> level pixel
    Affine canvasMap; // output pixel -> canvas pixel (top-down)
    gfx::Size canvas;
    gfx::Rect crop;
    TileGeometry geometry;
    double sxPerI = 1, syPerJ = 1, u0 = 0, v0 = 0;
    int margin = 0;
    int tileRows = kTileHeight; // the rows of a tile, from the margin
    int outWidth = 0, outHeight = 0;
    OutputColor color;
    const std::function<void(int)>* waitForSourceRows = nullptr;
    // Where this render's sampled tiles are kept for the next render like it (previews).
    std::shared_ptr<SamplingCache::Entry> sampled;
    // The recipe with what effects that adapt to the whole picture measured on it.
    std::shared_ptr<RenderRecipe> measuredRecipe;
    // The output is the full-size level's 16-bit values themselves (see copiesStoredValues).
    bool copiesStoredValues = false;

    // waitForAllRows, when given, is called before anything of the whole picture is read.
    bool make(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipe, const gfx::Rect& roi,
              int outWidth, int outHeight, const OutputOptions& output, bool uncropped,
              const std::function<void(int)>* waitForAllRows = nullptr, bool keepSamples = true);
    // Renders the output rectangle (x, y, cols x rows) into target; afterReading, when given,
    // is called once the tile has read what it needs of the source level (it reads none later).
    void renderTile(int x, int y, int cols, int rows, const TileTarget& target,
                    const std::function<void()>& afterReading = {}) const;
    // Where a tile lies, for the effects.
    TileGeometry geometryFor(const Tile& tile) const;
    // Lets the effects that adapt to the whole picture measure it: for each, samples of its
    // input spread over the whole uncropped picture at this render's scale.
    void measureEffects(const SourceImage& source, const FrameGeometry& frame, const OutputOptions& output);
    // The first stored row of the level that the tiles of output rows y .. y + rows - 1
    // (their margins included) read.
    int firstStoredRow(int y, int rows) const;
};

bool RenderPlan::make(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipeIn, const gfx::Rect& roiIn,
                      int width, int height, const OutputOptions& output, bool uncropped,
                      const std::function<void(int)>* waitForAllRows, bool keepSamples)
{
    if (source.levelCount() == 0 || width <= 0 || height <= 0)
        return false;
    recipe = recipeIn;
    outWidth = width;
    outHeight = height;
    color = OutputColor(output.colorSpace, source.colorSpace(), output.forDisplay,
                        output.inFileColorSpace ? source.fileColorSpace() : nullptr);
    canvas = canvasSizeFor(source.width(), source.height(), frame.orientation);
    crop = (uncropped || frame.cropRect.isEmpty()) ? gfx::Rect(0, 0, canvas.width, canvas.height) : frame.cropRect;
    const double rotation = uncropped ? 0.0 : frame.rotation;
    gfx::Rect roi = roiIn.isEmpty() ? gfx::Rect(0, 0, crop.width(), crop.height()) : roiIn;

    // Output pixel (i, j) -> cropped frame (y up) -> canvas (y up) -> canvas (top-down).
    sxPerI = roi.width() / outWidth;
    syPerJ = roi.height() / outHeight;
    const double cosR = std::cos(rotation), sinR = std::sin(rotation);
    const double ccx = crop.midX(), ccy = crop.midY();
    // Point in the cropped frame for output (i, j) at pixel centres: fx = fx0 + i * sxPerI,
    // fy = fy0 - j * syPerJ, with (fx, fy) relative to the crop centre.
    const double fx0 = roi.x() + 0.5 * sxPerI - crop.width() / 2;
    const double fy0 = roi.y() + roi.height() - 0.5 * syPerJ - crop.height() / 2;
    canvasMap.x0 = ccx + fx0 * cosR - fy0 * sinR;
    canvasMap.xi = sxPerI * cosR;
    canvasMap.xj = syPerJ * sinR;
    canvasMap.y0 = canvas.height - (ccy + fx0 * sinR + fy0 * cosR);
    canvasMap.yi = -sxPerI * sinR;
    canvasMap.yj = syPerJ * cosR;
    // Pixel centres are folded in above; the sampler steps back half a pixel itself.

    const double scale = std::max(outWidth / roi.width(), outHeight / roi.height());
    level = &source.level(source.levelForScale(scale));
    const double levelFactor = static_cast<double>(level->width) / source.width();
    const double levelFactorY = static_cast<double>(level->height) / source.height();
    const OrientationMap om = orientationMap(frame.orientation, source.width(), source.height());
    map.x0 = (om.axx * canvasMap.x0 + om.axy * canvasMap.y0 + om.ax0) * levelFactor;
    map.xi = (om.axx * canvasMap.xi + om.axy * canvasMap.yi) * levelFactor;
    map.xj = (om.axx * canvasMap.xj + om.axy * canvasMap.yj) * levelFactor;
    map.y0 = (om.ayx * canvasMap.x0 + om.ayy * canvasMap.y0 + om.ay0) * levelFactorY;
    map.yi = (om.ayx * canvasMap.xi + om.ayy * canvasMap.yi) * levelFactorY;
    map.yj = (om.ayx * canvasMap.xj + om.ayy * canvasMap.yj) * levelFactorY;

    geometry.scale = scale;
    geometry.aspect = crop.width() / crop.height();
    geometry.canvasAspect = canvas.width / canvas.height;
    geometry.isRaw = recipe && recipe->isRaw;
    // Relative positions in the cropped frame (top-down).
    u0 = (fx0 + crop.width() / 2) / crop.width();
    v0 = 1.0 - (fy0 + crop.height() / 2) / crop.height();
    margin = recipe ? stackMargin(*recipe, scale) : 0;
    tileRows = tileRowsFor(margin);
    copiesStoredValues = !uncropped && rotation == 0 && frame.orientation == 1 && crop == gfx::Rect(0, 0, canvas.width, canvas.height)
        && roi == gfx::Rect(0, 0, crop.width(), crop.height()) && outWidth == source.width() && outHeight == source.height()
        && source.levelForScale(scale) == 0 && level->isEncoded16() && level->width == outWidth && level->height == outHeight
        && output.format == gfx::PixelFormat::RGBA16 && !output.forDisplay && leavesPictureAsItIs(recipe)
        && (level->linear16 ? output.colorSpace == 0 && output.inFileColorSpace : !color.byProfile() && !color.convert);
    if (copiesStoredValues)
        return true;
    SamplingCache::Key key;
    key.level = source.levelForScale(scale);
    key.map = { map.x0, map.xi, map.xj, map.y0, map.yi, map.yj };
    key.margin = margin;
    if (keepSamples)
        sampled = source.samplingCache().entryFor(key, static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight));
    if (recipe && keepSamples) {
        bool measures = false;
        for (const auto& layer : recipe->layers)
            for (const auto& filter : layer.filters)
                for (const auto& effect : filter.effects)
                    if (const EffectKernel* k = kernelForEffect(effect.identifier); k && k->measure && !(k->isNeutral && k->isNeutral(effect)))
                        measures = true;
        if (measures) {
            if (waitForAllRows && *waitForAllRows && level == &source.level(0))
                (*waitForAllRows)(level->height);
            measureEffects(source, frame, output);
        }
    }
    return true;
}

TileGeometry RenderPlan::geometryFor(const Tile& tile) const
{
    TileGeometry g = geometry;
    g.du = sxPerI / crop.width();
    g.dv = syPerJ / crop.height();
    g.u0 = u0 + tile.x0 * g.du;
    g.v0 = v0 + tile.y0 * g.dv;
    g.cdu = canvasMap.xi / canvas.width;
    g.cdudy = canvasMap.xj / canvas.width;
    g.cdv = canvasMap.yj / canvas.height;
    g.cdvdx = canvasMap.yi / canvas.height;
    g.cu0 = (canvasMap.x0 + tile.x0 * canvasMap.xi + tile.y0 * canvasMap.xj) / canvas.width;
    g.cv0 = (canvasMap.y0 + tile.x0 * canvasMap.yi + tile.y0 * canvasMap.yj) / canvas.height;
    g.sdu = map.xi / level->width;
    g.sdudy = map.xj / level->width;
    g.sdv = map.yj / level->height;
    g.sdvdx = map.yi / level->height;
    g.su0 = (map.x0 + tile.x0 * map.xi + tile.y0 * map.xj) / level->width;
    g.sv0 = (map.y0 + tile.x0 * map.yi + tile.y0 * map.yj) / level->height;
    return g;
}

void RenderPlan::measureEffects(const SourceImage& source, const FrameGeometry& frame, const OutputOptions& output)
{
    measuredRecipe = std::make_shared<RenderRecipe>(*recipe);
    recipe = measuredRecipe.get();
    // The whole picture, uncropped and unturned, at this render's scale: a crop, a view of
    // part of the picture and the picture itself then all measure the same.
    const int wholeWidth = std::max(1, static_cast<int>(std::lround(canvas.width / sxPerI)));
    const int wholeHeight = std::max(1, static_cast<int>(std::lround(canvas.height / syPerJ)));
    // Samples as close together as cover the picture, up to 8 × 8: a picture with little
    // plain area shows its few plain parts only to samples that reach them.
    constexpr int kSample = 128, kMostAcross = 8;
    const int across = std::clamp((wholeWidth + kSample - 1) / kSample, 1, kMostAcross);
    const int down = std::clamp((wholeHeight + kSample - 1) / kSample, 1, kMostAcross);
    const int sampleWidth = std::min(kSample, wholeWidth), sampleHeight = std::min(kSample, wholeHeight);
    for (size_t li = 0; li < measuredRecipe->layers.size(); ++li)
        for (size_t fi = 0; fi < measuredRecipe->layers[li].filters.size(); ++fi)
            for (size_t ei = 0; ei < measuredRecipe->layers[li].filters[fi].effects.size(); ++ei) {
                EffectSettings& effect = measuredRecipe->layers[li].filters[fi].effects[ei];
                const EffectKernel* kernel = kernelForEffect(effect.identifier);
                if (!kernel || !kernel->measure || (kernel->isNeutral && kernel->isNeutral(effect)))
                    continue;
                // What lies below the effect: the layers below, and this layer's pixels with
                // the filters and effects before it, laid on as they are.
                RenderRecipe below = *measuredRecipe;
                below.layers.resize(li + 1);
                LayerRecipe& layer = below.layers[li];
                layer.filters.resize(fi + 1);
                layer.filters[fi].effects.resize(ei);
                layer.filters[fi].amount = 1.0;
                layer.filters[fi].mask = nullptr;
                layer.filters[fi].blendMode = "Normal";
                layer.amount = 1.0;
                layer.mask = nullptr;
                layer.blendMode = "Normal";
                below.overlayMask = nullptr;
                below.showHotPixels = below.showColdPixels = false;
                RenderPlan whole;
                if (!whole.make(source, frame, &below, {}, wholeWidth, wholeHeight, output, true, nullptr, false))
                    continue;
                std::vector<PixelBuffer> samples;
                std::vector<TileGeometry> geometries;
                PixelBuffer buffer;
                for (int j = 0; j < down; ++j)
                    for (int i = 0; i < across; ++i) {
                        const int x = std::clamp(static_cast<int>((i + 0.5) * wholeWidth / across) - sampleWidth / 2, 0,
                                                 wholeWidth - sampleWidth);
                        const int y = std::clamp(static_cast<int>((j + 0.5) * wholeHeight / down) - sampleHeight / 2, 0,
                                                 wholeHeight - sampleHeight);
                        const int m = whole.margin;
                        const Tile tile { x - m, y - m, sampleWidth + 2 * m, sampleHeight + 2 * m };
                        sample(*whole.level, whole.map, tile, buffer);
                        processStack(below, buffer, whole.geometryFor(tile), nullptr);
                        PixelBuffer& out = samples.emplace_back(sampleWidth, sampleHeight);
                        for (int row = 0; row < sampleHeight; ++row)
                            std::memcpy(out.row(row), buffer.pixel(m, row + m), static_cast<size_t>(sampleWidth) * 4 * sizeof(float));
                        geometries.push_back(whole.geometryFor({ x, y, sampleWidth, sampleHeight }));
                    }
                kernel->measure(effect, samples.data(), geometries.data(), samples.size());
            }
    // The samples (some megabytes) are freed, but the allocator keeps freed memory resident
    // for its next requests, and the tiles ask it for little: it goes back to the system, so
    // that it does not lie resident beside the pictures through the render.
    malloc_trim(0);
}

int RenderPlan::firstStoredRow(int y, int rows) const
{
    // The map is affine: its least value over the strip is at one of the strip's corners.
    double top = INFINITY;
    for (int corner = 0; corner < 4; ++corner) {
        const double i = corner & 1 ? outWidth + margin : -margin, j = corner & 2 ? y + rows + margin : y - margin;
        top = std::min(top, map.y0 + i * map.yi + j * map.yj);
    }
    // Half a pixel back to the sampled row, and one more against rounding.
    if (!std::isfinite(top))
        return 0;
    return static_cast<int>(std::clamp(std::floor(top) - 2, 0.0, static_cast<double>(level->height)));
}

void RenderPlan::renderTile(int x, int y, int cols, int rows, const TileTarget& target,
                            const std::function<void()>& afterReading) const
{
    const Tile tile { x - margin, y - margin, cols + 2 * margin, rows + 2 * margin };
    if (waitForSourceRows) {
        // The lowest stored row any corner of the tile reads, and the one below it.
        double bottom = 0;
        for (int corner = 0; corner < 4; ++corner) {
            const double i = tile.x0 + (corner & 1 ? tile.width : 0), j = tile.y0 + (corner & 2 ? tile.height : 0);
            bottom = std::max(bottom, map.y0 + i * map.yi + j * map.yj);
        }
        (*waitForSourceRows)(static_cast<int>(std::min<double>(level->height, std::ceil(bottom) + 2)));
    }
    if (copiesStoredValues) {
        for (int j = 0; j < rows; ++j)
            std::memcpy(target.first + target.stride * static_cast<size_t>(j), level->row16(y + j) + static_cast<size_t>(x) * 4,
                        static_cast<size_t>(cols) * 4 * sizeof(uint16_t));
        if (afterReading)
            afterReading();
        return;
    }
    thread_local PixelBuffer buffer;
    // A tile kept from an earlier render is read where it is, never copied whole first.
    std::shared_ptr<const PixelBuffer> kept = sampled ? sampled->find(x, y) : nullptr;
    // A tile kept by a render of another size can be cut short at the edge: sample afresh.
    if (kept && (kept->width != tile.width || kept->height != tile.height))
        kept = nullptr;
    if (kept) {
        buffer.resize(kept->width, kept->height);
    } else {
        sample(*level, map, tile, buffer);
        if (sampled)
            sampled->store(x, y, buffer);
    }
    if (afterReading)
        afterReading();
    const TileGeometry g = geometryFor(tile);
    TileGeometry stored;
    stored.sdu = g.sdu;
    stored.sdudy = g.sdudy;
    stored.sdv = g.sdv;
    stored.sdvdx = g.sdvdx;
    stored.su0 = g.su0;
    stored.sv0 = g.sv0;
    if (recipe && !recipe->layers.empty()) {
        processStack(*recipe, buffer, g, kept.get());
        kept = nullptr;
    }
    if (kept && recipe && (recipe->overlayMask || recipe->showHotPixels || recipe->showColdPixels)) {
        std::memcpy(buffer.data.data(), kept->data.data(), kept->data.size() * sizeof(float));
        kept = nullptr;
    }
    if (recipe && recipe->overlayMask)
        overlayMask(*recipe->overlayMask, buffer, stored);
    if (recipe && (recipe->showHotPixels || recipe->showColdPixels))
        markClipping(buffer, recipe->showHotPixels, recipe->showColdPixels);
    writeTile(kept ? *kept : buffer, margin, cols, rows, target, color);
}

} // namespace

gfx::Image render(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipe,
                  const gfx::Rect& roi, int outWidth, int outHeight, const OutputOptions& output, bool uncropped)
{
    RenderPlan plan;
    if (!plan.make(source, frame, recipe, roi, outWidth, outHeight, output, uncropped))
        return {};
    // Every pixel is written by a tile, on the thread that renders it.
    gfx::Image out = gfx::Image::uninitialized(outWidth, outHeight, output.format);
    uint8_t* pixels = out.mutableBytes();
    const size_t stride = out.bytesPerRow(), bpp = out.bytesPerPixel();
    const int across = (outWidth + kTileWidth - 1) / kTileWidth;
    const int down = (outHeight + plan.tileRows - 1) / plan.tileRows;
    WorkerPool::shared().parallelFor(static_cast<size_t>(across) * down, [&](size_t index) {
        const int x = static_cast<int>(index % across) * kTileWidth, y = static_cast<int>(index / across) * plan.tileRows;
        const int cols = std::min(kTileWidth, outWidth - x), rows = std::min(plan.tileRows, outHeight - y);
        plan.renderTile(x, y, cols, rows, { pixels + stride * y + bpp * x, stride, output.format });
    });
    return out;
}

bool renderStrips(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipe, const gfx::Rect& roi,
                  int outWidth, int outHeight, const OutputOptions& output, const StripSink& sink, bool uncropped,
                  const std::function<void(int row)>& waitForSourceRows, const std::function<void(int row)>& sourceRowsDone,
                  gfx::Image* into)
{
    if (into && (into->pixelWidth() != outWidth || into->pixelHeight() != outHeight || into->format() != output.format))
        return false;
    RenderPlan plan;
    if (!plan.make(source, frame, recipe, roi, outWidth, outHeight, output, uncropped, &waitForSourceRows))
        return false;
    if (waitForSourceRows && plan.level == &source.level(0))
        plan.waitForSourceRows = &waitForSourceRows;
    // Rows still being decoded are not kept.
    if (waitForSourceRows)
        plan.sampled = nullptr;
    const int across = (outWidth + kTileWidth - 1) / kTileWidth;
    const int strips = (outHeight + plan.tileRows - 1) / plan.tileRows;
    // A ring of strip buffers: tiles of a strip more than a ring ahead of the one being
    // delivered wait, so memory stays at a few strips however slow the sink is. Two tiles
    // a thread keep every thread busy; a wide picture has that many in a few strips.
    // Rendered straight into a whole picture, the strips need no buffers of their own, but
    // tiles still go no further ahead, so the source rows behind them are given back as the
    // render moves down.
    const int ring = std::max(4, (static_cast<int>(WorkerPool::shared().threadCount()) * 2 + across - 1) / across + 2);
    struct Slot {
        gfx::Image image;
        std::atomic<int> remaining { 0 };
    };
    std::vector<Slot> slots(static_cast<size_t>(std::min(ring, strips)));
    if (!into)
        for (auto& slot : slots)
            slot.image = gfx::Image::uninitialized(outWidth, plan.tileRows, output.format);
    uint8_t* const intoPixels = into ? into->mutableBytes() : nullptr;
    const size_t intoStride = into ? into->bytesPerRow() : 0;
    std::mutex mutex;
    std::condition_variable freed;
    int delivered = 0;       // strips handed to the sink
    bool delivering = false; // a thread is in the sink
    bool ok = true;
    std::vector<char> done(static_cast<size_t>(strips), 0);
    for (int s = 0; s < static_cast<int>(slots.size()); ++s)
        slots[s].remaining = across;
    // Of the full-size level: the first stored row that strip s or any strip after it reads.
    std::vector<int> firstRowFrom;
    if (sourceRowsDone && plan.level == &source.level(0)) {
        firstRowFrom.assign(static_cast<size_t>(strips) + 1, plan.level->height);
        for (int s = strips - 1; s >= 0; --s)
            firstRowFrom[static_cast<size_t>(s)]
                = std::min(firstRowFrom[static_cast<size_t>(s) + 1],
                           plan.firstStoredRow(s * plan.tileRows, std::min(plan.tileRows, outHeight - s * plan.tileRows)));
    }
    // A tile reads the source only to sample it, first thing, and works on its own copy
    // after: once every tile of the strips down to s has sampled, no tile still to come reads
    // the rows above firstRowFrom[s + 1], and they are given back while the tiles still work.
    std::vector<std::atomic<int>> sampledTiles(firstRowFrom.empty() ? 0 : static_cast<size_t>(strips));
    std::mutex sampledMutex;
    int sampledStrips = 0; // the strips from the top whose every tile has sampled
    WorkerPool::shared().parallelFor(static_cast<size_t>(across) * strips, [&](size_t index) {
        const int strip = static_cast<int>(index / across);
        const int x = static_cast<int>(index % across) * kTileWidth, y = strip * plan.tileRows;
        const int cols = std::min(kTileWidth, outWidth - x), rows = std::min(plan.tileRows, outHeight - y);
        Slot& slot = slots[static_cast<size_t>(strip) % slots.size()];
        const auto afterReading = [&] {
            if (firstRowFrom.empty())
                return; // no source rows to give back
            if (sampledTiles[static_cast<size_t>(strip)].fetch_add(1) + 1 != across)
                return;
            std::lock_guard lock(sampledMutex);
            const int before = sampledStrips;
            while (sampledStrips < strips && sampledTiles[static_cast<size_t>(sampledStrips)].load() == across)
                ++sampledStrips;
            if (sampledStrips != before)
                sourceRowsDone(firstRowFrom[static_cast<size_t>(sampledStrips)]);
        };
        {
            std::unique_lock lock(mutex);
            freed.wait(lock, [&] { return strip < delivered + static_cast<int>(slots.size()); });
        }
        // The tile's first row: in the whole picture, or in the strip's buffer.
        uint8_t* pixels = into ? intoPixels + intoStride * static_cast<size_t>(y) : slot.image.mutableBytes();
        const size_t stride = into ? intoStride : slot.image.bytesPerRow();
        const size_t bpp = into ? into->bytesPerPixel() : slot.image.bytesPerPixel();
        plan.renderTile(x, y, cols, rows, { pixels + bpp * x, stride, output.format }, afterReading);
        if (slot.remaining.fetch_sub(1) != 1)
            return;
        // The strip is complete: hand over every complete strip in order, one thread at a time.
        std::unique_lock lock(mutex);
        done[static_cast<size_t>(strip)] = 1;
        if (delivering)
            return;
        delivering = true;
        while (delivered < strips && done[static_cast<size_t>(delivered)]) {
            const int next = delivered;
            Slot& ready = slots[static_cast<size_t>(next) % slots.size()];
            const int readyRows = std::min(plan.tileRows, outHeight - next * plan.tileRows);
            lock.unlock();
            const bool accepted = !ok ? false : sink(into ? *into : ready.image, next * plan.tileRows, readyRows);
            lock.lock();
            ok = ok && accepted;
            ready.remaining = across;
            ++delivered;
            freed.notify_all();
        }
        delivering = false;
    });
    return ok;
}

} // namespace vxcore
