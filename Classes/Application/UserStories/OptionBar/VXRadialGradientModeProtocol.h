#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the radial gradient mask mode.
class VXRadialGradientModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
