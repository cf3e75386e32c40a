#pragma once

#include "VXAbstractButton.h"

// A picture button whose title turns green-blue while the pointer is over it.
class VXGreenHighlightButton : public VXAbstractButton {
public:
    explicit VXGreenHighlightButton(ui::Rect frame = {}, std::string title = {});

protected:
    void commonInit() override;
};
