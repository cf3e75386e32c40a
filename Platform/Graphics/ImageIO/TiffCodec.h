#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// TIFF through libtiff: grey (1 to 16 bits), palette, RGB(A), CMYK, 32-bit float, in
// strips or tiles, chunky or planar, with any compression libtiff knows. 16-bit and float
// samples stay as they are; odd layouts go through libtiff's RGBA reader at 8 bits.
class TiffCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // Whether every strip and tile of every directory (sub-directories included) lies
    // within the data; false for unreadable data.
    static bool allImageDataPresent(Bytes data);
    // 8 or 16 bit RGB(A); compression 0 none, 1 LZW, 2 ZIP.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
