#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// Flat Photoshop documents: one merged RGB image of 8 or 16 bits per channel, RLE
// (PackBits) compressed, with the ICC profile as an image resource. When any pixel is not
// opaque the alpha goes in as a fourth channel, which readers of flat documents take as an
// extra (selection) channel, not as transparency: that would need a layer. Writing only.
class PsdCodec {
public:
    static constexpr int kMaxSide = 30000;
    static bool encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error);
};

} // namespace gfx::codec
