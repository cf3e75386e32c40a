#include "Layer.h"

#include <cmath>

namespace ui {

namespace {

const char* const kAnimatableKeys[] = {
    "bounds", "bounds.origin", "bounds.size", "bounds.size.width", "bounds.size.height", "position", "position.x",
    "position.y", "anchorPoint", "zPosition", "transform", "transform.translation.x", "transform.translation.y",
    "transform.scale", "transform.rotation.z", "sublayerTransform", "opacity", "backgroundColor", "borderWidth",
    "borderColor", "cornerRadius", "shadowColor", "shadowOffset", "shadowRadius", "shadowOpacity",
};

template <typename T>
bool assign(T& target, const LayerValue& value)
{
    if (auto v = std::get_if<T>(&value)) {
        target = *v;
        return true;
    }
    return false;
}

// The rotation and uniform scale of a transform's 2D part.
double rotationOf(const Transform3D& t)
{
    return std::atan2(t.m12, t.m11);
}

double scaleOf(const Transform3D& t)
{
    return std::hypot(t.m11, t.m12);
}

} // namespace

bool LayerProperties::isAnimatableKeyPath(const std::string& keyPath)
{
    for (auto key : kAnimatableKeys) {
        if (keyPath == key)
            return true;
    }
    return false;
}

LayerValue LayerProperties::valueForKeyPath(const std::string& k) const
{
    if (k == "bounds")
        return bounds;
    if (k == "bounds.origin")
        return bounds.origin;
    if (k == "bounds.size")
        return bounds.size;
    if (k == "bounds.size.width")
        return bounds.width();
    if (k == "bounds.size.height")
        return bounds.height();
    if (k == "position")
        return position;
    if (k == "position.x")
        return position.x;
    if (k == "position.y")
        return position.y;
    if (k == "anchorPoint")
        return anchorPoint;
    if (k == "zPosition")
        return zPosition;
    if (k == "transform")
        return transform;
    if (k == "transform.translation.x")
        return transform.m41;
    if (k == "transform.translation.y")
        return transform.m42;
    if (k == "transform.scale")
        return scaleOf(transform);
    if (k == "transform.rotation.z")
        return rotationOf(transform);
    if (k == "sublayerTransform")
        return sublayerTransform;
    if (k == "opacity")
        return opacity;
    if (k == "backgroundColor")
        return backgroundColor;
    if (k == "borderWidth")
        return borderWidth;
    if (k == "borderColor")
        return borderColor;
    if (k == "cornerRadius")
        return cornerRadius;
    if (k == "shadowColor")
        return shadowColor;
    if (k == "shadowOffset")
        return shadowOffset;
    if (k == "shadowRadius")
        return shadowRadius;
    if (k == "shadowOpacity")
        return shadowOpacity;
    return {};
}

bool LayerProperties::setValueForKeyPath(const std::string& k, const LayerValue& v)
{
    if (k == "bounds")
        return assign(bounds, v);
    if (k == "bounds.origin")
        return assign(bounds.origin, v);
    if (k == "bounds.size")
        return assign(bounds.size, v);
    if (k == "bounds.size.width")
        return assign(bounds.size.width, v);
    if (k == "bounds.size.height")
        return assign(bounds.size.height, v);
    if (k == "position")
        return assign(position, v);
    if (k == "position.x")
        return assign(position.x, v);
    if (k == "position.y")
        return assign(position.y, v);
    if (k == "anchorPoint")
        return assign(anchorPoint, v);
    if (k == "zPosition")
        return assign(zPosition, v);
    if (k == "transform")
        return assign(transform, v);
    if (k == "transform.translation.x")
        return assign(transform.m41, v);
    if (k == "transform.translation.y")
        return assign(transform.m42, v);
    if (k == "transform.scale" || k == "transform.rotation.z") {
        double x;
        if (!assign(x, v))
            return false;
        double rotation = k == "transform.rotation.z" ? x : rotationOf(transform);
        double scale = k == "transform.scale" ? x : scaleOf(transform);
        double c = std::cos(rotation) * scale, s = std::sin(rotation) * scale;
        transform.m11 = c;
        transform.m12 = s;
        transform.m21 = -s;
        transform.m22 = c;
        return true;
    }
    if (k == "sublayerTransform")
        return assign(sublayerTransform, v);
    if (k == "opacity")
        return assign(opacity, v);
    if (k == "backgroundColor")
        return assign(backgroundColor, v);
    if (k == "borderWidth")
        return assign(borderWidth, v);
    if (k == "borderColor")
        return assign(borderColor, v);
    if (k == "cornerRadius")
        return assign(cornerRadius, v);
    if (k == "shadowColor")
        return assign(shadowColor, v);
    if (k == "shadowOffset")
        return assign(shadowOffset, v);
    if (k == "shadowRadius")
        return assign(shadowRadius, v);
    if (k == "shadowOpacity")
        return assign(shadowOpacity, v);
    return false;
}

} // namespace ui
