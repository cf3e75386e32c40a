#pragma once

#include "Color.h"
#include "Geometry.h"
#include "Object.h"

#include <functional>
#include <memory>
#include <vector>

class VXImageProtocol;

namespace vxcore {
class MaskBuffer;
}

// A coverage mask: one float per pixel in 0..1 over the picture as stored (orientation not
// applied, uncropped), so it stays on the picture however the picture is turned or cropped.
// A mask without pixels ("empty") covers everything: its layer applies everywhere.
class VXMaskProtocol : public base::Object {
public:
    virtual gfx::Size size() const = 0;
    virtual bool isMaskEmpty() const = 0;
    virtual bool inverted() const = 0;
    // The pixels; nullptr while nothing is marked.
    virtual std::shared_ptr<const vxcore::MaskBuffer> buffer() const = 0;
    // The mask as a grey image (white covered), at the mask's size.
    virtual std::shared_ptr<VXImageProtocol> maskImage() const = 0;
    // A new mask covering what either covers.
    virtual std::shared_ptr<VXMaskProtocol> unionMask(const std::shared_ptr<VXMaskProtocol>& other) const = 0;
};

// A layer's mask: painted strokes (spaced soft dabs), linear and radial gradients,
// polygons, fills, inversion, density and feather. Stroke points are fractions of the
// cropped picture as the user sees it (upright, y up). Gradient points come turned into
// the stored picture's orientation by the caller: while previewing (applyToPreview) they
// are fractions of the cropped picture, otherwise, under a crop, canvas pixels over the
// original's width and height; without a crop both are fractions of the whole picture.
// Gradient rotations are in radians, clockwise (y up). A brush radius is relative to the
// picture's shorter side; opacity and softness are percentages (0..100). Density is a
// percentage (100: as painted); feather 0..1000 blurs the edges by up to a tenth of the
// shorter side.
//
// Previews are delivered on the main thread to the callbacks set, each with (image,
// region, size, changed rectangle): the processed picture of the mask's roi and size, the
// mask itself over the roi, and the whole mask at low resolution.
class VXLayerMaskProtocol : public VXMaskProtocol {
public:
    using PreviewCallback = std::function<void(std::shared_ptr<VXImageProtocol> image, gfx::Rect region, gfx::Size size,
                                               gfx::Rect changedRect)>;

    // Brush strokes.
    virtual bool strokeInProgress() const = 0;
    virtual bool eraseMode() const = 0;
    virtual void setEraseMode(bool erase) = 0;
    virtual void beginStroke() = 0;
    virtual void updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                       double softness) = 0;
    virtual void endStroke() = 0;
    // The pen leaves the picture and the stroke stays open: what it painted so far becomes
    // a history step, renders show the mask feathered again, and a later press that goes on
    // with it starts a new path (no line joins it to where the pen left) whose dabs do not
    // pile up on what the stroke already covers. endStroke, cancelStroke or finishDrawing
    // end it; a stroke that painted nothing since it was lifted ends without a step.
    virtual void liftStroke() = 0;
    // Drops a gradient being previewed, and what a stroke painted since it began (or was
    // last lifted).
    virtual void cancelStroke() = 0;
    // Ends a stroke and keeps any previewed gradient.
    virtual void finishDrawing() = 0;
    // Density and feather are applied to strokes once they end (renders during a stroke
    // show the unfeathered mask).
    virtual void applyFeatherAndDensity() = 0;

    // Gradients are previewed on the mask until applyGradient (or finishDrawing) keeps them.
    // blend: the height of the soft band, relative to the picture's height; subtract
    // removes the gradient's coverage instead of adding it.
    virtual void generateGradientWithBlend(double blend, const gfx::Point& point, double rotation,
                                           bool applyToPreview, bool subtract) = 0;
    // An ellipse as the radial control describes it: innerRadius and outerRadius are the
    // horizontal semi-axes relative to the picture's shorter side, aspectRatio is the
    // vertical semi-axis over the horizontal one, rotation turns the ellipse anticlockwise
    // (radians, y up).
    virtual void generateRadialGradientWithPoint(const gfx::Point& point, double rotation, double innerRadius,
                                                 double outerRadius, double aspectRatio, bool invert,
                                                 bool applyToPreview) = 0;
    virtual void applyGradient() = 0;
    // Rasterises a polygon given in pixels of an image of imageSize (y up) into a new mask
    // of this mask's size (polygonRect, when not empty, clips it); the callback is called
    // once, on the main thread, with that mask.
    virtual void generatePolygon(const std::vector<gfx::Point>& polygon, const gfx::Size& imageSize,
                                 const gfx::Rect& polygonRect,
                                 std::function<bool(std::shared_ptr<VXMaskProtocol>)> callback) = 0;

    virtual void invertMask() = 0;
    virtual void setInverted(bool inverted) = 0;
    virtual void setInverted(bool inverted, bool silent) = 0;
    virtual void fillMask() = 0;
    virtual void clearMask() = 0;
    // Gives a mask without pixels, pixels that cover nothing yet, so there is a mask to
    // paint into (the erase tool's); a mask with pixels is left as it is.
    virtual void prepareMaskPixels() {}
    // Empties the mask; with nextDelete the mask is about to be removed, so the change is
    // not recorded as a step of its own.
    virtual void clearMaskWithNextDelete(bool nextDelete) = 0;
    // Marks the mask as removed from its layer (it then changes nothing).
    virtual void updateMaskDeleted(bool deleted) = 0;
    virtual double density() const = 0;
    virtual void setDensity(double density) = 0;
    virtual double feather() const = 0;
    virtual void setFeather(double feather) = 0;

    // An independent snapshot of the mask.
    virtual std::shared_ptr<VXMaskProtocol> getMask() const = 0;
    virtual std::shared_ptr<VXImageProtocol> getMaskImageWithBackgroundColor(const gfx::Color& background,
                                                                             const gfx::Color& foreground,
                                                                             const gfx::Size& fittedToSize) const = 0;

    // Previews: the region (pixels of the cropped picture, y up) and size they are made for.
    virtual void setRoi(const gfx::Rect& roi) = 0;
    virtual void setSize(const gfx::Size& size) = 0;
    virtual void setUpdatePreviewCallback(PreviewCallback callback) = 0;
    virtual void setUpdateMaskPreviewCallback(PreviewCallback callback) = 0;
    virtual void setUpdateLowResMaskPreviewCallback(PreviewCallback callback) = 0;
};
