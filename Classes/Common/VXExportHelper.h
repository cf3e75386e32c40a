#pragma once

#include "Geometry.h"

// The pixel size an exported or batch-processed image gets from its resize settings.
class VXExportHelper {
public:
    // The largest side an exported image may have, in pixels.
    static constexpr double kMaxExportSide = 15000;

    // Resize types. Types 1 and 2 take their side length from the constraint's height.
    enum ResizeType : int {
        VXResizeTypeOriginal = 0, // the original size
        VXResizeTypeLongSide = 1, // the long side gets the length
        VXResizeTypeShortSide = 2, // the short side gets the length
        VXResizeTypeFitBox = 3, // fits within the constraint box, whatever its orientation
    };

    // The size of an original of originalSize resized by resizeType to constraintSize, both
    // sides rounded down to whole pixels and at most kMaxExportSide (except for type 0 and
    // unknown types, which keep the original size and ignore doNotEnlarge). With
    // doNotEnlarge, a result wider than the original is scaled back to the original's width,
    // keeping its proportions. An original without area is returned as it is (rounded down).
    static gfx::Size imageSizeFromOriginalSize(gfx::Size originalSize, gfx::Size constraintSize, int resizeType,
                                               bool doNotEnlarge);
};
