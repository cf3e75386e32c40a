#pragma once

#include "Cursor.h"

// A view that shows its own cursor over itself.
class VXCustomCursorProtocol {
public:
    virtual ~VXCustomCursorProtocol() = default;
    virtual bool customCursorEnabled() const = 0;
    virtual void setCustomCursorEnabled(bool enabled) = 0;
    virtual ui::CursorPtr customCursor() const = 0;
    virtual void setCustomCursor(const ui::CursorPtr& cursor) = 0;
};
