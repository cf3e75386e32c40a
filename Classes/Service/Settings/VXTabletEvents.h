#pragma once

#include "Event.h"

// Pointing-device types of tablet proximity events.
constexpr int kVXTabletPointingDeviceUnknown = 0;
constexpr int kVXTabletPointingDevicePen = 1;
constexpr int kVXTabletPointingDeviceCursor = 2;
constexpr int kVXTabletPointingDeviceEraser = 3;

// Which end of the pen a proximity event reports. Events do not carry the pointing-device
// type yet, so this answers kVXTabletPointingDeviceUnknown and the eraser end is never
// recognised from a real event.
int VXTabletPointingDeviceType(const ui::Event& event);
