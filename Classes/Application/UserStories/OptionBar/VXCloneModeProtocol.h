#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the clone and stamp mode.
class VXCloneModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
