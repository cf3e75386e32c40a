#pragma once

#include "Image.h"

#include <string>

namespace gfx {

// The image as a PNG file written with fast compression: a few times quicker than
// Image::writePNG for a somewhat larger file, for a window snapshot someone waits for.
// Via a temporary file, then rename, without waiting for the disk to have it.
bool writePNGFast(const Image& image, const std::string& path);

} // namespace gfx
