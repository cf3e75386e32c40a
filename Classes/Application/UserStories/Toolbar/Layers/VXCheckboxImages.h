#pragma once

#include "Image.h"

class VXAbstractButton;

// The on/off box of layer rows and filter headers: an empty rounded box, and the same
// box filled with a tick while pushed (on).
class VXCheckboxImages {
public:
    static gfx::Image image(bool on);
    // The on box dimmed: a layer that is on but does not reach the picture being edited
    // (it lies above the active layer).
    static gfx::Image disabledImage();
    // Gives the button both pictures.
    static void apply(VXAbstractButton& button);
};
