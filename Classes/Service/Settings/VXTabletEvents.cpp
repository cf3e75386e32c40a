#include "Service/Settings/VXTabletEvents.h"

int VXTabletPointingDeviceType(const ui::Event& event)
{
    const int type = event.pointingDeviceType();
    return type >= kVXTabletPointingDevicePen && type <= kVXTabletPointingDeviceEraser ? type : kVXTabletPointingDeviceUnknown;
}
