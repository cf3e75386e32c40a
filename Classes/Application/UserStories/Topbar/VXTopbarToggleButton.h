#pragma once

#include "Common/VXButton.h"

// A top bar button that keeps its pushed state between clicks: a click inside flips it
// before the action is sent; a press released outside leaves it as it was.
class VXTopbarToggleButton : public VXButton {
public:
    using VXButton::VXButton;

    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void performClick() override;

private:
    bool m_inPress = false;
    bool m_pushedBeforePress = false;
};
