#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// Flat Photoshop documents: one merged RGB image of 8 or 16 bits per channel, with an
// alpha channel when any pixel is not opaque, RLE (PackBits) compressed, with the ICC
// profile as an image resource. Writing only.
class PsdCodec {
public:
    static constexpr int kMaxSide = 30000;
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
