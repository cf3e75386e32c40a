#include "VXSourceImage.h"

#include "VXPixelBuffer.h"
#include "VXSamplingCache.h"
#include "VXWorkerPool.h"

#include <algorithm>
#include <cmath>

namespace vxcore {

namespace {

inline uint16_t toLinear16(float v)
{
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

void linearizeRows(const gfx::Image& image, SourceImage::Level& level, int y0, int y1, bool floatIsLinear)
{
    const float* from8 = color::srgb8ToLinearTable();
    const float* from16 = color::srgb16ToLinearTable();
    const int w = image.pixelWidth();
    for (int y = y0; y < y1; ++y) {
        uint16_t* dst = level.pixels.data() + static_cast<size_t>(y) * w * 4;
        switch (image.format()) {
        case gfx::PixelFormat::RGBA8Premultiplied: {
            const uint8_t* src = image.row(y);
            for (int x = 0; x < w; ++x, src += 4, dst += 4) {
                uint8_t a = src[3];
                for (int c = 0; c < 3; ++c) {
                    int v = a == 0 ? 0 : (a == 255 ? src[c] : std::min(255, (src[c] * 255 + a / 2) / a));
                    dst[c] = toLinear16(from8[v]);
                }
                dst[3] = static_cast<uint16_t>(a * 257);
            }
            break;
        }
        case gfx::PixelFormat::RGBA8: {
            const uint8_t* src = image.row(y);
            for (int x = 0; x < w; ++x, src += 4, dst += 4) {
                for (int c = 0; c < 3; ++c)
                    dst[c] = toLinear16(from8[src[c]]);
                dst[3] = static_cast<uint16_t>(src[3] * 257);
            }
            break;
        }
        case gfx::PixelFormat::RGBA16: {
            const uint16_t* src = image.row16(y);
            for (int x = 0; x < w; ++x, src += 4, dst += 4) {
                for (int c = 0; c < 3; ++c)
                    dst[c] = toLinear16(from16[src[c]]);
                dst[3] = src[3];
            }
            break;
        }
        case gfx::PixelFormat::RGBAFloat32: {
            const float* src = image.rowFloat(y);
            for (int x = 0; x < w; ++x, src += 4, dst += 4) {
                for (int c = 0; c < 3; ++c)
                    dst[c] = toLinear16(floatIsLinear ? src[c] : color::srgbToLinear(std::clamp(src[c], 0.0f, 1.0f)));
                dst[3] = toLinear16(src[3]);
            }
            break;
        }
        }
    }
}

// Half size from an 8-bit encoded level: each source pixel linearized, then averaged.
SourceImage::Level reduceEncoded(const SourceImage::Level& from)
{
    SourceImage::Level to;
    to.width = std::max(1, (from.width + 1) / 2);
    to.height = std::max(1, (from.height + 1) / 2);
    to.pixels.resize(static_cast<size_t>(to.width) * to.height * 4);
    const float* lut = color::srgb8ToLinearTable();
    const size_t bands = static_cast<size_t>((to.height + 15) / 16);
    WorkerPool::shared().parallelFor(bands, [&](size_t band) {
        int y0 = static_cast<int>(band) * 16, y1 = std::min(to.height, y0 + 16);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* r0 = from.row8(std::min(2 * y, from.height - 1));
            const uint8_t* r1 = from.row8(std::min(2 * y + 1, from.height - 1));
            uint16_t* dst = to.pixels.data() + static_cast<size_t>(y) * to.width * 4;
            for (int x = 0; x < to.width; ++x) {
                int xa = std::min(2 * x, from.width - 1) * 4, xb = std::min(2 * x + 1, from.width - 1) * 4;
                for (int c = 0; c < 3; ++c)
                    dst[x * 4 + c] = toLinear16((lut[r0[xa + c]] + lut[r0[xb + c]] + lut[r1[xa + c]] + lut[r1[xb + c]]) * 0.25f);
                dst[x * 4 + 3] = static_cast<uint16_t>((r0[xa + 3] + r0[xb + 3] + r1[xa + 3] + r1[xb + 3]) * 257 / 4);
            }
        }
    });
    return to;
}

// Half size from a 16-bit encoded level: each source pixel linearized to 16 bits as a
// linear level holds it, then averaged as linear levels are.
SourceImage::Level reduceEncoded16(const SourceImage::Level& from)
{
    SourceImage::Level to;
    to.width = std::max(1, (from.width + 1) / 2);
    to.height = std::max(1, (from.height + 1) / 2);
    to.pixels.resize(static_cast<size_t>(to.width) * to.height * 4);
    const float* lut[3] = { from.linearTable16(0), from.linearTable16(1), from.linearTable16(2) };
    const size_t bands = static_cast<size_t>((to.height + 15) / 16);
    WorkerPool::shared().parallelFor(bands, [&](size_t band) {
        int y0 = static_cast<int>(band) * 16, y1 = std::min(to.height, y0 + 16);
        for (int y = y0; y < y1; ++y) {
            const uint16_t* r0 = from.row16(std::min(2 * y, from.height - 1));
            const uint16_t* r1 = from.row16(std::min(2 * y + 1, from.height - 1));
            uint16_t* dst = to.pixels.data() + static_cast<size_t>(y) * to.width * 4;
            for (int x = 0; x < to.width; ++x) {
                int xa = std::min(2 * x, from.width - 1) * 4, xb = std::min(2 * x + 1, from.width - 1) * 4;
                for (int c = 0; c < 3; ++c)
                    dst[x * 4 + c] = static_cast<uint16_t>((toLinear16(lut[c][r0[xa + c]]) + toLinear16(lut[c][r0[xb + c]])
                                                            + toLinear16(lut[c][r1[xa + c]]) + toLinear16(lut[c][r1[xb + c]]) + 2)
                                                           / 4);
                dst[x * 4 + 3] = static_cast<uint16_t>((r0[xa + 3] + r0[xb + 3] + r1[xa + 3] + r1[xb + 3] + 2) / 4);
            }
        }
    });
    return to;
}

SourceImage::Level reduce(const SourceImage::Level& from)
{
    if (from.isEncoded8())
        return reduceEncoded(from);
    if (from.isEncoded16())
        return reduceEncoded16(from);
    SourceImage::Level to;
    to.width = std::max(1, (from.width + 1) / 2);
    to.height = std::max(1, (from.height + 1) / 2);
    to.pixels.resize(static_cast<size_t>(to.width) * to.height * 4);
    const size_t bands = static_cast<size_t>((to.height + 15) / 16);
    WorkerPool::shared().parallelFor(bands, [&](size_t band) {
        int y0 = static_cast<int>(band) * 16, y1 = std::min(to.height, y0 + 16);
        for (int y = y0; y < y1; ++y) {
            const uint16_t* r0 = from.row(std::min(2 * y, from.height - 1));
            const uint16_t* r1 = from.row(std::min(2 * y + 1, from.height - 1));
            uint16_t* dst = to.pixels.data() + static_cast<size_t>(y) * to.width * 4;
            for (int x = 0; x < to.width; ++x) {
                int xa = std::min(2 * x, from.width - 1) * 4, xb = std::min(2 * x + 1, from.width - 1) * 4;
                for (int c = 0; c < 4; ++c)
                    dst[x * 4 + c] = static_cast<uint16_t>((r0[xa + c] + r0[xb + c] + r1[xa + c] + r1[xb + c] + 2) / 4);
            }
        }
    });
    return to;
}

} // namespace

std::shared_ptr<SourceImage> SourceImage::create(const gfx::Image& image, int minimumSide, bool floatIsLinear,
                                                 bool keepEncoded16, std::shared_ptr<const std::vector<float>> linear16)
{
    auto source = std::make_shared<SourceImage>();
    if (image.isEmpty())
        return source;
    Level base;
    base.width = image.pixelWidth();
    base.height = image.pixelHeight();
    if (image.format() == gfx::PixelFormat::RGBA8) {
        // 8-bit pictures are read in place: no copy of the full-size pixels.
        base.encoded8 = image;
        source->m_levels.push_back(std::move(base));
        while (std::max(source->m_levels.back().width, source->m_levels.back().height) > 2 * minimumSide)
            source->m_levels.push_back(reduce(source->m_levels.back()));
        return source;
    }
    if (image.format() == gfx::PixelFormat::RGBA16 && keepEncoded16) {
        // So are 16-bit ones: linear 16-bit values would lose the darkest tones' steps.
        base.encoded16 = image;
        if (linear16 && linear16->size() == 3 * 65536) {
            source->m_linear16 = std::move(linear16);
            base.linear16 = source->m_linear16->data();
        }
        source->m_levels.push_back(std::move(base));
        while (std::max(source->m_levels.back().width, source->m_levels.back().height) > 2 * minimumSide)
            source->m_levels.push_back(reduce(source->m_levels.back()));
        return source;
    }
    base.pixels.resize(static_cast<size_t>(base.width) * base.height * 4);
    const int bandRows = 32;
    const size_t bands = static_cast<size_t>((base.height + bandRows - 1) / bandRows);
    WorkerPool::shared().parallelFor(bands, [&](size_t band) {
        int y0 = static_cast<int>(band) * bandRows;
        linearizeRows(image, base, y0, std::min(base.height, y0 + bandRows), floatIsLinear);
    });
    source->m_levels.push_back(std::move(base));
    while (std::max(source->m_levels.back().width, source->m_levels.back().height) > 2 * minimumSide)
        source->m_levels.push_back(reduce(source->m_levels.back()));
    return source;
}

const float* SourceImage::Level::linearTable16(int channel) const
{
    return linear16 ? linear16 + static_cast<size_t>(channel) * 65536 : color::srgb16ToLinearTable();
}

void SourceImage::Level::linearPixel(int x, int y, float out[4]) const
{
    if (isEncoded8()) {
        const float* lut = color::srgb8ToLinearTable();
        const uint8_t* p = row8(y) + x * 4;
        out[0] = lut[p[0]]; out[1] = lut[p[1]]; out[2] = lut[p[2]]; out[3] = p[3] / 255.0f;
        return;
    }
    if (isEncoded16()) {
        const uint16_t* p = row16(y) + x * 4;
        for (int c = 0; c < 3; ++c)
            out[c] = linearTable16(c)[p[c]];
        out[3] = p[3] / 65535.0f;
        return;
    }
    const uint16_t* p = row(y) + x * 4;
    for (int c = 0; c < 4; ++c)
        out[c] = p[c] / 65535.0f;
}

SamplingCache& SourceImage::samplingCache() const
{
    std::call_once(m_samplingCacheMade, [this] { m_samplingCache = std::make_shared<SamplingCache>(); });
    return *m_samplingCache;
}

int SourceImage::levelForScale(double scale) const
{
    if (!(scale > 0) || m_levels.empty())
        return 0;
    int level = static_cast<int>(std::floor(std::log2(1.0 / scale) + 1e-9));
    return std::clamp(level, 0, levelCount() - 1);
}

size_t SourceImage::byteCount() const
{
    size_t n = 0;
    for (const auto& l : m_levels)
        n += l.pixels.size() * sizeof(uint16_t) + l.encoded8.byteCount() + l.encoded16.byteCount();
    for (const auto& l : m_quick)
        n += l.pixels.size() * sizeof(uint16_t) + l.encoded8.byteCount() + l.encoded16.byteCount();
    return n;
}

} // namespace vxcore

