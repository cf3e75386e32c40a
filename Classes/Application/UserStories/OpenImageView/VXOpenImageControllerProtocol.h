#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The welcome screen shown over the canvas while a window has no image.
class VXOpenImageControllerProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
