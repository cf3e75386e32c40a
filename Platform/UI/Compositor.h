#pragma once

#include "Image.h"
#include "UIGeometry.h"

#include <cstdint>
#include <functional>

namespace gfx {
class GraphicsContext;
}

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Layer;
struct Transform3D;
class View;
class Window;

// Draws a window's view tree (and the views' layer trees) into its surface: an image of the window's size at the
// window's backing scale, rows top-down. Only the dirty part is redrawn; the rest of the
// surface keeps what it had. This is the one place where the views' y-up geometry meets
// the surface's y-down rows.
//
// The drawing itself goes into one drawing surface kept for the window's life (remade
// only when its size or scale changes); the image is brought up to date from it, in the
// redrawn parts only, when someone asks for it.
class Compositor {
public:
    explicit Compositor(Window& window);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Redraws the part of the window in dirtyRect (window coordinates).
    void draw(Rect dirtyRect);
    // What the window shows so far.
    const gfx::Image& surface() const;
    // Whether the surface matches the window's size and scale (when it does not, the next
    // draw makes a new one and redraws everything).
    bool isSurfaceCurrent() const;
    // How many views drew themselves in the last draw (tests read it to see partial redraws).
    int viewsDrawnLastPass() const { return m_viewsDrawn; }
    // The part of the window (window coordinates) drawn since the last call, and forgets it:
    // what a display showing the surface has yet to copy to the screen. Every draw counts,
    // whoever asked for it, and so does the part that laying out found to redraw only once
    // the draw had begun.
    Rect takeDrawnRect();
    bool hasDrawnRect() const { return !m_drawnSinceTaken.isNull(); }

private:
    void drawView(View& view, gfx::GraphicsContext& context, Rect dirtyInWindow, Rect clipInWindow);
    // Draws layer (and its sublayers) into context, which is in the superlayer's space;
    // parentStep is the superlayer's sublayer transform about its anchor. hostContent,
    // for a view's own layer, draws the view over the layer's background.
    void drawLayer(Layer& layer, gfx::GraphicsContext& context, const Transform3D& parentStep,
                   const std::function<void()>& hostContent);

    // What lies behind rect (window coordinates) in this window so far and, where the
    // window lets them show through, in the windows below it on screen; blurred by radius
    // points.
    gfx::Image blurredBackdrop(Rect rect, double radius);

    Window& m_window;
    cairo_surface_t* m_drawing = nullptr;
    mutable gfx::Image m_surface;
    // Pixels drawn since the image was last brought up to date (top-left based).
    mutable int m_staleX0 = 0, m_staleY0 = 0, m_staleX1 = 0, m_staleY1 = 0;
    int m_viewsDrawn = 0;
    Rect m_drawnSinceTaken = Rect::null();
};

} // namespace ui
