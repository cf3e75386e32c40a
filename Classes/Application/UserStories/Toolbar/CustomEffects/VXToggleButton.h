#pragma once

#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"

// A panel button that keeps its pushed state between clicks, as the top bar's toggles do.
// A framed one draws a rounded plate, lit while pushed.
class VXToggleButton : public VXTopbarToggleButton {
public:
    using VXTopbarToggleButton::VXTopbarToggleButton;
    bool isFramed() const { return m_framed; }
    void setFramed(bool framed);
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    bool m_framed = false;
};
