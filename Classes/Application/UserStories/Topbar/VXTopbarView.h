#pragma once

#include "VXAbstractBackgroundView.h"

// The top bar's background. A double click on it (left button, Control not held) switches
// the window between filling its screen and its saved frame; every other click goes to the
// background view unchanged.
class VXTopbarView : public VXAbstractBackgroundView {
public:
    explicit VXTopbarView(ui::Rect frame = {});

    void mouseDown(const ui::Event& event) override;
};
