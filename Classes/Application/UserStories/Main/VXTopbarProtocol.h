#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The bar at the top of a document window (zoom, compare, undo, export).
class VXTopbarProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
