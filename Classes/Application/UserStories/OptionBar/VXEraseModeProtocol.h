#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the erase mode.
class VXEraseModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
