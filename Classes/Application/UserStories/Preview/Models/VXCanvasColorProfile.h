#pragma once

#include <cstdint>
#include <vector>

// The screen's colour space the canvas shows pictures in. The engine renders everything
// that is shown (previews, thumbnails, the original) converted from the picture's own
// colour space into it with lcms2; without one it is sRGB.
class VXCanvasColorProfile {
public:
    // Takes the screen's profile as the desktop publishes it (untrusted bytes): used when
    // lcms2 accepts it as an RGB display profile, otherwise the canvas stays sRGB and the
    // refusal is logged. Empty bytes mean sRGB. Answers whether the profile is used.
    static bool useScreenProfile(const std::vector<uint8_t>& profile);
};
