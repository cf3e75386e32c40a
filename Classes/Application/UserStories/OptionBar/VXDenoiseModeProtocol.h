#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the denoise mode.
class VXDenoiseModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
