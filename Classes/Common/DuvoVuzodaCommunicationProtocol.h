#pragma once

#include "Geometry.h"
#include "Object.h"

#include <cstdint>

// What the twin-cursor helper offers the application over its connection. The application
// only sets the properties and asks the helper to quit.
class DuvoVuzodaCommunicationProtocol : public base::Object {
public:
    virtual void setHidden(bool hidden) = 0;
    // The application's process identifier; sent first, once.
    virtual void setParentPid(int32_t pid) = 0;
    virtual void setFrozen(bool frozen) = 0;
    // Screen points from the mouse to the twin cursor.
    virtual void setOffset(gfx::Point offset) = 0;
    // Screen coordinates of a frozen twin cursor.
    virtual void setFrozenPosition(gfx::Point position) = 0;
    // The helper quits.
    virtual void terminate() = 0;
};
