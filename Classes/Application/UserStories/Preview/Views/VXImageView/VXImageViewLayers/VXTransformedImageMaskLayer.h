#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProtocol.h"

#include <memory>
#include <string>

// The overlay transform mode lays over the canvas: the transformed render of one engine layer,
// placed by that layer's transform, blended by its blend mode and cut by an optional mask.
class VXTransformedImageMaskLayer : public VXRestrictedBoundsLayer {
public:
    using ImageRef = std::shared_ptr<VXImageProtocol>;
    using EngineLayerRef = std::shared_ptr<VXImageLayerProtocol>;

    // initWithImageLayer:mask:transformedImagePreview:
    static std::shared_ptr<VXTransformedImageMaskLayer> create(const EngineLayerRef& imageLayer, const ImageRef& mask,
                                                               const ImageRef& transformedImagePreview);
    ~VXTransformedImageMaskLayer() override;

    EngineLayerRef imageLayer() const { return m_imageLayer.lock(); }
    std::shared_ptr<VXRestrictedBoundsLayer> transformedImagePreviewLayer() const { return m_preview; }
    // The blend filter named for the engine layer's blend mode; empty for normal blending.
    const std::string& compositingFilter() const { return m_compositingFilter; }
    // The filter name for a blend mode identifier; empty when it has none.
    static std::string compositingFilterForBlendMode(const std::string& identifier);

    void setOBounds(ui::Rect oBounds) override;
    void observeNotificationsFromImageLayer(const EngineLayerRef& layer);
    void stopObservingNotificationsFromImageLayer(const EngineLayerRef& layer);
    void adjustTransformedImagePreviewLayerTransform();
    // From the canvas's pixels, where the engine layer's transform places the layer, to this
    // layer's own coordinates (the picture as shown: inside a crop's rectangle, turned with
    // it). The identity without a crop.
    void setCanvasTransform(const gfx::AffineTransform& transform);
    const gfx::AffineTransform& canvasTransform() const { return m_canvasTransform; }

private:
    std::weak_ptr<VXImageLayerProtocol> m_imageLayer;
    std::shared_ptr<VXRestrictedBoundsLayer> m_preview;
    std::string m_compositingFilter;
    gfx::AffineTransform m_canvasTransform;
};
