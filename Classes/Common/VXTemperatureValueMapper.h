#pragma once

// Maps between a colour-temperature slider position s (−100…100) and a temperature in kelvin:
// 2000 K at −100, 6500 K at 0, 25000 K at +100, along an exponential curve.
class VXTemperatureValueMapper {
public:
    // reverse false: slider position → kelvin; reverse true: kelvin → slider position.
    // The two are exact inverses. Values outside the ranges extrapolate along the same
    // curves; the reverse has no answer (NaN or −infinity) for kelvin at or below
    // 6500 − 5946.428571428572.
    static double mapValue(double value, bool reverse);
};
