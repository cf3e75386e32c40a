#pragma once

#include "CodecSupport.h"
#include "Value.h"

namespace gfx::codec {

// EXIF, TIFF and GPS metadata, embedded previews and ICC profiles through Exiv2. Never
// throws: unreadable metadata reads as none.
class ImageMetadata {
public:
    struct Contents {
        base::Value exif = base::Value::Dictionary();
        base::Value tiff = base::Value::Dictionary();
        base::Value gps = base::Value::Dictionary();
        int orientation = 0; // 0 when absent
        double dpiX = 0;     // 0 when absent
        double dpiY = 0;
        std::vector<uint8_t> iccProfile;
    };

    // What to put into an encoded file.
    struct Changes {
        base::Value exif = base::Value::Dictionary();
        base::Value tiff = base::Value::Dictionary();
        base::Value gps = base::Value::Dictionary();
        int orientation = 1;
        double dpi = 0;
        int pixelWidth = 0;
        int pixelHeight = 0;
    };

    static Contents read(Bytes data);

    // The smallest embedded preview whose longer side is at least minimumLongSide; false
    // when there is none that large.
    static bool preview(Bytes data, int minimumLongSide, std::vector<uint8_t>& bytes);

    // Rewrites the encoded file in place with the metadata added.
    static bool write(std::vector<uint8_t>& encoded, const Changes& changes, std::string& error);
};

} // namespace gfx::codec
