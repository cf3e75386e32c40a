#include "Transform3D.h"

#include <cmath>

namespace ui {

Transform3D Transform3D::translation(double tx, double ty, double tz)
{
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::scale(double sx, double sy, double sz)
{
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

Transform3D Transform3D::rotation(double radians, double x, double y, double z)
{
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0)
        return {};
    x /= length;
    y /= length;
    z /= length;
    double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
    Transform3D t;
    t.m11 = x * x * k + c;
    t.m12 = x * y * k + z * s;
    t.m13 = x * z * k - y * s;
    t.m21 = y * x * k - z * s;
    t.m22 = y * y * k + c;
    t.m23 = y * z * k + x * s;
    t.m31 = z * x * k + y * s;
    t.m32 = z * y * k - x * s;
    t.m33 = z * z * k + c;
    return t;
}

Transform3D Transform3D::fromAffine(const gfx::AffineTransform& a)
{
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

bool Transform3D::isEqual(const Transform3D& other, double tolerance) const
{
    for (int i = 0; i < 16; ++i) {
        if (std::abs((&m11)[i] - (&other.m11)[i]) > tolerance)
            return false;
    }
    return true;
}

bool Transform3D::isAffine() const
{
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0
        && m43 == 0 && m44 == 1;
}

gfx::AffineTransform Transform3D::affineTransform() const
{
    return { m11, m12, m21, m22, m41, m42 };
}

Transform3D Transform3D::concatenated(const Transform3D& then) const
{
    Transform3D r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += at(i, k) * then.at(k, j);
            r.at(i, j) = sum;
        }
    }
    return r;
}

Transform3D Transform3D::translatedBy(double tx, double ty, double tz) const
{
    return translation(tx, ty, tz).concatenated(*this);
}

Transform3D Transform3D::scaledBy(double sx, double sy, double sz) const
{
    return scale(sx, sy, sz).concatenated(*this);
}

Transform3D Transform3D::rotatedBy(double radians, double x, double y, double z) const
{
    return rotation(radians, x, y, z).concatenated(*this);
}

Transform3D Transform3D::inverted(bool* ok) const
{
    // Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = at(i, j);
            a[i][j + 4] = i == j ? 1 : 0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        }
        if (std::abs(a[pivot][col]) < 1e-12) {
            if (ok)
                *ok = false;
            return {};
        }
        if (pivot != col) {
            for (int j = 0; j < 8; ++j)
                std::swap(a[col][j], a[pivot][j]);
        }
        double p = a[col][col];
        for (int j = 0; j < 8; ++j)
            a[col][j] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0)
                continue;
            double f = a[r][col];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[col][j];
        }
    }
    Transform3D r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            r.at(i, j) = a[i][j + 4];
    }
    if (ok)
        *ok = true;
    return r;
}

} // namespace ui
