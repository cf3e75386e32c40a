#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"

#include <algorithm>

double VXOriginalImageLayer::fitScale() const
{
    auto rotating = rotatingLayer();
    ui::Rect r = rotating ? rotating->bounds() : ui::Rect();
    ui::Rect o = oBounds();
    if (o.width() == 0 || o.height() == 0)
        return 0;
    return std::min((r.width() - 2 * kMargin) / o.width(), (r.height() - 2 * kMargin) / o.height());
}

void VXOriginalImageLayer::validatePositioningWithCropLayer(const VXCropLayer& crop)
{
    if (contents().isEmpty())
        return;
    ui::Rect rel = crop.relativeRect();
    SetAnchorPointAdjustingPosition(*this, rel.center());
    double s = fitScale();
    auto rotating = rotatingLayer();
    ui::Point centre = rotating ? rotating->bounds().center() : ui::Point();
    RunNoAnimationBlock([&] {
        ui::Transform3D scale = ui::Transform3D::scale(s, s, 1);
        setOTransform(scale);
        setPosition(centre);
        setOTransform(scale.rotatedBy(-crop.rotation()));
    });
}

void VXOriginalImageLayer::showWaitingContents()
{
    if (!m_contentsWhenShown)
        return;
    auto contents = std::move(m_contentsWhenShown);
    m_contentsWhenShown = nullptr;
    setContents(contents());
}
