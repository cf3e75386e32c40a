// Painting on the canvas: in draw mode a left press begins a stroke, every drag adds a point
// (a fraction of the cropped picture with the pen pressure) and the release ends it; the
// delegate turns them into mask strokes. Also the mask overlays the canvas is given.

#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"

#include <algorithm>
#include <cmath>

ui::Point VXImageView::relatedPointForEvent(const ui::Event& event) const
{
    ui::Point p = transformPointToCroppedImageCoordinateSystem(convertPointFromView(event.locationInWindow(), nullptr));
    ui::Rect o = m_croppedImageLayer->oBounds();
    if (!(o.width() > 0 && o.height() > 0))
        return { 0, 0 };
    return { (p.x - o.x()) / o.width(), (p.y - o.y()) / o.height() };
}

double VXImageView::pressureForEvent(const ui::Event& event) const
{
    // A mouse reports 1 while its button is down; a pen reports how hard it presses (0 when
    // it barely touches). Anything else counts as full pressure.
    const double pressure = event.pressure();
    if (std::isfinite(pressure) && pressure >= 0 && pressure <= 1)
        return pressure;
    return std::isfinite(m_pressure) && m_pressure >= 0 && m_pressure <= 1 ? m_pressure : 1.0;
}

void VXImageView::pressureChangeWithEvent(const ui::Event& event)
{
    const double pressure = event.pressure();
    if (std::isfinite(pressure) && pressure >= 0 && pressure <= 1)
        m_pressure = pressure;
    VXMouseEventTrackingView::pressureChangeWithEvent(event);
}

bool VXImageView::drawingMouseDown(const ui::Event& event)
{
    if (m_mode != ModeDraw || m_moveEnabledBySpacebar)
        return false;
    auto d = delegate();
    if (!d)
        return true;
    m_pressure = 1.0;
    m_drawingStroke = true;
    d->imageViewDidBeginDrawing(*this);
    d->imageViewDidDrawAtRelatedPoint(*this, relatedPointForEvent(event), pressureForEvent(event), false);
    return true;
}

bool VXImageView::drawingMouseDragged(const ui::Event& event)
{
    if (!m_drawingStroke)
        return false;
    if (auto d = delegate())
        d->imageViewDidDrawAtRelatedPoint(*this, relatedPointForEvent(event), pressureForEvent(event), false);
    return true;
}

bool VXImageView::drawingMouseUp(const ui::Event&)
{
    if (!m_drawingStroke)
        return false;
    m_drawingStroke = false;
    m_pressure = 1.0;
    if (auto d = delegate())
        d->imageViewDidEndDrawing(*this);
    return true;
}

void VXImageView::rightMouseDown(const ui::Event& event)
{
    auto d = delegate();
    if (!d) {
        VXMouseEventTrackingView::rightMouseDown(event);
        return;
    }
    ui::Point inView = convertPointFromView(event.locationInWindow(), nullptr);
    ui::Point related = relatedPointForEvent(event);
    const bool inside = frameForImageVisiblePart().contains(inView) && related.x >= 0 && related.x <= 1
        && related.y >= 0 && related.y <= 1;
    d->imageViewDidReceiveRightClick(*this, event, inside);
}

// --- Mask overlay

void VXImageView::setShowMask(bool show)
{
    m_showMask = show;
    if (!show) {
        m_maskPreview = nullptr;
        m_lowResMaskPreview = nullptr;
        hideMaskPreviewLayer();
    }
}

// This engine paints the edited mask in translucent red into every render of the canvas
// while its showMask is on, so the overlays given here are kept (and cleared with the mask
// display) without being drawn a second time over those renders.
void VXImageView::setMaskPreview(const ImageRef& image, ui::Rect changedRect)
{
    if (image && !m_showMask)
        return;
    if (!image && changedRect == ui::Rect()) {
        m_maskPreview = nullptr;
        return;
    }
    m_maskPreview = image;
}

void VXImageView::updateLowResMaskPreviewWithImage(const ImageRef& image, ui::Rect)
{
    if (image && !m_showMask)
        return;
    m_lowResMaskPreview = image;
}
