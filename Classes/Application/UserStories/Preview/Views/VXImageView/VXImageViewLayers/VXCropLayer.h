#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXAbstractImageLayer.h"

class VXOriginalImageLayer;

// The crop frame layer: the frame the user drags in crop mode, drawn centred and upright in
// the rotating layer. This holds the geometry the image layers read; the frame's drawing and
// drag handling come with crop editing.
class VXCropLayer : public VXAbstractImageLayer {
public:
    // The crop in unit coordinates of the original image (origin lower left).
    ui::Rect relativeRect() const { return m_relativeRect; }
    void setRelativeRect(ui::Rect rect) { m_relativeRect = rect; }
    // Radians.
    double rotation() const { return m_rotation; }
    void setRotation(double radians) { m_rotation = radians; }
    ui::Size aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(ui::Size ratio) { m_aspectRatio = ratio; }
    unsigned guidesType() const { return m_guidesType; }
    void setGuidesType(unsigned type) { m_guidesType = type; }
    bool isAdjustingRotation() const { return m_isAdjustingRotation; }
    void setIsAdjustingRotation(bool flag) { m_isAdjustingRotation = flag; }

    // The frame on screen, in the rotating layer's space: the crop's size at the original
    // layer's fit scale, centred in the rotating layer and upright.
    ui::Rect boundsInOriginalImageLayer(const VXOriginalImageLayer& originalImageLayer) const;

private:
    ui::Rect m_relativeRect { 0, 0, 1, 1 };
    double m_rotation = 0;
    ui::Size m_aspectRatio;
    unsigned m_guidesType = 0;
    bool m_isAdjustingRotation = false;
};
