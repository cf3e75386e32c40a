#pragma once

#include "Image.h"

#include <cstdint>
#include <string>
#include <vector>

// A rendered picture handed to the engine as a TIFF file: written into a folder of its own
// (made for this file only, readable by the user alone, under an unguessable name) in the
// system's temporary folder, the file created exclusively and every write checked.
struct VXTemporaryPicture {
    std::string folder;
    std::string file;

    // Removes the file and its folder; nothing when nothing was written.
    void remove() const;

    // The picture written under "<prefix>-XXXXXX/<fileName>"; empty, with the reason in
    // error, when it could not be written (nothing is left behind then). The file carries
    // iccProfile, the colour space its values are in (none: sRGB), and has 16 bits per
    // sample for a 16-bit or float picture, 8 otherwise.
    static VXTemporaryPicture writeTIFF(const gfx::Image& image, const std::string& prefix, const std::string& fileName,
                                        std::string& error, const std::vector<uint8_t>& iccProfile = {});
};
