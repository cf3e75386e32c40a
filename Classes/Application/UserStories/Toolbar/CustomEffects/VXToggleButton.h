#pragma once

#include "Common/VXButton.h"

// A panel button that keeps its pushed state between clicks (push on, push off): a click
// inside flips it before the action is sent; a press released outside leaves it as it was.
// A framed one draws a rounded plate, lit while pushed.
class VXToggleButton : public VXButton {
public:
    using VXButton::VXButton;
    bool isFramed() const { return m_framed; }
    void setFramed(bool framed);
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void performClick() override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    bool m_framed = false;
    bool m_inPress = false;
    bool m_pushedBeforePress = false;
};
