#pragma once

#include "Geometry.h"
#include "Image.h"

#include <string>
#include <vector>

namespace gfx {
class ImageSource;
}

// Image helpers of the engine (class operations).
class VXImageUtils {
public:
    // Pixel size of an opened image source as displayed; zero when it has none.
    static gfx::Size sizeForImageSource(const gfx::ImageSource& source);
    // Pixel size of an image file as displayed (orientation applied); zero when unreadable.
    static gfx::Size sizeForImageWithPath(const std::string& path);
    static gfx::Size sizeForRawImageWithPath(const std::string& path);
    // A JPEG thumbnail (upright, longer side at most the larger of size's sides) of an
    // image file; empty when unreadable.
    static std::vector<uint8_t> thumbnailJPEGFromImageAtPath(const std::string& path, const gfx::Size& size);
    // The bitmap turned upright for an EXIF orientation (1..8).
    static gfx::Image imageByApplyingOrientation(const gfx::Image& image, int orientation);
    // Whether two crop ratios are the same (sentinels compare exactly); with
    // respectOrientation false, a ratio also equals its transpose.
    static bool cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other);
    static bool cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other, bool respectOrientation);
};
