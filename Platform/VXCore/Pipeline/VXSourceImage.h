#pragma once

#include "Image.h"
#include "PixelMemory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vxcore {

class SamplingCache;

// The decoded original, in its stored orientation, as linear light in 16-bit RGBA
// (straight alpha), with a pyramid of reduced levels (each half the size of the one
// before) that previews sample from. Immutable once built; shared by processors and copies.
class SourceImage {
public:
    // A level holds linear 16-bit RGBA, or (the full-size level of an 8-bit picture) the
    // decoded 8-bit sRGB pixels themselves, linearized as they are read.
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

        bool isEncoded8() const { return !encoded8.isEmpty(); }
        const uint16_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
        const uint8_t* row8(int y) const { return encoded8.row(y); }
        // One pixel as linear floats (0..1).
        void linearPixel(int x, int y, float out[4]) const;
    };

    // Linearizes an encoded sRGB image (any pixel format; a float image is taken as linear
    // already when floatIsLinear). Reduced levels are made down to a longer side of about
    // minimumSide pixels.
    static std::shared_ptr<SourceImage> create(const gfx::Image& image, int minimumSide = 96, bool floatIsLinear = false);

    int width() const { return m_levels.empty() ? 0 : m_levels[0].width; }
    int height() const { return m_levels.empty() ? 0 : m_levels[0].height; }
    int levelCount() const { return static_cast<int>(m_levels.size()); }
    const Level& level(int index) const { return m_levels[index]; }
    // The coarsest level that still has at least `scale` pixels per full-size pixel.
    int levelForScale(double scale) const;
    size_t byteCount() const;
    // Tiles sampled for renders at preview sizes, kept for the renders that follow (each
    // move of a slider samples the same pixels again); made on first use, freed with the
    // picture.
    SamplingCache& samplingCache() const;

private:
    std::vector<Level> m_levels;
    mutable std::once_flag m_samplingCacheMade;
    mutable std::shared_ptr<SamplingCache> m_samplingCache;
};

} // namespace vxcore
