#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The list of the active layer's filters as the side panel asks the factory for it.
class VXAdjustListProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
