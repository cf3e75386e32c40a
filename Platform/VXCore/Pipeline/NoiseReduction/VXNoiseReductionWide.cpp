// The steps of the noise reduction again, built for processors with AVX2 and fused
// multiply-add in the namespace `wide`; the kernel runs them where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SOLVANE_NOISE_REDUCTION_WIDE 1
#include "VXNoiseMeasure.cpp"
#include "VXNoisePyramid.cpp"
#include "VXNoiseSmoothing.cpp"
#include "VXNoiseColour.cpp"
#include "VXNoiseFrequency.cpp"
#include "VXNoiseRisk.cpp"
#include "VXNoiseReduction.cpp"
#endif
