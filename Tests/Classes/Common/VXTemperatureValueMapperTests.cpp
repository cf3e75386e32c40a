#include "Common/VXTemperatureValueMapper.h"

#include <gtest/gtest.h>

namespace {

struct TemperaturePoint {
    double slider;
    double kelvin;
    double kelvinTolerance;
    double sliderTolerance;
};

TEST(VXTemperatureValueMapper, MapsTheEndsAndTheMiddleBothWays)
{
    const TemperaturePoint points[] = {
        { -100, 2000, 1e-8, 1e-9 },
        { 0, 6500, 1e-8, 1e-9 },
        { 100, 25000, 1e-8, 1e-9 },
        // "About 12610.48 K": the slider tolerance is that rounding seen through the curve.
        { 50, 12610.48, 0.005, 1e-4 },
    };
    for (const auto& p : points) {
        EXPECT_NEAR(VXTemperatureValueMapper::mapValue(p.slider, false), p.kelvin, p.kelvinTolerance)
            << "slider " << p.slider;
        EXPECT_NEAR(VXTemperatureValueMapper::mapValue(p.kelvin, true), p.slider, p.sliderTolerance)
            << "kelvin " << p.kelvin;
    }
}

TEST(VXTemperatureValueMapper, DirectionsAreInversesAndExtrapolate)
{
    for (double s : { -150.0, -100.0, -37.5, 0.0, 12.25, 99.0, 140.0 }) {
        double kelvin = VXTemperatureValueMapper::mapValue(s, false);
        EXPECT_NEAR(VXTemperatureValueMapper::mapValue(kelvin, true), s, 1e-9) << s;
    }
    // Beyond the ends the curve goes on growing.
    EXPECT_GT(VXTemperatureValueMapper::mapValue(140, false), 25000);
    EXPECT_LT(VXTemperatureValueMapper::mapValue(-150, false), 2000);
}

} // namespace
