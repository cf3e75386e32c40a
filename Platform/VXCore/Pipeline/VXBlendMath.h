#pragma once

#include "BlendFilter.h"

#include <string>

namespace vxcore {

// The blend mode for an identifier (the graphics layer's mode names); Normal when unknown.
gfx::BlendMode blendModeForIdentifier(const std::string& identifier);

// Mixes top over base (both linear RGBA, straight alpha) into base, count pixels. Normal
// mixes in linear light; the other modes blend display-encoded values, as painters expect,
// and carry what lies outside 0..1 as Normal does (nothing is clipped). amount 0..1 scales
// the top's effect, coverage (optional, one per pixel) too; where the two make nothing, the
// base is left exactly as it is.
void blendPixels(float* base, const float* top, int count, gfx::BlendMode mode, float amount,
                 const float* coverage = nullptr);

} // namespace vxcore
