#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The option bar panel of the linear gradient mask mode.
class VXGradientModeProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
public:
    // Shows the add mode again (nothing is reported).
    virtual void reset() { }
};
