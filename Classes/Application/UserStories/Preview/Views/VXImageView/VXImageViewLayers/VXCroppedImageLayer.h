#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTiledLayer.h"

// The canvas's main image layer (the cropped picture). It answers which part of the image
// the view shows, how many pixels a render of that part needs, which zoom fits the image in
// the view and how far the image may be panned. R below is the rotating layer's bounds, F
// this layer's frame in it, cs the view layer's contents scale.
class VXCroppedImageLayer : public VXTiledLayer {
public:
    // The geometry of the last render request.
    struct PreviuosParameters {
        ui::Rect overlayerFrame;
        ui::Rect visibleRegion;
        double currentScale = 0;
    };

    static constexpr double kMargin = 40;

    // m11 of oTransform: points per image pixel.
    double currentScale() const { return oTransform().m11; }
    // The zoom (device pixels per image pixel) that fits the image in R less 40 points a side.
    double fitToContainerScale() const;
    // R ∩ F snapped outward to whole units: where the image covers the view.
    ui::Rect overlayerFrame() const;
    // The part of the image the view shows, in image pixels.
    ui::Rect visibleRegion() const;
    // Device pixels the visible part covers, never more than the image has there.
    ui::Size visibleSize() const;
    double visibleSizeScale() const;
    // The point of the layer (unit coordinates) under the centre of the view.
    ui::Point anchorPointForVisibleCenter() const;
    // An animation under any key but "contents".
    bool isAnimating() const;

    bool isParametersNotChange() const;
    void updatePreviuosParameters();
    void resetPreviuosParameters();
    const PreviuosParameters& previuosParameters() const { return m_previous; }

    bool canMoveInOffsetDirection(ui::Point direction) const;
    bool isImageMoveable() const;
    // The shift that keeps a candidate frame centred (smaller than R) or at most 40 points in.
    ui::Point offsetForFrame(ui::Rect frame) const;
    ui::Point newPosition(ui::Point wanted) const;
    ui::Point calculatedPosition() const { return newPosition(position()); }
    void updatePosition(ui::Point wanted);
    // A drag distance in the view layer expressed in the rotating layer's space.
    ui::Point adjustedDeltaForDeltaPoint(ui::Point delta) const;

private:
    ui::Rect rotatingBounds() const;
    double viewContentsScale() const;

    PreviuosParameters m_previous;
};
