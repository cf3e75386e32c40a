#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"

// An image layer of the canvas: it sits in the rotating layer, which sits in the view's own
// layer. Both are looked up on every call and are empty while the layer is not in the tree.
class VXAbstractImageLayer : public VXRestrictedBoundsLayer {
public:
    ui::LayerPtr rotatingLayer() const { return superlayer(); }
    ui::LayerPtr viewLayer() const
    {
        auto rotating = rotatingLayer();
        return rotating ? rotating->superlayer() : nullptr;
    }
};
