#pragma once

#include "CodecSupport.h"

namespace gfx::codec {

// Camera raw files through LibRaw: demosaiced with the camera's white balance into 16-bit
// sRGB, in the sensor's orientation. Files whose image data is missing fail cleanly.
class RawCodec {
public:
    static bool readHeader(Bytes data, HeaderInfo& info, std::string& error);
    static DecodeResult decode(Bytes data, const DecodeRequest& request);
    // False when a TIFF-layout raw file's strips or tiles reach past its end (image data
    // cut away).
    static bool imageDataPresent(Bytes data);
    // The preview the camera embedded, when there is one.
    static DecodeResult decodePreview(Bytes data, const DecodeRequest& request);
};

} // namespace gfx::codec
