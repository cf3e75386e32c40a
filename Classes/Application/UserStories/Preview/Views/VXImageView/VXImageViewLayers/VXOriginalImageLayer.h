#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTiledLayer.h"

class VXCropLayer;

// The uncropped original shown while cropping: fitted into the canvas with a 40-point margin
// and placed and turned under the crop frame, which stays centred and upright.
class VXOriginalImageLayer : public VXTiledLayer {
public:
    static constexpr double kMargin = 40;

    // Points of the rotating layer per original pixel; 0 without an image size.
    double fitScale() const;
    // The smallest crop, in original pixels.
    ui::Size minCropSize() const { return { 50, 50 }; }
    // Puts the centre of the crop's region at the centre of the rotating layer, at the fit
    // scale and turned against the crop's rotation. Nothing while the layer has no contents.
    void validatePositioningWithCropLayer(const VXCropLayer& cropLayer);
};
