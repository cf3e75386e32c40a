// Transform mode's display on the canvas: while the user moves the layer, the canvas shows
// the picture without that layer and, over it, the layer's own preview placed by the
// layer's transform (followed live through the layer's notifications) and cut by its mask.
// The document's renders take over again when the mode ends.

#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer.h"
#include "VXImageLayerProtocol.h"

void VXImageView::beginTransformModeForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer,
                                             const ImageRef& transformedPreview, const ImageRef& transformedBackground,
                                             const ImageRef& transformedMask)
{
    endTransformMode();
    if (!layer)
        return;
    RunNoAnimationBlock([&] {
        hidePreviewLayer();
        hideMaskPreviewLayer();
        const ui::Rect own = m_croppedImageLayer->oBounds();
        auto background = std::make_shared<VXRestrictedBoundsLayer>();
        background->name = "transformedBackground";
        background->setOBounds(own);
        background->setFrame(m_croppedImageLayer->bounds());
        if (transformedBackground)
            background->setContents(transformedBackground->CGImage());
        m_croppedImageLayer->addSublayer(background);
        m_transformedImageBackgroundLayer = background;

        auto moving = VXTransformedImageMaskLayer::create(layer, transformedMask, transformedPreview);
        moving->name = "transformedImage";
        moving->setOBounds(own);
        moving->setFrame(background->bounds());
        moving->setCanvasTransform(transformFromImageToCroppedImageCoordinateSystem());
        background->addSublayer(moving);
        m_transformedImageMaskLayer = moving;
    });
}

gfx::AffineTransform VXImageView::transformFromImageToCroppedImageCoordinateSystem() const
{
    // As transformPointFromImageCoordinateSystem: into the crop's rectangle, turned back by
    // the crop's angle around its centre.
    auto crop = m_cropDescription;
    if (!crop || crop->isIdentity())
        return {};
    const ui::Rect r = crop->cropRect();
    const double hx = r.width() / 2, hy = r.height() / 2;
    return gfx::AffineTransform::translation(-r.x() - hx, -r.y() - hy)
        .concatenated(gfx::AffineTransform::rotation(-crop->rotation()))
        .concatenated(gfx::AffineTransform::translation(hx, hy));
}

void VXImageView::endTransformMode()
{
    RunNoAnimationBlock([&] {
        if (m_transformedImageMaskLayer) {
            m_transformedImageMaskLayer->stopObservingNotificationsFromImageLayer(m_transformedImageMaskLayer->imageLayer());
            m_transformedImageMaskLayer->removeFromSuperlayer();
        }
        if (m_transformedImageBackgroundLayer)
            m_transformedImageBackgroundLayer->removeFromSuperlayer();
    });
    m_transformedImageMaskLayer = nullptr;
    m_transformedImageBackgroundLayer = nullptr;
}
