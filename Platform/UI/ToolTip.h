#pragma once

#include "UIGeometry.h"

#include <memory>
#include <string>

namespace ui {

class View;
class Window;

// The small note that shows a view's tool tip when the pointer rests on it. A view's tip is
// kept here beside the view (a view without one has none); the window tells the pointer's
// moves, and after the pointer has rested for kDelay seconds over a view with a tip, the tip
// shows in a small window under the pointer until the pointer moves off that view, a button
// or key is pressed, or the pointer leaves the window.
class ToolTip {
public:
    static constexpr double kDelay = 1.0;

    // An empty text removes the view's tip.
    static void setToolTip(const View& view, const std::string& text);
    static std::string toolTip(const View& view);

    // The pointer moved in window to a point in its coordinates.
    static void pointerMoved(Window& window, Point locationInWindow);
    // Hides the tip shown, and forgets one waiting to show.
    static void hide();

    // The tip on screen now: its text (empty when none shows) and its window.
    static std::string shownText();
    static std::shared_ptr<Window> shownWindow();
};

} // namespace ui
