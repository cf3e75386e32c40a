#pragma once

#include "Geometry.h"
#include "Image.h"
#include "VXEffectKernels.h"
#include "VXMaskBuffer.h"
#include "VXSourceImage.h"

#include <memory>
#include <string>
#include <vector>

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
    int colorSpace = 0; // 0 own (sRGB here), 1 sRGB, 2 Adobe RGB, 3 ProPhoto RGB, 4 Display P3
};

// Renders roi (pixels of the cropped frame, y up) at outWidth x outHeight. With no
// recipe, the unprocessed picture. `uncropped` renders in canvas pixels, ignoring the crop.
gfx::Image render(const SourceImage& source, const FrameGeometry& frame, const RenderRecipe* recipe,
                  const gfx::Rect& roi, int outWidth, int outHeight, const OutputOptions& output,
                  bool uncropped = false);

// The cropped frame's size in pixels.
gfx::Size croppedSize(const SourceImage& source, const FrameGeometry& frame);

} // namespace vxcore
