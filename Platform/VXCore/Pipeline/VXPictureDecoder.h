#pragma once

#include "Image.h"
#include "Value.h"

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
};

DecodedPicture decodePicture(const std::string& path);

} // namespace vxcore
