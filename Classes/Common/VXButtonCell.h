#pragma once

#include "Object.h"
#include "UIGeometry.h"

// The title place of a button with a fixed-height title: 16 points high, at a fixed
// height in the button whatever the font.
class VXButtonCell : public base::Object {
public:
    // The title rectangle the plain button uses: the bounds inside its bezel margins.
    virtual ui::Rect baseTitleRectForBounds(ui::Rect bounds) const { return bounds.insetBy(6, 2); }
    // titleRectForBounds: the base rectangle, 16 high, at y = (bounds height - 16) / 2 - 4.
    virtual ui::Rect titleRectForBounds(ui::Rect bounds) const;
};
