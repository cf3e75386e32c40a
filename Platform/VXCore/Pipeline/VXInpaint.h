#pragma once

#include "Image.h"
#include "VXMaskBuffer.h"

namespace vxcore {

// Fills the pixels a hole mask covers (coverage above one half) with texture from around
// the hole: patches of the known picture are matched to the hole's patches (a PatchMatch
// search over a margin around the hole), on a pyramid from the coarsest level up. The
// coarsest level is filled from the hole's edge inwards; each finer level starts from the
// matches of the one below, voted from its own finer pixels, and refines them, so the
// hole takes on the surroundings' texture at full resolution and meets them without a
// seam. A hole reaching far (a stroke across the picture, a huge area) is filled in square
// pieces, the ones whose surroundings are best known first, each against those filled before
// it, so that the memory the fill takes stays bounded however large the picture.
// Deterministic for a given input; safe to call from any thread.
// The mask may be of another size than the picture (it is sampled). The answer is in
// RGBA16; pixels outside the hole keep their values exactly. Answers the picture unchanged
// when the mask covers nothing or everything.
gfx::Image inpaint(const gfx::Image& picture, const MaskBuffer& hole);

} // namespace vxcore
