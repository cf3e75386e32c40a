#include "LayerValue.h"

#include <cmath>

namespace ui {

namespace {

template <typename F>
Transform3D eachComponent(const Transform3D& a, const Transform3D& b, F f)
{
    Transform3D r;
    for (int i = 0; i < 16; ++i)
        (&r.m11)[i] = f((&a.m11)[i], (&b.m11)[i]);
    return r;
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// A 2D transform split into translation, rotation and scale, so that turning transforms
// turn instead of shrinking through the middle.
struct Decomposed {
    double tx, ty, rotation, sx, sy;
};

bool decompose(const Transform3D& t, Decomposed& out)
{
    if (!t.isAffine())
        return false;
    gfx::AffineTransform a = t.affineTransform();
    Size scale;
    double rotation = 0;
    if (!a.obtainScale(scale, rotation))
        return false;
    out = { a.tx, a.ty, rotation, scale.width, scale.height };
    // obtainScale drops shear: only use the split when it rebuilds the same transform.
    gfx::AffineTransform rebuilt = gfx::AffineTransform::translation(a.tx, a.ty).rotatedBy(rotation).scaledBy(scale.width, scale.height);
    return rebuilt.isEqual(a, 1e-9);
}

Transform3D interpolateTransforms(const Transform3D& a, const Transform3D& b, double t)
{
    Decomposed da, db;
    if (decompose(a, da) && decompose(b, db)) {
        double dr = db.rotation - da.rotation;
        while (dr > M_PI)
            dr -= 2 * M_PI;
        while (dr < -M_PI)
            dr += 2 * M_PI;
        auto m = gfx::AffineTransform::translation(lerp(da.tx, db.tx, t), lerp(da.ty, db.ty, t))
                     .rotatedBy(da.rotation + dr * t)
                     .scaledBy(lerp(da.sx, db.sx, t), lerp(da.sy, db.sy, t));
        return Transform3D::fromAffine(m);
    }
    return eachComponent(a, b, [t](double x, double y) { return lerp(x, y, t); });
}

} // namespace

LayerValue interpolateValues(const LayerValue& a, const LayerValue& b, double t)
{
    if (a.index() != b.index())
        return t < 1 ? a : b;
    if (auto x = std::get_if<double>(&a))
        return lerp(*x, std::get<double>(b), t);
    if (auto p = std::get_if<Point>(&a)) {
        auto q = std::get<Point>(b);
        return Point { lerp(p->x, q.x, t), lerp(p->y, q.y, t) };
    }
    if (auto s = std::get_if<Size>(&a)) {
        auto q = std::get<Size>(b);
        return Size { lerp(s->width, q.width, t), lerp(s->height, q.height, t) };
    }
    if (auto r = std::get_if<Rect>(&a)) {
        auto q = std::get<Rect>(b);
        return Rect(lerp(r->x(), q.x(), t), lerp(r->y(), q.y(), t), lerp(r->width(), q.width(), t),
                    lerp(r->height(), q.height(), t));
    }
    if (auto c = std::get_if<gfx::Color>(&a))
        return c->interpolated(std::get<gfx::Color>(b), t);
    if (auto m = std::get_if<Transform3D>(&a))
        return interpolateTransforms(*m, std::get<Transform3D>(b), t);
    return a;
}

LayerValue addValues(const LayerValue& a, const LayerValue& b)
{
    if (a.index() != b.index())
        return a;
    if (auto x = std::get_if<double>(&a))
        return *x + std::get<double>(b);
    if (auto p = std::get_if<Point>(&a))
        return *p + std::get<Point>(b);
    if (auto s = std::get_if<Size>(&a)) {
        auto q = std::get<Size>(b);
        return Size { s->width + q.width, s->height + q.height };
    }
    if (auto r = std::get_if<Rect>(&a)) {
        auto q = std::get<Rect>(b);
        return Rect(r->x() + q.x(), r->y() + q.y(), r->width() + q.width(), r->height() + q.height());
    }
    if (auto c = std::get_if<gfx::Color>(&a)) {
        auto q = std::get<gfx::Color>(b);
        return gfx::Color(c->red() + q.red(), c->green() + q.green(), c->blue() + q.blue(), c->alpha() + q.alpha(), c->space());
    }
    // Adding transforms means applying one after the other (a, then b).
    if (auto m = std::get_if<Transform3D>(&a))
        return m->concatenated(std::get<Transform3D>(b));
    return a;
}

LayerValue subtractValues(const LayerValue& a, const LayerValue& b)
{
    if (a.index() != b.index())
        return a;
    if (auto x = std::get_if<double>(&a))
        return *x - std::get<double>(b);
    if (auto p = std::get_if<Point>(&a))
        return *p - std::get<Point>(b);
    if (auto s = std::get_if<Size>(&a)) {
        auto q = std::get<Size>(b);
        return Size { s->width - q.width, s->height - q.height };
    }
    if (auto r = std::get_if<Rect>(&a)) {
        auto q = std::get<Rect>(b);
        return Rect(r->x() - q.x(), r->y() - q.y(), r->width() - q.width(), r->height() - q.height());
    }
    if (auto c = std::get_if<gfx::Color>(&a)) {
        auto q = std::get<gfx::Color>(b);
        return gfx::Color(c->red() - q.red(), c->green() - q.green(), c->blue() - q.blue(), c->alpha() - q.alpha(), c->space());
    }
    if (auto m = std::get_if<Transform3D>(&a))
        return m->concatenated(std::get<Transform3D>(b).inverted());
    return a;
}

bool valuesEqual(const LayerValue& a, const LayerValue& b, double tolerance)
{
    if (a.index() != b.index())
        return false;
    if (auto x = std::get_if<double>(&a))
        return std::abs(*x - std::get<double>(b)) <= tolerance;
    if (auto p = std::get_if<Point>(&a))
        return p->isEqual(std::get<Point>(b), tolerance);
    if (auto s = std::get_if<Size>(&a))
        return s->isEqual(std::get<Size>(b), tolerance);
    if (auto r = std::get_if<Rect>(&a))
        return r->isEqual(std::get<Rect>(b), tolerance);
    if (auto c = std::get_if<gfx::Color>(&a))
        return c->isEqual(std::get<gfx::Color>(b), tolerance);
    if (auto m = std::get_if<Transform3D>(&a))
        return m->isEqual(std::get<Transform3D>(b), tolerance);
    return true;
}

} // namespace ui
