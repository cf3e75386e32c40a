#pragma once

#include "Cursor.h"
#include "Event.h"
#include "View.h"

// Sets a cursor only when the view's window is the front-most window of the application
// under the pointer: while the pointer is over another of our windows lying in front of it,
// or over none of them, the cursor is left alone.
class VXCursorManager {
public:
    // The event is not used.
    static void vxSetForView(const ui::CursorPtr& cursor, const ui::View& view, const ui::Event* event = nullptr);
};
