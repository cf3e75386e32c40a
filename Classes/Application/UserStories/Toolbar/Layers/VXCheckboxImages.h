#pragma once

#include "Image.h"

class VXAbstractButton;

// The on/off box of layer rows and filter headers: an empty rounded box, and the same
// box filled with a tick while pushed (on).
class VXCheckboxImages {
public:
    static gfx::Image image(bool on);
    // Gives the button both pictures.
    static void apply(VXAbstractButton& button);
};
