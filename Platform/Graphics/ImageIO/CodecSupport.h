#pragma once

#include "Image.h"
#include "ImageProperties.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Shared pieces of the codec layer behind ImageSource and ImageDestination.
namespace gfx::codec {

using Bytes = std::span<const uint8_t>;

// What a codec reads from a file's header.
struct HeaderInfo {
    int width = 0;
    int height = 0;
    int bitsPerSample = 8;
    bool isFloat = false;
    ColorModel colorModel = ColorModel::RGB;
    bool hasAlpha = false;
    double dpiX = 0; // 0 when the file does not say
    double dpiY = 0;
    // The header states its resolution per centimetre (dpiX and dpiY are its numbers
    // converted to inches).
    bool dpiStatedPerCentimetre = false;
    // The header gives a pixel aspect ratio but no resolution (JFIF density unit 0): its
    // two numbers.
    bool aspectRatioOnly = false;
    double aspectX = 0;
    double aspectY = 0;
    int orientation = 0; // 0 when the codec does not know
    std::vector<uint8_t> iccProfile;
    bool truncated = false; // the data visibly ends early
};

struct DecodeRequest {
    DecodeLimits limits;
    ImageDepth depth = ImageDepth::Native;
    // When positive, the decoder may give a smaller image whose longer side is still at
    // least this many pixels (JPEG DCT scaling, half-size raw).
    int minimumLongSide = 0;
};

struct DecodeResult {
    Image image;       // straight alpha; RGBA8, RGBA16 or RGBAFloat32
    std::string error; // non-empty exactly when image is empty
    bool truncated = false;
    // The picture decoded, but the decoder warned that its data is damaged or cut short:
    // its first warning, as it put it. Such rows may be grey or wrong.
    std::string warning;
};

struct EncodeOptions {
    double quality = 0.9;  // 0..1, lossy codecs; 1 means lossless where the codec can
    int bitsPerSample = 8; // 8 or 16
    int compression = 0;   // TIFF: 0 none, 1 LZW, 2 ZIP
    double dpi = 0;        // 0 leaves it out
    int orientation = 1;
    std::vector<uint8_t> iccProfile;
    // JPEG: Huffman tables made for the picture (a few percent smaller file) instead of the
    // standard ones. It needs the whole picture's coefficients kept in memory and takes
    // several times as long, so it is off unless asked for.
    bool optimizeHuffmanTables = false;
};

// Averages blocks of factor x factor pixels of rows given one at a time, so that a reduced
// image costs a row (or a strip) of the full width and never the whole picture. Colours are
// weighted by their alpha, so transparent pixels lend no colour to their neighbours.
// Rows are straight-alpha RGBA8 or RGBA16, from the top, each given once.
class BlockReducer {
public:
    BlockReducer(int width, int height, int factor, bool sixteen);
    void addRow(int y, const uint8_t* row);
    // The image of the rows added, `rows` being how many arrived from the top.
    Image finish(int rows);
    // The factor for a decode that needs a longer side of at least minimumLongSide (1: none).
    static int factorFor(int width, int height, int minimumLongSide);

private:
    void flush(int outY);

    int m_width;
    int m_factor;
    bool m_sixteen;
    int m_outWidth;
    Image m_image;
    std::vector<uint64_t> m_sums; // per output column: r*a, g*a, b*a, a, count
};

// An error text when width x height at bytesPerPixel is beyond the limits, else empty.
std::string checkLimits(uint64_t width, uint64_t height, uint64_t bytesPerPixel, const DecodeLimits& limits);
size_t bytesPerPixel(ImageDepth depth, int nativeBitsPerSample, bool nativeFloat);
PixelFormat pixelFormatFor(ImageDepth depth, int nativeBitsPerSample, bool nativeFloat);
// The decoded image in the requested depth (straight alpha).
Image toDepth(Image image, ImageDepth depth);

// An image ready for an encoder: straight alpha at 8 or 16 bits per sample, and whether any
// pixel is less than opaque (encoders drop the alpha channel when none is).
struct EncodableImage {
    Image image;
    bool withAlpha = false;
};
EncodableImage prepareForEncoding(const Image& source, bool sixteenBits);
// Scales a 16-bit sample to 8 bits with rounding, and back.
inline uint8_t to8(uint16_t v) { return static_cast<uint8_t>((uint32_t(v) * 255 + 32767) / 65535); }
inline uint16_t to16(uint8_t v) { return static_cast<uint16_t>(v * 257); }

} // namespace gfx::codec
