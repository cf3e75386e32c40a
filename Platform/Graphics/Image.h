#pragma once

#include "Color.h"
#include "Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

// Pixel layouts. Every format stores four channels in the order R, G, B, A in memory.
enum class PixelFormat {
    RGBA8Premultiplied, // 8 bits per channel, colour premultiplied by alpha
    RGBA8,              // 8 bits per channel, straight (unpremultiplied) alpha
    RGBA16,             // native-endian uint16 per channel, straight alpha
    RGBAFloat32,        // float per channel, straight alpha, no colour-space conversion:
                        // the values are whatever the caller puts (may exceed 0..1)
};

size_t bytesPerPixel(PixelFormat format);
const char* pixelFormatName(PixelFormat format);

// Resampling quality, used by Image::scaled and GraphicsContext::drawImage.
enum class Interpolation {
    None,   // nearest neighbour
    Low,    // bilinear
    High,   // area averaging when shrinking, bicubic-like smoothing when growing
};

// A bitmap: pixel size, point size (pixels / backing scale) and one pixel format.
//
// Rows are stored top-down: row 0 is the TOP row of the picture, as in every image file
// format, even though geometry elsewhere is y-up. Pixel coordinates (x, y) given to the
// methods here are in that top-left based pixel space. GraphicsContext converts when it
// draws into or from an image, so drawing code never sees the difference.
//
// Image is a value: copies share the pixel buffer, and the first write through a copy
// (mutableBytes, setPixel, ...) detaches it (copy on write). Not safe to write one image
// from several threads at once; distinct copies may be used on distinct threads.
class Image {
public:
    Image(); // empty
    // Zero-filled (transparent black) pixels; an empty image when a side is not positive.
    Image(int widthPx, int heightPx, PixelFormat format, double backingScale = 1.0);
    // Pixels left as the allocator gives them, for a caller that writes every one (the
    // first write then also is the first touch of the memory).
    static Image uninitialized(int widthPx, int heightPx, PixelFormat format, double backingScale = 1.0);
    // Copies rows of bytesPerRow bytes each (rows top-down) from pixels.
    static Image fromData(int widthPx, int heightPx, PixelFormat format, const void* pixels,
                          size_t bytesPerRow, double backingScale = 1.0);

    bool isEmpty() const;
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }
    PixelFormat format() const { return m_format; }
    double backingScale() const { return m_scale; }
    void setBackingScale(double scale);
    // Size in points: pixels divided by the backing scale.
    Size size() const;

    size_t bytesPerPixel() const { return gfx::bytesPerPixel(m_format); }
    size_t bytesPerRow() const; // rows are tightly packed
    size_t byteCount() const { return bytesPerRow() * static_cast<size_t>(m_height); }

    // Raw storage, rows top-down. mutableBytes() detaches a shared buffer first.
    uint8_t* mutableBytes();
    const uint8_t* bytes() const;
    uint8_t* mutableRow(int y);
    const uint8_t* row(int y) const;
    // Typed rows; valid only for the matching format (nullptr otherwise).
    uint16_t* mutableRow16(int y);
    const uint16_t* row16(int y) const;
    float* mutableRowFloat(int y);
    const float* rowFloat(int y) const;

    // One pixel as a straight-alpha colour (any format); out of range reads transparent.
    Color pixel(int x, int y) const;
    void setPixel(int x, int y, const Color& color); // out of range does nothing
    void fill(const Color& color);

    Image converted(PixelFormat format) const;
    // The pixels in rect (top-left based pixel space), clipped to the image.
    Image cropped(const IntRect& pixelRect) const;
    Image scaled(int widthPx, int heightPx, Interpolation quality = Interpolation::High) const;
    Image flippedHorizontally() const;
    Image flippedVertically() const;
    // Turns the picture by quarter turns clockwise (negative turns are counter-clockwise).
    Image rotated90(int quarterTurnsClockwise) const;

    // PNG: 8-bit formats write 8-bit RGBA, RGBA16 and float write 16-bit RGBA (float is
    // clamped to 0..1). Reading gives RGBA8Premultiplied for 8-bit files and RGBA16 for
    // 16-bit ones; an unreadable file gives an empty image and an error in the log.
    std::vector<uint8_t> pngData() const;
    static Image fromPNGData(const std::vector<uint8_t>& data);
    static Image fromPNGData(const uint8_t* data, size_t size);
    bool writePNG(const std::string& path) const; // via a temporary file, then rename
    static Image readPNG(const std::string& path);

    // Renders Images/<name>.svg from the resources at pointSize (in points) and
    // backingScale, cached by name, size and scale. A missing or broken image logs an
    // error and gives an empty image. The name must be a plain file name (no separators).
    static Image named(const std::string& name, Size pointSize, double backingScale = 1.0);
    // At the size the SVG declares.
    static Image named(const std::string& name, double backingScale = 1.0);
    // Folder the named images come from; default the bundle's Resources/Images.
    static void setNamedImageSearchPath(const std::string& folder);
    static std::string namedImageSearchPath();
    static void clearNamedImageCache();

    // Same size, format and bytes (backing scale ignored). Exact.
    bool hasSamePixels(const Image& other) const;

private:
    struct Buffer;
    void detach();

    int m_width = 0;
    int m_height = 0;
    PixelFormat m_format = PixelFormat::RGBA8Premultiplied;
    double m_scale = 1.0;
    std::shared_ptr<Buffer> m_buffer;
};

} // namespace gfx
