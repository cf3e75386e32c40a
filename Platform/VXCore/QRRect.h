#pragma once

#include "Geometry.h"
#include "Object.h"

#include <memory>

// Aspect ratios of a crop: a locked ratio is a size (width : height); three sentinel sizes
// stand for no lock, the image's own ratio and that ratio turned. Compared component by
// component.
extern const gfx::Size VXAspectRatioFreeform;
extern const gfx::Size VXAspectRatioOriginal;
extern const gfx::Size VXAspectRatioTransposed;
extern const gfx::Size QRAspectRatioFreeform;   // the same values under the session's names
extern const gfx::Size QRAspectRatioOriginal;
extern const gfx::Size QRAspectRatioTransposed;

// A crop session's rectangle: a rectangle in image pixels (y up), turned by a rotation
// about its centre, with an aspect ratio (a locked size or a sentinel) and an anchor that
// stays in place while addOffset resizes it.
//
// Anchor codes: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right, 4 left edge,
// 5 top edge, 6 right edge, 7 bottom edge, 10 centre.
class QRRect : public base::Object {
public:
    static std::shared_ptr<QRRect> rectWithCGRect(const gfx::Rect& rect, const gfx::Size& aspectRatio);

    gfx::Rect rect() const { return m_rect; }
    double rotation() const { return m_rotation; }
    void setRotation(double radians) { m_rotation = radians; }
    gfx::Size aspectRatio() const { return m_aspectRatio; }
    int anchorPoint() const { return m_anchor; }
    void setAnchorPoint(int code) { m_anchor = code; }
    void getCGRect(gfx::Rect& rect, double& rotation) const;

    // Moves the rectangle by (dx, dy) pixels in the image.
    void addTranslation(const gfx::Point& delta);
    // Grows (or shrinks) by width and height pixels, keeping the anchor in place and a
    // locked ratio (a locked ratio follows the larger relative change).
    void addOffset(const gfx::Size& delta);
    // Keeps the turned rectangle inside bounds (shrinking about its centre when it cannot
    // be moved in) and no side below minSide.
    void constrainByRect(const gfx::Rect& bounds, double minSide);

    // The four corners of the turned rectangle.
    void corners(gfx::Point out[4]) const;

private:
    bool isLocked() const;
    gfx::Point anchorOffset() const; // anchor relative to the centre, unturned, in units of half sizes

    gfx::Rect m_rect;
    double m_rotation = 0;
    gfx::Size m_aspectRatio;
    int m_anchor = 10;
};
