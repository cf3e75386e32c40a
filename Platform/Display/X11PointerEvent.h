#pragma once

namespace display {

// Pointer input as the X server reports it to one of the application's windows.
struct X11PointerEvent {
    unsigned long window = 0;
    int x = 0, y = 0; // in the window's pixels, outside it too
    int button = 0;   // the X button pressed or released; 0 for a move
    bool pressed = false;
};

} // namespace display
