#pragma once

#include "VXRenderer.h"

#include <optional>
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

// A full-size render of a picture opened at reduced size whose full size has not been
// decoded yet: the full size is decoded on its own thread while the strips render from the
// rows already there, and is let go afterwards (the picture stays as it was). Nothing when
// the picture has its full size or cannot be decoded so: the caller renders as usual.
// With `into`, the strips are rendered straight into it (see renderStrips).
std::optional<bool> renderStripsDecodingAlongside(const SourceImage& source, const FrameGeometry& frame,
                                                  const RenderRecipe* recipe, int outWidth, int outHeight,
                                                  const OutputOptions& output, const StripSink& sink,
                                                  gfx::Image* into = nullptr);

} // namespace vxcore
