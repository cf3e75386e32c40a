#pragma once

#include "Geometry.h"
#include "Image.h"
#include "Object.h"

#include <memory>

// An engine image: a bitmap and its size.
class VXImageProtocol : public base::Object {
public:
    virtual int imageWidth() const = 0;
    virtual int imageHeight() const = 0;
    virtual gfx::Size size() const = 0;
    // The bitmap ("CGImage" is the name callers know it by).
    virtual gfx::Image CGImage() const = 0;
    // Something to show of the picture at once: the bitmap, or, of an image whose pixels
    // are slow to make and not made yet, a smaller bitmap of the same picture.
    virtual gfx::Image standInImage() const { return CGImage(); }
    // The bitmap scaled to size (pixels), with high-quality resampling.
    virtual gfx::Image resize(const gfx::Size& size) const = 0;
    // The part of the picture inside cropRect (pixels, y up) turned by cropAngle radians
    // about its centre, at the rectangle's size; nullptr for an empty rectangle.
    virtual std::shared_ptr<VXImageProtocol> imageWithCropRect(const gfx::Rect& cropRect, double cropAngle) const = 0;
    // The picture turned upright by an orientation (1..8); itself for 1 or a value outside.
    virtual std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(int orientation) const = 0;
    // The part inside rect (pixels, y up) scaled to size; nullptr for an empty rectangle or
    // size.
    virtual std::shared_ptr<VXImageProtocol> tileForRect(const gfx::Rect& rect, const gfx::Size& size) const = 0;
    // A new image: this one with image drawn over rect (pixels, y up, scaled to fit it).
    // Safe on any thread.
    virtual std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                                   const gfx::Rect& rect) const = 0;
};

// The engine's image over a gfx::Image.
class VXImage : public VXImageProtocol {
public:
    explicit VXImage(gfx::Image image);
    static std::shared_ptr<VXImage> create(gfx::Image image); // nullptr for an empty image

    int imageWidth() const override { return m_image.pixelWidth(); }
    int imageHeight() const override { return m_image.pixelHeight(); }
    gfx::Size size() const override;
    gfx::Image CGImage() const override { return m_image; }
    gfx::Image resize(const gfx::Size& size) const override;
    std::shared_ptr<VXImageProtocol> imageWithCropRect(const gfx::Rect& cropRect, double cropAngle) const override;
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(int orientation) const override;
    std::shared_ptr<VXImageProtocol> tileForRect(const gfx::Rect& rect, const gfx::Size& size) const override;
    std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                           const gfx::Rect& rect) const override;

private:
    gfx::Image m_image;
};
