#include "CodecSupport.h"

#include <algorithm>
#include <sstream>

namespace gfx::codec {

BlockReducer::BlockReducer(int width, int height, int factor, bool sixteen)
    : m_width(width), m_factor(factor), m_sixteen(sixteen), m_outWidth((width + factor - 1) / factor),
      m_image(m_outWidth, (height + factor - 1) / factor, sixteen ? PixelFormat::RGBA16 : PixelFormat::RGBA8),
      m_sums(size_t(m_outWidth) * 5, 0)
{
}

int BlockReducer::factorFor(int width, int height, int minimumLongSide)
{
    if (minimumLongSide <= 0) return 1;
    return std::max(1, std::max(width, height) / minimumLongSide);
}

void BlockReducer::addRow(int y, const uint8_t* row)
{
    for (int x = 0; x < m_width; ++x) {
        uint64_t r, g, b, a;
        if (m_sixteen) {
            const uint16_t* p = reinterpret_cast<const uint16_t*>(row) + size_t(x) * 4;
            r = p[0], g = p[1], b = p[2], a = p[3];
        } else {
            const uint8_t* p = row + size_t(x) * 4;
            r = p[0], g = p[1], b = p[2], a = p[3];
        }
        uint64_t* s = &m_sums[size_t(x / m_factor) * 5];
        s[0] += r * a, s[1] += g * a, s[2] += b * a, s[3] += a, s[4] += 1;
    }
    if ((y + 1) % m_factor == 0) flush(y / m_factor);
}

Image BlockReducer::finish(int rows)
{
    if (rows % m_factor != 0) flush(rows / m_factor);
    const int outRows = (rows + m_factor - 1) / m_factor;
    if (outRows == m_image.pixelHeight()) return std::move(m_image);
    if (outRows == 0) return Image();
    return Image::fromData(m_image.pixelWidth(), outRows, m_image.format(), m_image.bytes(), m_image.bytesPerRow());
}

void BlockReducer::flush(int outY)
{
    uint8_t* out = m_image.mutableRow(outY);
    for (int x = 0; x < m_outWidth; ++x) {
        uint64_t* s = &m_sums[size_t(x) * 5];
        const uint64_t count = std::max<uint64_t>(s[4], 1);
        uint64_t v[4] = {0, 0, 0, (s[3] + count / 2) / count};
        if (s[3] > 0)
            for (int c = 0; c < 3; ++c) v[c] = (s[c] + s[3] / 2) / s[3];
        for (int c = 0; c < 4; ++c) {
            if (m_sixteen) reinterpret_cast<uint16_t*>(out)[size_t(x) * 4 + size_t(c)] = uint16_t(v[c]);
            else out[size_t(x) * 4 + size_t(c)] = uint8_t(v[c]);
        }
        std::fill(s, s + 5, 0);
    }
}

std::string checkLimits(uint64_t width, uint64_t height, uint64_t bytesPerPixel, const DecodeLimits& limits)
{
    if (width == 0 || height == 0) return "image has no pixels";
    const uint64_t pixels = width * height; // both sides are at most 2^32, no overflow
    if (pixels > limits.maxPixels || (pixels / width != height)) {
        std::ostringstream out;
        out << "image too large: " << width << " x " << height << " pixels is over the limit of "
            << limits.maxPixels / 1000000.0 << " megapixels";
        return out.str();
    }
    if (bytesPerPixel != 0 && pixels > limits.maxBytes / bytesPerPixel) {
        std::ostringstream out;
        out << "image too large: " << width << " x " << height << " pixels would need "
            << pixels * bytesPerPixel / (1024.0 * 1024.0) << " MB, over the limit of "
            << limits.maxBytes / (1024.0 * 1024.0) << " MB";
        return out.str();
    }
    return {};
}

PixelFormat pixelFormatFor(ImageDepth depth, int nativeBitsPerSample, bool nativeFloat)
{
    switch (depth) {
    case ImageDepth::Eight: return PixelFormat::RGBA8;
    case ImageDepth::Sixteen: return PixelFormat::RGBA16;
    case ImageDepth::Float: return PixelFormat::RGBAFloat32;
    case ImageDepth::Native: break;
    }
    if (nativeFloat) return PixelFormat::RGBAFloat32;
    return nativeBitsPerSample > 8 ? PixelFormat::RGBA16 : PixelFormat::RGBA8;
}

size_t bytesPerPixel(ImageDepth depth, int nativeBitsPerSample, bool nativeFloat)
{
    // The decoder's own buffer may be wider than the requested depth; count the wider.
    const size_t native = gfx::bytesPerPixel(pixelFormatFor(ImageDepth::Native, nativeBitsPerSample, nativeFloat));
    const size_t requested = gfx::bytesPerPixel(pixelFormatFor(depth, nativeBitsPerSample, nativeFloat));
    return std::max(native, requested);
}

Image toDepth(Image image, ImageDepth depth)
{
    if (image.isEmpty() || depth == ImageDepth::Native) return image;
    const PixelFormat format = pixelFormatFor(depth, 8, false);
    if (image.format() == format) return image;
    if (image.format() == PixelFormat::RGBA16 && format == PixelFormat::RGBA8) {
        Image out = Image::uninitialized(image.pixelWidth(), image.pixelHeight(), format);
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const uint16_t* s = image.row16(y);
            uint8_t* d = out.mutableRow(y);
            for (int i = 0; i < image.pixelWidth() * 4; ++i) d[i] = to8(s[i]);
        }
        return out;
    }
    if (image.format() == PixelFormat::RGBA8 && format == PixelFormat::RGBA16) {
        Image out = Image::uninitialized(image.pixelWidth(), image.pixelHeight(), format);
        for (int y = 0; y < image.pixelHeight(); ++y) {
            const uint8_t* s = image.row(y);
            uint16_t* d = out.mutableRow16(y);
            for (int i = 0; i < image.pixelWidth() * 4; ++i) d[i] = to16(s[i]);
        }
        return out;
    }
    return image.converted(format);
}

EncodableImage prepareForEncoding(const Image& source, bool sixteenBits)
{
    EncodableImage result;
    result.image = toDepth(source.format() == PixelFormat::RGBA8Premultiplied ? source.converted(PixelFormat::RGBA8) : source,
                           sixteenBits ? ImageDepth::Sixteen : ImageDepth::Eight);
    const Image& image = result.image;
    for (int y = 0; y < image.pixelHeight() && !result.withAlpha; ++y)
        for (int x = 0; x < image.pixelWidth() && !result.withAlpha; ++x)
            result.withAlpha = sixteenBits ? image.row16(y)[x * 4 + 3] != 0xFFFF : image.row(y)[x * 4 + 3] != 0xFF;
    return result;
}

} // namespace gfx::codec
