#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXAbstractImageLayer.h"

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

private:
    ui::Rect m_relativeRect { 0, 0, 1, 1 };
    double m_rotation = 0;
};
