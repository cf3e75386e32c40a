#include "VXCheckboxImages.h"

#include "GraphicsContext.h"
#include "Path.h"
#include "VXAbstractButton.h"

namespace {

gfx::Image tickedBox(gfx::Color fill, gfx::Color tickColor)
{
    gfx::Image image(16, 16, gfx::PixelFormat::RGBA8Premultiplied);
    image.fill(gfx::Color(0, 0, 0, 0));
    gfx::GraphicsContext context(image);
    gfx::Path box = gfx::Path::roundedRect(gfx::Rect(1.5, 1.5, 13, 13), 3, 3);
    context.setFillColor(fill);
    context.fillPath(box);
    gfx::Path tick;
    tick.moveTo(gfx::Point(4.5, 8));
    tick.lineTo(gfx::Point(7, 5));
    tick.lineTo(gfx::Point(11.5, 11));
    tick.setLineWidth(2);
    context.setStrokeColor(tickColor);
    context.strokePath(tick);
    context.flush();
    return image;
}

} // namespace

gfx::Image VXCheckboxImages::disabledImage()
{
    return tickedBox(gfx::Color(0.36, 0.4, 0.46, 1), gfx::Color(0.16, 0.16, 0.18, 1));
}

gfx::Image VXCheckboxImages::image(bool on)
{
    if (on)
        return tickedBox(gfx::Color(0.55, 0.68, 0.86, 1), gfx::Color(0.1, 0.1, 0.12, 1));
    gfx::Image image(16, 16, gfx::PixelFormat::RGBA8Premultiplied);
    image.fill(gfx::Color(0, 0, 0, 0));
    gfx::GraphicsContext context(image);
    gfx::Path box = gfx::Path::roundedRect(gfx::Rect(1.5, 1.5, 13, 13), 3, 3);
    box.setLineWidth(1);
    context.setStrokeColor(gfx::Color(0.6, 0.6, 0.62, 1));
    context.strokePath(box);
    context.flush();
    return image;
}

void VXCheckboxImages::apply(VXAbstractButton& button)
{
    // Drawn once: every row of the layer and filter lists has a box, and images are shared
    // until written to.
    static const gfx::Image off = image(false);
    static const gfx::Image on = image(true);
    button.setImage(off);
    button.setPushedImage(on);
}
