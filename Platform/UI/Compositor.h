#pragma once

#include "Image.h"
#include "UIGeometry.h"

#include <cstdint>

namespace gfx {
class GraphicsContext;
}

namespace ui {

class View;
class Window;

// Draws a window's view tree into its surface: an image of the window's size at the
// window's backing scale, rows top-down. Only the dirty part is redrawn; the rest of the
// surface keeps what it had. This is the one place where the views' y-up geometry meets
// the surface's y-down rows.
class Compositor {
public:
    explicit Compositor(Window& window);

    // Redraws the part of the window in dirtyRect (window coordinates).
    void draw(Rect dirtyRect);
    // What the window shows so far.
    const gfx::Image& surface() const { return m_surface; }
    // Whether the surface matches the window's size and scale (when it does not, the next
    // draw makes a new one and redraws everything).
    bool isSurfaceCurrent() const;
    // How many views drew themselves in the last draw (tests read it to see partial redraws).
    int viewsDrawnLastPass() const { return m_viewsDrawn; }

private:
    void drawView(View& view, gfx::GraphicsContext& context, Rect dirtyInWindow, Rect clipInWindow);

    Window& m_window;
    gfx::Image m_surface;
    int m_viewsDrawn = 0;
};

} // namespace ui
