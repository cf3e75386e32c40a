#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// JPEG through libjpeg-turbo: baseline and progressive, grey, RGB, CMYK and YCCK (given
// as RGB). Corrupt data never aborts: errors come back as text.
class JpegCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // RGBA8 (alpha ignored); quality 0..1.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
