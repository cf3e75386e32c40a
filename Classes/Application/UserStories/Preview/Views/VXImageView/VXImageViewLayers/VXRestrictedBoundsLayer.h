#pragma once

#include "Layer.h"

// A layer that keeps two geometries: its bounds in image pixels (oBounds), which callers set
// and read, and its real bounds, which never exceed kMaxSide on a side. The real transform
// scales the small layer back up, so on screen the layer covers what a layer of oBounds with
// oTransform would cover, while drawing and contents stay small.
class VXRestrictedBoundsLayer : public ui::Layer {
public:
    static constexpr double kMaxSide = 1500;

    VXRestrictedBoundsLayer();

    ui::Rect oBounds() const { return m_oBounds; }
    // Ignored when unchanged; sets the real bounds, leaves the real transform alone.
    virtual void setOBounds(ui::Rect oBounds);
    // All entries are zero until first set.
    ui::Transform3D oTransform() const { return m_oTransform; }
    // Ignored when unchanged; sets the real transform to adaptTransform(transform).
    void setOTransform(const ui::Transform3D& transform);
    // transform followed by the scale from the real bounds up to oBounds (unchanged while
    // the real bounds are empty).
    ui::Transform3D adaptTransform(const ui::Transform3D& transform) const;

    // Between the layer's own coordinates and image pixels.
    ui::Rect convertRectToOriginal(ui::Rect rect) const;
    ui::Rect convertRectFromOriginal(ui::Rect rect) const;
    ui::Point convertPointToOriginal(ui::Point point) const;
    ui::Point convertPointFromOriginal(ui::Point point) const;

private:
    // Factors from real bounds to oBounds (1 on an axis without size).
    double scaleX() const;
    double scaleY() const;

    ui::Rect m_oBounds;
    ui::Transform3D m_oTransform;
};

// Begins a transaction with implicit actions off and duration 0, runs block, commits.
void RunNoAnimationBlock(const std::function<void()>& block);
// Changes layer's anchor point without moving it on screen.
void SetAnchorPointAdjustingPosition(ui::Layer& layer, ui::Point anchor);
