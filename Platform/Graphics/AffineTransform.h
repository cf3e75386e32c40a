#pragma once

#include "Geometry.h"

#include <span>

namespace gfx {

// A 2D affine transform mapping (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
// Composition follows the convention of the drawing context: t.translatedBy(...) and
// friends apply the new step before t (in t's own coordinate space).
class AffineTransform {
public:
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    AffineTransform() = default; // identity
    AffineTransform(double a, double b, double c, double d, double tx, double ty);

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double tx, double ty);
    static AffineTransform scale(double sx, double sy);
    static AffineTransform rotation(double radians); // counter-clockwise in y-up space

    bool isIdentity() const;
    bool operator==(const AffineTransform&) const = default;
    bool isEqual(const AffineTransform& other, double tolerance = kGeometryTolerance) const;
    double determinant() const { return a * d - b * c; }
    bool isInvertible() const;

    // Steps applied before this transform.
    AffineTransform translatedBy(double tx, double ty) const;
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double radians) const;
    // this·then: points go through this first, then through `then`.
    AffineTransform concatenated(const AffineTransform& then) const;
    // The identity transform's result for a transform that cannot be inverted; ok reports it.
    AffineTransform inverted(bool* ok = nullptr) const;

    Point apply(const Point& p) const;
    Size apply(const Size& s) const; // linear part only
    Rect apply(const Rect& r) const; // bounding box of the mapped corners

    // The transform mapping each of `from` onto the matching point of `to`: exact for three
    // points, least-squares for more. Degenerate input (fewer than three points, sizes that
    // differ, or source points on one line) gives the all-zero transform, which
    // obtainScale() refuses.
    static AffineTransform affineTransformForTransformPoints(std::span<const Point> from, std::span<const Point> to);

    // Splits the transform into scale, then rotation (radians, counter-clockwise), then
    // translation (tx, ty): T = translate · rotate(rotation) · scale(scale.width, scale.height).
    // A mirror shows as a negative height. Shear cannot be represented and is dropped.
    // Fails (returns false, outputs untouched) when the transform is degenerate or not finite.
    bool obtainScale(Size& scale, double& rotation) const;
};

} // namespace gfx
