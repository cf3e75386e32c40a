#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTiledLayer.h"

#include <functional>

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

    // Pixels made when the layer is first shown (a full-size decode, for a picture just
    // opened), in place of contents set at once; a new one replaces a waiting one.
    void setContentsWhenShown(std::function<gfx::Image()> contents) { m_contentsWhenShown = std::move(contents); }
    // Sets the waiting contents, if any.
    void showWaitingContents();

private:
    std::function<gfx::Image()> m_contentsWhenShown;
};
