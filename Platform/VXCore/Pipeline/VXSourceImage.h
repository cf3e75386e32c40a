#pragma once

#include "Image.h"
#include "PixelMemory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gfx {
class ColorSpace;
}

namespace vxcore {

class SamplingCache;

// The decoded original, in its stored orientation, as linear light in 16-bit RGBA
// (straight alpha), with a pyramid of reduced levels (each half the size of the one
// before) that previews sample from. Immutable once built; shared by processors and copies.
class SourceImage {
public:
    // A level holds linear 16-bit RGBA, or (the full-size level of an 8- or 16-bit picture)
    // the decoded encoded pixels themselves, linearized as they are read: a full-size render
    // of an unedited picture gives its own values back.
    // Pixel storage that is not cleared on allocation: the threads that fill it touch its
    // memory first, which keeps page faults off a single thread. Large levels come from the
    // 2 MiB-aligned pixel memory (huge pages where the system has them, blocks of a
    // repeated size reused).
    struct Pixels16 {
        gfx::TypedPixelMemory<uint16_t> memory;
        size_t count = 0;
        void resize(size_t n)
        {
            memory.resize(n);
            count = n;
        }
        uint16_t* data() { return memory.data(); }
        const uint16_t* data() const { return memory.data(); }
        size_t size() const { return count; }
    };

    struct Level {
        int width = 0;
        int height = 0;
        Pixels16 pixels;      // RGBA, rows top-down
        gfx::Image encoded8;          // RGBA8 straight alpha, when set
        gfx::Image encoded16;         // RGBA16 straight alpha, when set
        // Of encoded16: each channel's 65536 values to linear light, one table after the
        // other (red, green, blue); null: the sRGB curve.
        const float* linear16 = nullptr;

        bool isEncoded8() const { return !encoded8.isEmpty(); }
        bool isEncoded16() const { return !encoded16.isEmpty(); }
        const float* linearTable16(int channel) const;
        const uint16_t* row16(int y) const { return encoded16.row16(y); }
        const uint16_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
        const uint8_t* row8(int y) const { return encoded8.row(y); }
        // One pixel as linear floats (0..1).
        void linearPixel(int x, int y, float out[4]) const;
    };

    // Linearizes an encoded sRGB image (any pixel format; a float image is taken as linear
    // already when floatIsLinear). Reduced levels are made down to a longer side of about
    // minimumSide pixels.
    // With keepEncoded16, a 16-bit image's full-size level keeps its encoded values (a
    // decoded picture, whose darkest steps linear 16-bit values would lose); otherwise it is
    // linearized like the reduced levels.
    // linear16 (3 x 65536 values, see Level::linear16) takes such kept values to linear
    // light by their own tone curves instead of the sRGB one.
    static std::shared_ptr<SourceImage> create(const gfx::Image& image, int minimumSide = 96, bool floatIsLinear = false,
                                               bool keepEncoded16 = false,
                                               std::shared_ptr<const std::vector<float>> linear16 = nullptr);

    // The colour space the picture's encoded values are in: null for sRGB. Renders work on
    // those values as they are and convert only where the output asks for another space.
    // Set once, before the picture is shared.
    const std::shared_ptr<const gfx::ColorSpace>& colorSpace() const { return m_colorSpace; }
    void setColorSpace(std::shared_ptr<const gfx::ColorSpace> space) { m_colorSpace = std::move(space); }
    // The colour space of the file the picture came from, where its values were re-encoded
    // (see colorSpace); the picture's own space is written in it. Null: colorSpace.
    const std::shared_ptr<const gfx::ColorSpace>& fileColorSpace() const
    {
        return m_fileColorSpace ? m_fileColorSpace : m_colorSpace;
    }
    void setFileColorSpace(std::shared_ptr<const gfx::ColorSpace> space) { m_fileColorSpace = std::move(space); }

    int width() const { return m_levels.empty() ? 0 : m_levels[0].width; }
    int height() const { return m_levels.empty() ? 0 : m_levels[0].height; }
    int levelCount() const { return static_cast<int>(m_levels.size()); }
    // A level's pixels. Of a picture made with createDeferred, the levels larger than the
    // reduced decode are made (from the full decode) the first time one is asked for.
    const Level& level(int index) const
    {
        if (m_deferredFrom > 0 && !m_exact.load(std::memory_order_acquire)) {
            if (index >= m_deferredFrom)
                return m_quick[index - m_deferredFrom];
            makeExact();
        }
        return m_levels[index];
    }
    // The coarsest level that still has at least `scale` pixels per full-size pixel.
    int levelForScale(double scale) const;
    size_t byteCount() const;
    // Tiles sampled for renders at preview sizes, kept for the renders that follow (each
    // move of a slider samples the same pixels again); made on first use, freed with the
    // picture.
    SamplingCache& samplingCache() const;

    // A picture whose size is known and whose smaller levels start from `reduced` (a
    // decode at 1/2^k of the size, as JPEG's DCT scaling gives), while the full-size
    // pixels come from decodeFull the first time anything asks for a larger level (a zoom
    // past the reduced size, a full-size render, a reader of the picture's own pixels).
    // From then on every level is exactly what create() makes of the full decode. When
    // the reduced image is not a level of the picture's pyramid, or the full decode fails,
    // it is treated as create() would (the reduced pixels scaled up on failure, so that
    // every level has pixels).
    static std::shared_ptr<SourceImage> createDeferred(int width, int height, const gfx::Image& reduced,
                                                       std::function<gfx::Image()> decodeFull, int minimumSide = 96);
    // Makes every level exact (decoding the full size when that waits); a no-op otherwise.
    void makeExact() const;
    // Whether the full-size pixels are there (always, but for a deferred picture not yet asked).
    bool hasFullSize() const { return m_deferredFrom == 0 || m_exact.load(std::memory_order_acquire); }

    // Of a deferred picture: the full-size pixels decoded row by row into a caller's RGBA8
    // buffer (rowsDone(n) once the first n rows are there), so that a one-off full-size
    // render (an export) can overlap the decode and leave the picture deferred. Set once,
    // before the picture is shared; empty when not given or once the picture is exact.
    using RowDecoder = std::function<bool(uint8_t* pixels, size_t stride, const std::function<void(int)>& rowsDone,
                                          std::string& error)>;
    void setRowDecoder(RowDecoder decoder) { m_rowDecoder = std::move(decoder); }
    RowDecoder rowDecoder() const { return hasFullSize() ? RowDecoder() : m_rowDecoder; }

private:
    std::vector<Level> m_levels;
    mutable std::once_flag m_samplingCacheMade;
    mutable std::shared_ptr<SamplingCache> m_samplingCache;
    // A deferred picture: the levels from m_deferredFrom on, made from the reduced decode,
    // serve until m_exact; until then m_levels holds only the levels' sizes, and makeExact
    // fills in their pixels once (never their sizes, which others may be reading).
    int m_deferredFrom = 0;
    std::vector<Level> m_quick;
    mutable std::function<gfx::Image()> m_decodeFull;
    RowDecoder m_rowDecoder;
    mutable std::once_flag m_exactMade;
    mutable std::atomic<bool> m_exact { false };
    int m_minimumSide = 96;
    std::shared_ptr<const gfx::ColorSpace> m_colorSpace;
    std::shared_ptr<const gfx::ColorSpace> m_fileColorSpace;
    std::shared_ptr<const std::vector<float>> m_linear16;
};

} // namespace vxcore
