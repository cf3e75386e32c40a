#pragma once

#include "View.h"

// Adding a subview with a placement, for ordinary views.
class VXViewAlignment {
public:
    // addSubview:alignment: — adds view to superview with its autoresizing-mask conversion
    // off. Alignment 0 pins it to all four edges; any other value adds no constraints and
    // leaves the placement to the caller. A null view does nothing.
    static void addSubview(ui::View& superview, const ui::ViewPtr& view, int alignment);
};
