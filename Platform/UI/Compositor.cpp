#include "Compositor.h"

#include "AffineTransform.h"
#include "GraphicsContext.h"
#include "View.h"
#include "Window.h"

#include <cairo.h>
#include <cmath>

namespace ui {

namespace {

// A view's own coordinates to its superview's (the window's for the content view).
gfx::AffineTransform transformToSuperview(const View& view)
{
    Rect f = view.frame();
    Rect b = view.bounds();
    double sx = b.width() != 0 ? f.width() / b.width() : 1.0;
    double sy = b.height() != 0 ? f.height() / b.height() : 1.0;
    auto parent = view.superview();
    bool flip = view.isFlipped() != (parent ? parent->isFlipped() : false);
    if (flip)
        return { sx, 0, 0, -sy, f.x() - b.x() * sx, f.y() + f.height() + b.y() * sy };
    return { sx, 0, 0, sy, f.x() - b.x() * sx, f.y() - b.y() * sy };
}

// The smallest rectangle of whole device pixels holding rect.
Rect pixelAligned(Rect rect, double scale)
{
    double x0 = std::floor(rect.minX() * scale) / scale;
    double y0 = std::floor(rect.minY() * scale) / scale;
    double x1 = std::ceil(rect.maxX() * scale) / scale;
    double y1 = std::ceil(rect.maxY() * scale) / scale;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool isEmptyRect(const Rect& r)
{
    return r.isNull() || r.isEmpty();
}

} // namespace

Compositor::Compositor(Window& window)
    : m_window(window)
{
}

bool Compositor::isSurfaceCurrent() const
{
    double scale = m_window.backingScaleFactor();
    int w = static_cast<int>(std::lround(m_window.frame().width() * scale));
    int h = static_cast<int>(std::lround(m_window.frame().height() * scale));
    return !m_surface.isEmpty() && m_surface.pixelWidth() == w && m_surface.pixelHeight() == h
        && m_surface.backingScale() == scale;
}

void Compositor::draw(Rect dirtyRect)
{
    m_viewsDrawn = 0;
    double scale = m_window.backingScaleFactor();
    Size size = m_window.frame().size;
    Rect windowBounds(0, 0, size.width, size.height);
    if (!isSurfaceCurrent()) {
        int w = static_cast<int>(std::lround(size.width * scale));
        int h = static_cast<int>(std::lround(size.height * scale));
        m_surface = gfx::Image(w, h, gfx::PixelFormat::RGBA8Premultiplied, scale);
        dirtyRect = windowBounds;
    }
    if (m_surface.isEmpty())
        return;
    Rect dirty = dirtyRect.standardized().intersection(windowBounds);
    if (isEmptyRect(dirty))
        return;
    dirty = pixelAligned(dirty, scale).intersection(windowBounds);

    // The surface's space has its origin at the top left and y going down; the window's
    // y-up space maps onto it by one flip about the window's height.
    gfx::GraphicsContext context(m_surface, /*flipped=*/true);
    context.concatCTM({ 1, 0, 0, -1, 0, size.height });

    context.clearRect(dirty);
    context.saveGState();
    context.clipToRect(dirty);
    if (m_window.isOpaque() || m_window.backgroundColor().alpha() > 0) {
        context.setFillColor(m_window.backgroundColor());
        context.fillRect(dirty);
    }
    if (auto content = m_window.contentView())
        drawView(*content, context, dirty, windowBounds);
    context.restoreGState();
    context.flush();
}

void Compositor::drawView(View& view, gfx::GraphicsContext& context, Rect dirtyInWindow, Rect clipInWindow)
{
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
    Rect visible = inWindow.intersection(clipInWindow);
    if (isEmptyRect(visible))
        return;
    Rect dirtyHere = visible.intersection(dirtyInWindow);
    if (isEmptyRect(dirtyHere))
        return;

    context.saveGState();
    context.concatCTM(transformToSuperview(view));
    Rect dirtyLocal = view.convertRectFromView(dirtyHere, nullptr).intersection(view.bounds().standardized());
    context.clipToRect(dirtyLocal);

    bool group = view.alphaValue() < 1.0;
    cairo_t* cr = context.cairoContext();
    if (group)
        cairo_push_group(cr);

    context.saveGState();
    view.draw(dirtyLocal, context);
    context.restoreGState();
    ++m_viewsDrawn;

    auto subviews = view.subviews();
    for (auto& sub : subviews)
        drawView(*sub, context, dirtyHere, visible);

    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alphaValue());
    }
    context.restoreGState();
}

} // namespace ui
