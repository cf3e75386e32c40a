#pragma once

#include "Image.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class ColorSpace;
}

namespace vxcore {

// A photograph read from a file: pixels in their stored orientation, with what the
// metadata says.
struct DecodedPicture {
    gfx::Image image;         // encoded sRGB (8 or 16 bit), or linear sRGB float when converted
    bool linear = false;      // image is linear-light float
    // Read with keepColorSpace: the colour space of the encoded values in image when the
    // file's profile is not sRGB (the values are then the file's own, not converted).
    // The values may be re-encoded into the file's primaries with the sRGB tone curve;
    // colorSpace then says so, and fileColorSpace is the file's own profile.
    std::shared_ptr<const gfx::ColorSpace> colorSpace;
    std::shared_ptr<const gfx::ColorSpace> fileColorSpace;
    bool converted = false;   // see decodePictureInColorSpace
    // 16-bit values kept under their file's tone curve while colorSpace has the sRGB one:
    // each channel's 65536 values to linear light (3 x 65536, red, green, blue).
    std::shared_ptr<const std::vector<float>> linear16;
    int orientation = 1;
    bool isRaw = false;
    base::Value exif;
    base::Value tiff;
    std::string error;        // non-empty when nothing could be read
    // Non-empty when the picture was read but its file is damaged or cut short (the
    // decoder's warning): parts of it may be grey or wrong.
    std::string damage;
};

// A picture whose file carries an RGB profile other than sRGB comes converted into linear
// sRGB, or with keepColorSpace as its own encoded values tagged with that profile.
DecodedPicture decodePicture(const std::string& path, bool keepColorSpace = false);

// A picture to be laid over one kept in its own colour space `target` (an image layer):
// its values encoded in target, converted by lcms2 from the file's profile (sRGB for a
// file without one) and clamped there; values already in target are kept as they are.
// colorSpace is then target, and converted says whether the values changed. A null
// target reads the picture as decodePicture does.
DecodedPicture decodePictureInColorSpace(const std::string& path, const std::shared_ptr<const gfx::ColorSpace>& target);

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

ReducedPicture decodePictureReduced(const std::string& path, int minimumLongSide, int preferredLongSide = 0,
                                    bool keepColorSpace = false);

} // namespace vxcore
