#pragma once

#include "AffineTransform.h"
#include "UIGeometry.h"

namespace ui {

// A 4×4 transform of a layer, in the row-vector form: a point (x, y, z, 1) times the matrix.
// m41, m42, m43 are the translation; m34 carries perspective. Composition follows the
// affine transform's convention: translatedBy(...) and friends apply the new step before
// this transform; a.concatenated(b) runs points through a, then b.
//
// The compositor draws the 2D part (affineTransform()); z only orders layers.
struct Transform3D {
    double m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    double m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    double m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    double m41 = 0, m42 = 0, m43 = 0, m44 = 1;

    static Transform3D identity() { return {}; }
    static Transform3D translation(double tx, double ty, double tz = 0);
    static Transform3D scale(double sx, double sy, double sz = 1);
    // Counter-clockwise (in y-up space) about the axis (x, y, z).
    static Transform3D rotation(double radians, double x = 0, double y = 0, double z = 1);
    static Transform3D fromAffine(const gfx::AffineTransform& t);

    bool operator==(const Transform3D&) const = default;
    bool isEqual(const Transform3D& other, double tolerance = 1e-9) const;
    bool isIdentity() const { return *this == Transform3D {}; }
    // Whether the transform has no z or perspective part (it is a 2D affine transform).
    bool isAffine() const;
    // The 2D part (the z and perspective parts are dropped).
    gfx::AffineTransform affineTransform() const;

    Transform3D translatedBy(double tx, double ty, double tz = 0) const;
    Transform3D scaledBy(double sx, double sy, double sz = 1) const;
    Transform3D rotatedBy(double radians, double x = 0, double y = 0, double z = 1) const;
    Transform3D concatenated(const Transform3D& then) const;
    // The identity for a transform that cannot be inverted; ok reports it.
    Transform3D inverted(bool* ok = nullptr) const;

    // Maps a point of the z = 0 plane through the 2D part.
    Point apply(Point p) const { return affineTransform().apply(p); }

    double& at(int row, int column) { return (&m11)[row * 4 + column]; }
    double at(int row, int column) const { return (&m11)[row * 4 + column]; }
};

} // namespace ui
