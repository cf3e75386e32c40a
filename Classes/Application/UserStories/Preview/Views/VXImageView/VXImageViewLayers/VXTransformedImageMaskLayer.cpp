#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTransformedImageMaskLayer.h"

#include "NotificationCenter.h"
#include "VXBlendMode.h"
#include "VXCoreNotifications.h"

#include <map>

std::string VXTransformedImageMaskLayer::compositingFilterForBlendMode(const std::string& identifier)
{
    static const std::map<std::string, std::string> table = {
        { "Multiply", "CIMultiplyBlendMode" },   { "ColorBurn", "CIColorBurnBlendMode" },
        { "Screen", "CIScreenBlendMode" },       { "Overlay", "CIOverlayBlendMode" },
        { "SoftLight", "CISoftLightBlendMode" }, { "Darken", "CIDarkenBlendMode" },
        { "HardLight", "CIHardLightBlendMode" }, { "Lighten", "CILightenBlendMode" },
        { "Difference", "CIDifferenceBlendMode" }, { "Subtract", "CISubtractBlendMode" },
        { "Luminosity", "CILuminosityBlendMode" }, { "Hue", "CIHueBlendMode" },
        { "Color", "CIColorBlendMode" },
    };
    auto found = table.find(identifier);
    return found == table.end() ? std::string() : found->second;
}

std::shared_ptr<VXTransformedImageMaskLayer> VXTransformedImageMaskLayer::create(const EngineLayerRef& imageLayer,
                                                                                 const ImageRef& mask,
                                                                                 const ImageRef& transformedImagePreview)
{
    auto layer = std::make_shared<VXTransformedImageMaskLayer>();
    layer->m_imageLayer = imageLayer;
    layer->observeNotificationsFromImageLayer(imageLayer);

    layer->m_preview = std::make_shared<VXRestrictedBoundsLayer>();
    gfx::Size size = imageLayer ? imageLayer->imageSize() : gfx::Size();
    layer->m_preview->setOBounds(ui::Rect(0, 0, size.width, size.height));
    layer->addSublayer(layer->m_preview);
    if (transformedImagePreview)
        layer->m_preview->setContents(transformedImagePreview->CGImage());
    if (imageLayer) {
        layer->m_preview->setOpacity(imageLayer->amount());
        auto mode = imageLayer->blendMode();
        layer->m_compositingFilter = mode ? compositingFilterForBlendMode(mode->identifier()) : std::string();
    }
    if (mask) {
        auto maskLayer = ui::Layer::create();
        maskLayer->setBounds(ui::Rect(0, 0, mask->imageWidth(), mask->imageHeight()));
        maskLayer->setContents(mask->CGImage());
        maskLayer->setFrame(layer->bounds());
        layer->setMask(maskLayer);
    }
    layer->adjustTransformedImagePreviewLayerTransform();
    layer->setMasksToBounds(true);
    return layer;
}

VXTransformedImageMaskLayer::~VXTransformedImageMaskLayer()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXTransformedImageMaskLayer::setOBounds(ui::Rect oBounds)
{
    VXRestrictedBoundsLayer::setOBounds(oBounds);
    if (auto m = mask())
        m->setFrame(bounds());
    adjustTransformedImagePreviewLayerTransform();
}

void VXTransformedImageMaskLayer::observeNotificationsFromImageLayer(const EngineLayerRef& layer)
{
    if (!layer)
        return;
    base::NotificationCenter::defaultCenter().addObserver(this, kVXLayerDidChangeTransformNotification, layer,
                                                          [this](const base::Notification&) {
                                                              RunNoAnimationBlock([this] { adjustTransformedImagePreviewLayerTransform(); });
                                                          });
}

void VXTransformedImageMaskLayer::stopObservingNotificationsFromImageLayer(const EngineLayerRef& layer)
{
    if (!layer)
        return;
    base::NotificationCenter::defaultCenter().removeObserver(this, kVXLayerDidChangeTransformNotification, layer);
}

void VXTransformedImageMaskLayer::setCanvasTransform(const gfx::AffineTransform& transform)
{
    m_canvasTransform = transform;
    adjustTransformedImagePreviewLayerTransform();
}

void VXTransformedImageMaskLayer::adjustTransformedImagePreviewLayerTransform()
{
    ui::Rect own = oBounds();
    if (!(own.width() > 0 && own.height() > 0) || !m_preview)
        return;
    ui::Size size = m_preview->oBounds().size;
    ui::Point anchor = m_preview->anchorPoint();
    gfx::AffineTransform c;
    if (auto layer = m_imageLayer.lock())
        c = layer->affineTransform();
    c = c.concatenated(m_canvasTransform);
    ui::Point q = c.apply(ui::Point { size.width * anchor.x, size.height * anchor.y });
    gfx::AffineTransform linear = c;
    linear.tx = 0;
    linear.ty = 0;
    ui::Transform3D m = ui::Transform3D::fromAffine(linear);
    double sx = bounds().width() / own.width();
    double sy = bounds().height() / own.height();
    m_preview->setPosition({ q.x * sx, q.y * sy });
    m_preview->setOTransform(ui::Transform3D::scale(sx, sy, 1).concatenated(m));
}
