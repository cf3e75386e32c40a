#pragma once

#include "VXRenderer.h"

#include <string>

namespace vxcore {

struct JpegExportOptions {
    double quality = 0.9; // 0..1
    // Huffman tables fitted to the picture: a few percent smaller, several times slower to
    // write, and the whole picture's coefficients held in memory meanwhile.
    bool optimizeHuffmanTables = false;
    double dpi = 72;
};

// Reads the picture at inputPath and writes it, turned upright and rendered at full size
// through recipe (nullptr: as it is), as a JPEG file at outputPath (through a temporary
// file, so a failure leaves an old file as it was). The work overlaps: an 8-bit sRGB JPEG
// is decoded on its own thread while the render starts on the rows already there, and the
// encoder takes the rendered rows as they are finished, so neither the decoded nor the
// rendered picture is ever held twice. False with error set when anything fails.
bool exportPictureAsJPEG(const std::string& inputPath, const RenderRecipe* recipe, const std::string& outputPath,
                         const JpegExportOptions& options, std::string& error);

} // namespace vxcore
