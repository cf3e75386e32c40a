#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// JPEG 2000 through OpenJPEG: the JP2 file format and bare codestreams (.j2k), grey or
// colour, up to 16 bits per component.
class Jpeg2000Codec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // JP2 file, 8 or 16 bit; quality 1 is lossless, lower values trade size for error.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
