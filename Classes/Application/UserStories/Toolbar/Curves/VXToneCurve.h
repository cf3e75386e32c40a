#pragma once

#include "Geometry.h"
#include "Object.h"
#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Output levels of a tone curve sampled at N + 1 evenly spaced inputs (index 0 to N).
// The table owns its buffer.
class VXToneCurveTable : public base::Object {
public:
    // initWithBuffer:count: takes the buffer, which holds count + 1 levels.
    VXToneCurveTable(std::unique_ptr<float[]> buffer, long count);

    const float* elements() const { return m_elements.get(); }
    long numElements() const { return m_numElements; }
    // Level i (0 to numElements()).
    float operator[](long i) const { return m_elements[static_cast<size_t>(i)]; }

private:
    std::unique_ptr<float[]> m_elements;
    long m_numElements = 0;
};

// A tone curve: control points (relative x, y, meant to lie in [0, 1]) joined by a natural
// cubic spline, bent by a power that moves the midtones (0.5 is neutral). A value: the
// editor makes a new one whenever the curve changes.
class VXToneCurve : public base::Object {
public:
    // The optional data type a curve parameter stores its list under.
    static constexpr int kStoredListType = 1;

    // curveWithPoints:power: (isEdited is false).
    static std::shared_ptr<VXToneCurve> curveWithPoints(std::vector<gfx::Point> points, double power);

    const std::vector<gfx::Point>& controlPoints() const { return m_controlPoints; }
    double power() const { return m_power; }
    // Set by the curves panel while the user changes the curve; never stored.
    bool isEdited() const { return m_isEdited; }
    void setIsEdited(bool edited) { m_isEdited = edited; }

    // N + 1 output levels in [0, 1] for this curve.
    std::shared_ptr<VXToneCurveTable> tableWithNumberOfElements(long n) const;

    // True for the flat curve: two points (0, 0) and (1, 1) at the neutral power, unless
    // the curve is being edited. A curve bent only by its power is not flat.
    bool isIdentical() const;
    // Same power and same points; isEdited is not compared.
    bool isEqual(const VXToneCurve& other) const;
    std::uint64_t hash() const;
    // copyWithZone: carries isEdited along.
    std::shared_ptr<VXToneCurve> copy() const;

    // Archiving: a dictionary with "isEdited", "controlPoints" ([[x, y], ...]) and "power".
    base::Value encodeWithCoder() const;
    // initWithCoder:; nullptr when the archive is not a curve.
    static std::shared_ptr<VXToneCurve> initWithCoder(const base::Value& archive);

    // The stored list [power, x0, y0, x1, y1, ...], every element a double.
    base::Value storedList() const;
    // Reads a stored list (untrusted), each element at single precision. Data of another
    // type, an empty list or one of even length give the identity points at power 0.5; a
    // list with fewer than two usable points gives the identity points with its power. A
    // power that is not a finite number reads as 0.5, others are limited to [0, 1]; a point
    // with a coordinate that is not a finite number is left out.
    static std::shared_ptr<VXToneCurve> curveWithStoredList(const base::Value& data, int optionalDataType);

private:
    VXToneCurve(std::vector<gfx::Point> points, double power);

    std::vector<gfx::Point> m_controlPoints;
    double m_power = 0.5;
    bool m_isEdited = false;
};

// The exponent for a power: 3.5 at 0, 1 at 0.5, 0.25 at 1.
double VXToneCurvePowerFunction(double power);

// N + 1 levels for relative points (clamped to [0, 1]) whose inputs are warped by the
// exponent; nullptr for no points. The caller owns the buffer.
std::unique_ptr<float[]> CreatePreparedSplineCurve(const std::vector<gfx::Point>& points, long n, double gamma);
// N + 2 levels in [0, 1] for points sorted by x and scaled to [0, N]; nullptr for fewer
// than two points. Points whose x coincide are merged into one at their mean level, so the
// spline never divides by a zero span.
std::unique_ptr<float[]> CreateSplineCurve(const std::vector<gfx::Point>& points, long n);
// The natural spline's second derivatives, one per point (points sorted by x with distinct
// x values); empty for fewer than two points.
std::vector<double> SecondDerivative(const std::vector<gfx::Point>& points);
