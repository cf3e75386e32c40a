#pragma once

#include "Value.h"

#include <cstdint>
#include <string>

namespace gfx {

enum class ColorModel { Unknown, RGB, Gray, CMYK };
const char* colorModelName(ColorModel model); // "RGB", "Gray", "CMYK", "Unknown"

// What an image file says about itself, read without decoding its pixels.
//
// The metadata dictionaries are keyed by tag name as Exiv2 spells it ("Model",
// "DateTimeOriginal", "ExposureTime", "GPSLatitude"): integers stay integers, rationals
// become doubles, text stays text, and tags with several components become arrays.
// `tiff` holds the main image directory (Make, Model, Software, DateTime, ...), `exif` the
// photo directory (exposure, dates, lens), `gps` the GPS directory.
struct ImageProperties {
    int pixelWidth = 0;
    int pixelHeight = 0;
    int orientation = 1;     // 1..8 as stored in EXIF/TIFF; 1 when absent
    double dpiWidth = 72;    // 72 when the file does not say
    double dpiHeight = 72;
    int depth = 8;           // bits per sample as stored (1, 4, 8, 16, 32)
    bool isFloat = false;    // samples are floating point
    ColorModel colorModel = ColorModel::Unknown;
    bool hasAlpha = false;
    std::string profileName; // description of the embedded ICC profile, empty when none
    base::Value exif = base::Value::Dictionary();
    base::Value tiff = base::Value::Dictionary();
    base::Value gps = base::Value::Dictionary();
};

// Images whose declared size is beyond these are refused before anything is allocated.
struct DecodeLimits {
    uint64_t maxPixels = 200'000'000;
    uint64_t maxBytes = uint64_t(4) << 30; // of the decoded pixels at the requested depth
};

enum class ImageDepth {
    Native,  // 8 bit for 8-bit and smaller sources, 16 bit for 16-bit ones, float for float
    Eight,   // RGBA8
    Sixteen, // RGBA16
    Float,   // RGBAFloat32, values 0..1 in the file's own colour space
};

struct ImageDecodeOptions {
    ImageDepth depth = ImageDepth::Native;
    bool applyOrientation = false; // turn the pixels upright per the orientation property
    DecodeLimits limits;
};

} // namespace gfx
