#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the mask brush mode.
class VXDrawingModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
