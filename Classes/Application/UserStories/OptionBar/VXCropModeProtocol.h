#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the crop mode.
class VXCropModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
