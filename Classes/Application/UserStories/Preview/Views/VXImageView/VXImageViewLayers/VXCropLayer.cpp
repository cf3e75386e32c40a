#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

ui::Rect VXCropLayer::boundsInOriginalImageLayer(const VXOriginalImageLayer& originalImageLayer) const
{
    double s = originalImageLayer.fitScale();
    ui::Rect o = originalImageLayer.oBounds();
    auto rotating = originalImageLayer.rotatingLayer();
    ui::Point centre = rotating ? rotating->bounds().center() : ui::Point();
    double w = m_relativeRect.width() * o.width() * s;
    double h = m_relativeRect.height() * o.height() * s;
    return { centre.x - w / 2, centre.y - h / 2, w, h };
}
