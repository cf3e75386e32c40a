// The effect kernels again, built for processors with AVX2 and fused multiply-add; only the
// noise reduction is taken from this copy, where the processor has them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SOLVANE_KERNELS_WIDE 1
#include "VXEffectKernels.cpp"
#endif
