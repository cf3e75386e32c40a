#pragma once

#include "Color.h"
#include "Transform3D.h"
#include "UIGeometry.h"

#include <variant>

namespace ui {

// The value of one animatable layer property: empty, a number, a point, a size, a
// rectangle, a colour or a transform.
using LayerValue = std::variant<std::monostate, double, Point, Size, Rect, gfx::Color, Transform3D>;

// Arithmetic on values of the same kind (animations interpolate, add and subtract them).
// Values of different kinds give `a` (interpolate: `a` until t reaches 1, then `b`).
LayerValue interpolateValues(const LayerValue& a, const LayerValue& b, double t);
LayerValue addValues(const LayerValue& a, const LayerValue& b);
LayerValue subtractValues(const LayerValue& a, const LayerValue& b);
bool valuesEqual(const LayerValue& a, const LayerValue& b, double tolerance = 1e-9);

} // namespace ui
