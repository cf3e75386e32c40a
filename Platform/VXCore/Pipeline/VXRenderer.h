#pragma once

#include "Geometry.h"
#include "Image.h"
#include "VXEffectKernels.h"
#include "VXMaskBuffer.h"
#include "VXSourceImage.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class ColorSpace;
}

namespace vxcore {

// A snapshot of everything a render needs, taken from the live model on the thread that
// asks; the render itself then runs on the pool without touching the model.
struct FilterRecipe {
    // Coverage (already inverted, dense and feathered); nullptr: everywhere.
    std::shared_ptr<const MaskBuffer> mask;
    double amount = 1.0;
    std::string blendMode = "Normal";
    std::vector<EffectSettings> effects;
};

// The pixels of an image layer and where they lie: a canvas-relative position (top-down)
// (cu, cv) maps to the texture-relative position tu = m[0]·cu + m[1]·cv + m[2],
// tv = m[3]·cu + m[4]·cv + m[5]; outside the texture the layer is transparent.
struct LayerPixelsRecipe {
    std::shared_ptr<const SourceImage> image;
    double m[6] = { 1, 0, 0, 0, 1, 0 };
    // Pixels in a colour space of their own: the matrix (rows) taking their linear light
    // to the working space's, values beyond 0..1 kept.
    bool convert = false;
    float toWorking[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
};

struct LayerRecipe {
    std::shared_ptr<const MaskBuffer> mask;
    std::shared_ptr<const LayerPixelsRecipe> pixels; // an image layer's own pixels
    bool isAdjustment = false;
    double amount = 1.0;
    std::string blendMode = "Normal";
    std::vector<FilterRecipe> filters; // enabled ones only, bottom to top
};

struct RenderRecipe {
    std::vector<LayerRecipe> layers; // enabled ones only, bottom to top
    bool isRaw = false;
    // Clipping overlays: pixels at or above white shown red, at or below black blue.
    bool showHotPixels = false;
    bool showColdPixels = false;
    // The mask shown over the picture (showMask): its coverage tinted red.
    std::shared_ptr<const MaskBuffer> overlayMask;
};

// Canvas-relative (top-down) to stored-picture-relative (top-down) for an orientation.
gfx::Point canvasToStoredRelative(double u, double v, int orientation);

// The frame a render sees: the canvas (the original turned upright by its orientation)
// and the crop in it. The crop rectangle is in canvas pixels, y up, turned by rotation
// (radians, counter-clockwise) about its centre.
struct FrameGeometry {
    int orientation = 1;
    gfx::Rect cropRect; // empty: the whole canvas
    double rotation = 0;
};

// Size of the canvas for a source size and orientation.
gfx::Size canvasSizeFor(int width, int height, int orientation);

struct OutputOptions {
    gfx::PixelFormat format = gfx::PixelFormat::RGBA8Premultiplied;
    // 0 the picture's own space (its encoded values as they are), 1 sRGB, 2 Adobe RGB,
    // 3 ProPhoto RGB, 4 Display P3.
    int colorSpace = 0;
    // Pixels to be shown: in the screen's colour space (see setDisplayColorSpace) whatever
    // colorSpace says.
    bool forDisplay = false;
    // The picture's own space (colorSpace 0) written as its file's profile describes it,
    // where the engine keeps its values re-encoded (see SourceImage::fileColorSpace).
    bool inFileColorSpace = false;
};

// The screen's colour space that renders for display convert into; null (the default):
// sRGB. Safe to call from any thread.
void setDisplayColorSpace(std::shared_ptr<const gfx::ColorSpace> space);
std::shared_ptr<const gfx::ColorSpace> displayColorSpace();

// Renders roi (pixels of the cropped frame, y up) at outWidth x outHeight. With no
// recipe, the unprocessed picture. `uncropped` renders in canvas pixels, ignoring the crop.
gfx::Image render(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipe,
                  const gfx::Rect& roi, int outWidth, int outHeight, const OutputOptions& output,
                  bool uncropped = false);

// Receives a finished strip of output rows, in order from the top: rows y .. y + rows - 1,
// in the strip image's first rows (the strip is reused once the call returns). False stops
// the render.
using StripSink = std::function<bool(const gfx::Image& strip, int y, int rows)>;

// Renders like render() but hands the output over strip by strip as it is finished,
// without ever holding the whole picture; the sink runs on one thread at a time. False
// when nothing could be rendered or the sink said stop. For a source still being decoded,
// waitForSourceRows(row) returns once the full-size level's stored rows above row are there,
// and sourceRowsDone(row) is told, as the render moves down, that no tile still to render
// reads the full-size level's stored rows above row (so their memory may be given back).
// With `into` (outWidth x outHeight, the output's format), the tiles are written straight
// into it and no strip is held apart: the sink is handed `into` itself, the finished strip
// at its rows y .. y + rows - 1 (false, nothing rendered, when `into` is not of that size
// and format).
bool renderStrips(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipe, const gfx::Rect& roi,
                  int outWidth, int outHeight, const OutputOptions& output, const StripSink& sink, bool uncropped = false,
                  const std::function<void(int row)>& waitForSourceRows = {},
                  const std::function<void(int row)>& sourceRowsDone = {}, gfx::Image* into = nullptr);

// The cropped frame's size in pixels.
gfx::Size croppedSize(const SourceImage& source, const FrameGeometry& frame);

} // namespace vxcore
