#pragma once

#include "UIGeometry.h"

namespace ui {

// The screen windows live on, in y-up screen coordinates. Headless it is a fixed
// 1440 x 900 screen; the display backend sets the real one.
class Screen {
public:
    static Screen& main();

    Rect frame() const { return m_frame; }
    // The frame minus the areas the desktop reserves (panels, menu bar).
    Rect visibleFrame() const { return m_visibleFrame; }
    double backingScaleFactor() const { return m_backingScale; }

    void setFrame(Rect frame, Rect visibleFrame);
    void setBackingScaleFactor(double scale) { m_backingScale = scale; }

private:
    Rect m_frame { 0, 0, 1440, 900 };
    Rect m_visibleFrame { 0, 0, 1440, 875 };
    double m_backingScale = 1.0;
};

} // namespace ui
