#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXAbstractImageLayer.h"

#include "GraphicsContext.h"
#include "QRRect.h"
#include "VXNCropDescription.h"

#include <memory>
#include <optional>

class VXOriginalImageLayer;

// The crop frame layer: the frame the user drags in crop mode, drawn centred and upright in
// the rotating layer while the original image moves and turns under it. It keeps the crop as
// a rectangle relative to the original image plus a rotation, turns drags into new crops
// (move, resize from an edge or corner, turn) and draws the darkened surroundings, the frame,
// the guides or the rotation grid, and eight round handles.
//
// A drag is a save point, a series of steps and a save point: every step starts again from
// the geometry saved at mouse down, so a refused step does not disturb the next one.
class VXCropLayer : public VXAbstractImageLayer {
public:
    // Side bits (see VXCropSide): which part of the frame the pointer is on.
    enum Side : unsigned {
        SideNone = 0,
        SideRotate = 2,
        SideTop = 4,
        SideRight = 8,
        SideBottom = 16,
        SideLeft = 32,
        SideMove = 64,
    };

    // --- State
    bool isAdjustingRotation() const { return m_isAdjustingRotation; }
    void setIsAdjustingRotation(bool flag) { m_isAdjustingRotation = flag; }
    unsigned activeSide() const { return m_activeSide; }
    void setActiveSide(unsigned side) { m_activeSide = side; }
    // 0 rule of thirds, 1 golden ratio (anything else draws as 0).
    unsigned guidesType() const { return m_guidesType; }
    void setGuidesType(unsigned type) { m_guidesType = type; }
    // Radians; within [0, π/4] or [7π/4, 2π] once dragged.
    double rotation() const { return m_rotation; }
    void setRotation(double radians) { m_rotation = radians; }
    double savedRotation() const { return m_savedRotation; }
    void setSavedRotation(double radians) { m_savedRotation = radians; }
    std::shared_ptr<QRRect> sessionRect() const { return m_sessionRect; }
    void setSessionRect(const std::shared_ptr<QRRect>& rect) { m_sessionRect = rect; }
    ui::Size aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(ui::Size ratio) { m_aspectRatio = ratio; }
    // In rotating-layer coordinates.
    ui::Point startDragLocation() const { return m_startDragLocation; }
    void setStartDragLocation(ui::Point p) { m_startDragLocation = p; }
    ui::Point prevDragLocation() const { return m_prevDragLocation; }
    void setPrevDragLocation(ui::Point p) { m_prevDragLocation = p; }
    ui::Size originalSize() const { return m_originalSize; }
    void setOriginalSize(ui::Size size) { m_originalSize = size; }
    // The crop in fractions of the original image (origin lower left).
    ui::Rect relativeRect() const { return m_relativeRect; }
    void setRelativeRect(ui::Rect rect) { m_relativeRect = rect; }
    ui::Rect savedRelativeRect() const { return m_savedRelativeRect; }
    void setSavedRelativeRect(ui::Rect rect) { m_savedRelativeRect = rect; }
    // The frame as the user last set it (moved, resized, typed, reset) on a picture of
    // imageSize, before the picture's edges pulled it in for the angle: a turn starts from it,
    // so a frame made smaller by one angle grows back as the angle goes back towards 0.
    // Empty when none was set, or it was set on a picture of another size.
    std::optional<ui::Rect> chosenRelativeRect(ui::Size imageSize) const;
    void setChosenRelativeRect(ui::Rect rect, ui::Size imageSize);

    // --- Session
    // A fresh rectangle at the save point: savedRelativeRect inside bounds, the layer's ratio,
    // turned by savedRotation.
    std::shared_ptr<QRRect> sessionRectWithBounds(ui::Rect bounds) const;
    // Takes rect's geometry as the current crop (limited to maxSize unless that is zero).
    void updateSessionRect(const QRRect& rect, ui::Size imageSize, ui::Size maxSize);
    void updateSessionRect(const QRRect& rect, ui::Size imageSize) { updateSessionRect(rect, imageSize, {}); }
    // Makes the last drag step the current crop.
    void applyCurrentDescription();
    void saveRotationAndRelativeRect();

    // --- Geometry and drags
    // The frame on screen, in rotating-layer coordinates: the crop's size at the original
    // layer's fit scale, centred in the rotating layer and upright.
    ui::Rect boundsInOriginalImageLayer(const VXOriginalImageLayer& originalImageLayer) const;
    // One drag step to point (view-layer coordinates): stores the step's rectangle and returns
    // its description; the shown crop changes only through applyCurrentDescription (a turn
    // changes rotation and savedRotation at once).
    std::shared_ptr<VXNCropDescription> dragForLocation(ui::Point point, const VXOriginalImageLayer& originalImageLayer);

    // --- Drawing
    void drawGrid(gfx::GraphicsContext& context, const VXOriginalImageLayer& originalImageLayer) const;

    // The fill colour of the handle under the pointer.
    static gfx::Color activeHandleColor();

private:
    bool m_isAdjustingRotation = false;
    unsigned m_activeSide = SideNone;
    unsigned m_guidesType = 0;
    double m_rotation = 0;
    double m_savedRotation = 0;
    std::shared_ptr<QRRect> m_sessionRect;
    ui::Size m_aspectRatio = VXAspectRatioFreeform;
    ui::Point m_startDragLocation;
    ui::Point m_prevDragLocation;
    ui::Size m_originalSize;
    ui::Rect m_relativeRect { 0, 0, 1, 1 };
    ui::Rect m_savedRelativeRect { 0, 0, 1, 1 };
    std::optional<ui::Rect> m_chosenRelativeRect;
    ui::Size m_chosenImageSize;
};
