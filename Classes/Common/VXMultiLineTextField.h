#pragma once

#include "Controls/TextField.h"

// A label of several lines: its text wraps at the field's width and runs from the top; what
// does not fit below is cut at the bottom edge.
class VXMultiLineTextField : public ui::TextField {
public:
    explicit VXMultiLineTextField(ui::Rect frame = {});

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
};
