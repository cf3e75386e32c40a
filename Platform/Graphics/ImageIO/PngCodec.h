#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// PNG through libpng: 1 to 16 bits, palette, grey, alpha and transparency chunks,
// interlaced or not.
class PngCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // RGBA8 or RGBA16 by options.bitsPerSample; the alpha channel is left out when opaque.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
