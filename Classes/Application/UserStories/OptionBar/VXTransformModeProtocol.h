#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the transform mode.
class VXTransformModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
