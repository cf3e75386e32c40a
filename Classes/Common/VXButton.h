#pragma once

#include "VXAbstractButton.h"

// The kit's picture button: its title sits two points above the centre.
class VXButton : public VXAbstractButton {
public:
    explicit VXButton(ui::Rect frame = {}, std::string title = {});

protected:
    void commonInit() override;
};
