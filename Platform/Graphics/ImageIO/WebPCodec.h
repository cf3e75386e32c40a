#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// Still WebP images (lossy and lossless) through libwebp.
class WebPCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // 8 bit; quality 1 writes lossless.
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
