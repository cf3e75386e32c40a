#pragma once

#include "Event.h"

// Pointing-device types of tablet proximity events.
constexpr int kVXTabletPointingDeviceUnknown = 0;
constexpr int kVXTabletPointingDevicePen = 1;
constexpr int kVXTabletPointingDeviceCursor = 2;
constexpr int kVXTabletPointingDeviceEraser = 3;

// Which end of the pen a proximity event reports (kVXTabletPointingDeviceUnknown for
// events that are not about a tablet).
int VXTabletPointingDeviceType(const ui::Event& event);