namespace vxcore {

namespace {

// The levels create() makes of a picture of this size: each half the one before (rounded
// up), down to a longer side of about minimumSide.
std::vector<std::pair<int, int>> levelSizes(int width, int height, int minimumSide)
{
    std::vector<std::pair<int, int>> sizes { { width, height } };
    while (std::max(sizes.back().first, sizes.back().second) > 2 * minimumSide)
        sizes.push_back({ std::max(1, (sizes.back().first + 1) / 2), std::max(1, (sizes.back().second + 1) / 2) });
    return sizes;
}

} // namespace

std::shared_ptr<SourceImage> SourceImage::createDeferred(int width, int height, const gfx::Image& reduced,
                                                         std::function<gfx::Image()> decodeFull, int minimumSide)
{
    const auto sizes = levelSizes(width, height, minimumSide);
    int from = 0;
    for (size_t i = 1; i < sizes.size(); ++i) {
        if (sizes[i].first == reduced.pixelWidth() && sizes[i].second == reduced.pixelHeight()) {
            from = static_cast<int>(i);
            break;
        }
    }
    if (from == 0 || reduced.format() != gfx::PixelFormat::RGBA8 || !decodeFull) {
        gfx::Image full = decodeFull ? decodeFull() : gfx::Image();
        return create(full.pixelWidth() == width && full.pixelHeight() == height ? full : reduced, minimumSide);
    }
    // The reduced pyramid, as create() makes one, its levels numbered from `from`.
    auto quick = create(reduced, minimumSide);
    auto source = std::make_shared<SourceImage>();
    source->m_minimumSide = minimumSide;
    for (const auto& [w, h] : sizes) {
        Level level;
        level.width = w;
        level.height = h;
        source->m_levels.push_back(std::move(level));
    }
    for (int i = 0; i < quick->levelCount() && from + i < source->levelCount(); ++i)
        source->m_quick.push_back(std::move(quick->m_levels[static_cast<size_t>(i)]));
    // A level the reduced pyramid lacks (it stops by its own size) cannot happen when both
    // halve alike; should it, the exact levels serve.
    if (from + static_cast<int>(source->m_quick.size()) != source->levelCount()) {
        gfx::Image full = decodeFull();
        return create(full.pixelWidth() == width && full.pixelHeight() == height ? full : reduced.scaled(width, height, gfx::Interpolation::High),
                      minimumSide);
    }
    source->m_deferredFrom = from;
    source->m_decodeFull = std::move(decodeFull);
    return source;
}

void SourceImage::makeExact() const
{
    if (m_deferredFrom == 0)
        return;
    std::call_once(m_exactMade, [this] {
        gfx::Image full = m_decodeFull();
        m_decodeFull = nullptr;
        const int w = m_levels[0].width, h = m_levels[0].height;
        if (full.pixelWidth() != w || full.pixelHeight() != h) {
            // The file could not be read again as it was: the reduced pixels, scaled up,
            // keep every level drawable.
            full = m_quick.front().encoded8.scaled(w, h, gfx::Interpolation::High);
        }
        auto exact = create(full, m_minimumSide);
        auto& levels = const_cast<std::vector<Level>&>(m_levels);
        for (int i = 0; i < levelCount() && i < exact->levelCount(); ++i) {
            levels[i].pixels = std::move(exact->m_levels[i].pixels);
            levels[i].encoded8 = std::move(exact->m_levels[i].encoded8);
            levels[i].encoded16 = std::move(exact->m_levels[i].encoded16);
        }
        // Tiles sampled from the reduced levels are not the exact pixels.
        samplingCache().clear();
        m_exact.store(true, std::memory_order_release);
    });
}

} // namespace vxcore
