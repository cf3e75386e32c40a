#pragma once

#include "Color.h"
#include "Geometry.h"
#include "Object.h"

#include <functional>
#include <memory>

class VXImageProtocol;

// A coverage mask: one float per pixel in 0..1 over the picture.
class VXMaskProtocol : public base::Object {
public:
    virtual gfx::Size size() const = 0;
    virtual bool isMaskEmpty() const = 0;
    virtual bool inverted() const = 0;
    // The mask as a grey image (white covered), fitted to size.
    virtual std::shared_ptr<VXImageProtocol> maskImage() const = 0;
};

// A layer's mask: painted strokes (dabs with radius, opacity and softness), linear and
// radial gradients, fills, inversion and clearing. Previews are delivered on the main
// thread. Points and radii are relative to the picture (0..1).
class VXLayerMaskProtocol : public VXMaskProtocol {
public:
    virtual bool strokeInProgress() const = 0;
    virtual bool eraseMode() const = 0;
    virtual void setEraseMode(bool erase) = 0;
    virtual void beginStroke() = 0;
    virtual void updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                       double softness) = 0;
    virtual void endStroke() = 0;

    virtual void generateGradientWithBlend(double blend, const gfx::Point& point, double rotation,
                                           bool applyToPreview, bool subtract) = 0;
    virtual void generateRadialGradientWithPoint(const gfx::Point& point, double rotation, double innerRadius,
                                                 double outerRadius, double aspectRatio, bool invert,
                                                 bool applyToPreview) = 0;

    virtual void invertMask() = 0;
    virtual void setInverted(bool inverted, bool silent) = 0;
    virtual void fillMask() = 0;
    virtual void clearMask() = 0;
    virtual void clearMaskWithNextDelete(bool nextDelete) = 0;

    virtual std::shared_ptr<VXMaskProtocol> getMask() const = 0;
    virtual std::shared_ptr<VXImageProtocol> getMaskImageWithBackgroundColor(const gfx::Color& background,
                                                                             const gfx::Color& foreground,
                                                                             const gfx::Size& fittedToSize) const = 0;
    // Preview of the mask for a region, on the main thread.
    virtual void setPreviewCallback(std::function<void(std::shared_ptr<VXImageProtocol> image, gfx::Rect rect)> callback) = 0;
};
