#include "CodecSupport.h"

#include <sstream>

namespace gfx::codec {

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
