#pragma once

#include "Image.h"
#include "Value.h"

#include <functional>
#include <string>

namespace vxcore {

// A photograph read from a file: pixels in their stored orientation, with what the
// metadata says.
struct DecodedPicture {
    gfx::Image image;         // encoded sRGB (8 or 16 bit), or linear sRGB float when converted
    bool linear = false;      // image is linear-light float
    int orientation = 1;
    bool isRaw = false;
    base::Value exif;
    base::Value tiff;
    std::string error;        // non-empty when nothing could be read
    // Non-empty when the picture was read but its file is damaged or cut short (the
    // decoder's warning): parts of it may be grey or wrong.
    std::string damage;
};

DecodedPicture decodePicture(const std::string& path);

// A photograph read for showing: an sRGB JPEG large enough is decoded at the smallest of
// 1/2, 1/4 and 1/8 of its size whose longer side still has minimumLongSide pixels (the
// decoder's DCT scaling, several times faster than the full decode and a fraction of its
// memory) — or, when it is large enough for a reduced decode with preferredLongSide pixels,
// the smallest with that many (so a preview of that size needs no full decode) — and
// decodeFull gives the full-size pixels, exactly those decodePicture gives,
// from the bytes read now. Any other picture comes whole, as decodePicture gives it, with
// no decodeFull.
struct ReducedPicture {
    DecodedPicture picture;   // image: the reduced pixels (or the whole picture)
    int width = 0;            // the full size
    int height = 0;
    std::function<gfx::Image()> decodeFull;
    // The same full-size pixels decoded row by row into the caller's RGBA8 buffer, for a
    // full-size render that starts on the rows already there (set with decodeFull, for
    // RGB and grey files).
    std::function<bool(uint8_t* pixels, size_t stride, const std::function<void(int)>& rowsDone, std::string& error)>
        decodeFullRows;
};

ReducedPicture decodePictureReduced(const std::string& path, int minimumLongSide, int preferredLongSide = 0);

} // namespace vxcore
