#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar of the current tool, above the canvas.
class VXOptionSegmentProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
