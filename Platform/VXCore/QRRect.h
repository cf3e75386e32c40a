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
// The fixed ratios the crop tool offers (8x11 is 8.5 : 11), and the social networks'
// cover (820 : 312) and feed (1200 : 630) pictures.
extern const gfx::Size VXAspectRatio1x1;
extern const gfx::Size VXAspectRatio2x3;
extern const gfx::Size VXAspectRatio3x2;
extern const gfx::Size VXAspectRatio3x4;
extern const gfx::Size VXAspectRatio4x3;
extern const gfx::Size VXAspectRatio4x5;
extern const gfx::Size VXAspectRatio5x4;
extern const gfx::Size VXAspectRatio5x7;
extern const gfx::Size VXAspectRatio7x5;
extern const gfx::Size VXAspectRatio8x11;
extern const gfx::Size VXAspectRatio11x8;
extern const gfx::Size VXAspectRatio9x16;
extern const gfx::Size VXAspectRatio16x9;
extern const gfx::Size VXAspectRatio10x16;
extern const gfx::Size VXAspectRatio16x10;
extern const gfx::Size VXAspectRatioFacebookCover;
extern const gfx::Size VXAspectRatioFacebookFeed;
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
    // be moved in), no side below minSide, and a locked ratio (Original and Transposed
    // take the bounds' ratio upright or turned, as the rectangle is).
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
