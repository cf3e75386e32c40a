#include "ImageView.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"

#include <algorithm>

namespace ui {

ImageView::ImageView(Rect frame, gfx::Image image)
    : Control(frame)
    , m_image(std::move(image))
{
    setRefusesFirstResponder(true);
}

void ImageView::setImage(const gfx::Image& image)
{
    m_image = image;
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling scaling)
{
    m_scaling = scaling;
    setNeedsDisplay(true);
}

void ImageView::setImageFrameStyle(ImageFrameStyle style)
{
    m_frameStyle = style;
    setNeedsDisplay(true);
}

Rect ImageView::imageRect() const
{
    if (m_image.isEmpty())
        return {};
    Rect area = m_frameStyle == ImageFrameStyle::Bezel ? bounds().insetBy(4, 4) : bounds();
    Size s = m_image.size();
    if (s.width <= 0 || s.height <= 0 || area.isEmpty())
        return {};
    double scale = 1;
    switch (m_scaling) {
    case ImageScaling::AxesIndependently:
        return area;
    case ImageScaling::ProportionallyUpOrDown:
        scale = std::min(area.width() / s.width, area.height() / s.height);
        break;
    case ImageScaling::ProportionallyDown:
        scale = std::min({ 1.0, area.width() / s.width, area.height() / s.height });
        break;
    case ImageScaling::None:
        break;
    }
    double w = s.width * scale, h = s.height * scale;
    return Rect(area.midX() - w / 2, area.midY() - h / 2, w, h);
}

void ImageView::draw(const Rect&, gfx::GraphicsContext& context)
{
    if (m_frameStyle == ImageFrameStyle::Bezel)
        ControlTheme::drawBezel(context, bounds(), 4, ControlTheme::fieldBackground(), ControlTheme::controlBorder());
    Rect r = imageRect();
    if (!r.isEmpty())
        context.drawImage(m_image, r, isEnabled() ? 1.0 : 0.5);
}

} // namespace ui
