#pragma once

#include "Image.h"
#include "VXMaskBuffer.h"

namespace vxcore {

// Fills the pixels a hole mask covers (coverage above one half) from their surroundings:
// a pyramid of the picture is filled from the coarsest level up, each level starting from
// the one below it and then relaxed towards the smooth (harmonic) fill of its own border,
// so a hole takes the colours around it without seams; then patches from around the hole
// bring its texture in (patch-based synthesis over the smooth fill, for holes of up to
// 65536 pixels). The mask may be of another size
// than the picture (it is sampled). Pixels outside the hole are left exactly as they are.
// Answers the picture unchanged when the mask covers nothing or everything.
gfx::Image inpaint(const gfx::Image& picture, const MaskBuffer& hole);

} // namespace vxcore
