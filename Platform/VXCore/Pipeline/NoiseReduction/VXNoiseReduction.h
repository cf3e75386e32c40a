#pragma once

#include "Pipeline/VXEffectKernels.h"

namespace vxcore {

// The noise reduction's kernel ("KAVOQuietusEffect"): the work on a tile, the context it
// reads, whether settings leave the picture as it is, and the measure of the whole
// picture's noise handed to every tile (see EffectKernel).
void noiseReduction(const EffectSettings& s, PixelBuffer& tile, const TileGeometry& g);
int noiseReductionMargin(const EffectSettings& s, double scale);
bool noiseReductionNeutral(const EffectSettings& s);
void noiseReductionMeasure(EffectSettings& s, const PixelBuffer* samples, const TileGeometry* geometry, size_t count);

} // namespace vxcore
