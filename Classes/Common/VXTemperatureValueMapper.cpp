#include "VXTemperatureValueMapper.h"

#include <cmath>

namespace {

constexpr double kCenterKelvin = 6500;
// 8.325e7 ÷ 14000: the scale that puts 2000 K and 25000 K at the slider's ends.
constexpr double kScale = 8.325e7 / 14000;
// 37/9, the growth of (K − 6500 + kScale) over the slider's half range.
constexpr double kBase = 37.0 / 9.0;

} // namespace

double VXTemperatureValueMapper::mapValue(double value, bool reverse)
{
    if (!reverse)
        return kCenterKelvin + kScale * (std::pow(kBase, value / 100) - 1);
    return 100 * std::log(1 + (value - kCenterKelvin) / kScale) / std::log(kBase);
}
