#include "VXBackgroundGradientView.h"

#include "GraphicsContext.h"

VXBackgroundGradientView::VXBackgroundGradientView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXBackgroundGradientView::awakeFromNib()
{
    m_layerContentsRedrawPolicy = 0;
}

void VXBackgroundGradientView::viewDidEndLiveResize()
{
    setNeedsDisplay(true);
}

void VXBackgroundGradientView::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect b = bounds();
    const double x = b.minX(), y = b.minY(), w = b.size.width, h = b.size.height;
    const double mx = b.midX(), my = b.midY();
    const gfx::Gradient shade(gfx::Color::black().withAlpha(0.25), gfx::Color::clear());

    // Each gradient continues its dark start colour before the start (outside the bounds or
    // at the edge) and its clear end colour after the end, which draws nothing; extending
    // both ends is therefore the same as extending the one the design names.
    context.saveGState();
    context.clipToRect(b);
    context.drawLinearGradient(shade, { x, my }, { mx + 0.2 * w, my });
    context.drawLinearGradient(shade, { x + w, my }, { mx - 0.2 * w, my });
    context.drawLinearGradient(shade, { mx, y + h }, { mx, my - 0.2 * h });
    context.drawLinearGradient(shade, { mx, y }, { mx, my + 0.2 * h });
    context.restoreGState();
}
