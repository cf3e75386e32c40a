#include "Service/Settings/VXTabletEvents.h"

int VXTabletPointingDeviceType(const ui::Event&) { return kVXTabletPointingDeviceUnknown; }
