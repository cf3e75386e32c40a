#pragma once

#include "Event.h"
#include "View.h"

#include <memory>
#include <vector>

namespace ui {

class Window;

// Keyboard focus order of a window: every shown view that accepts first responder, in
// the order of the view tree (depth first, back to front). Tab moves forward, Shift-Tab
// (or back-tab) backward, wrapping around.
class KeyViewLoop {
public:
    static std::vector<ViewPtr> keyViews(const std::shared_ptr<Window>& window);
    // Makes the view after (or before) from first responder; from may be null (then the
    // first or last key view). Returns whether focus moved.
    static bool selectNextKeyView(const std::shared_ptr<Window>& window, const ViewPtr& from, bool backwards = false);
    // When event is Tab or Shift-Tab: moves the focus on from `from` and returns true.
    static bool handleTabKey(const Event& event, const std::shared_ptr<Window>& window, const ViewPtr& from);
};

} // namespace ui
