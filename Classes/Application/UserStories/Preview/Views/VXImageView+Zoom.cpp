// Zoom, fit and pan of the image view: only the cropped image layer's transform and position
// change; every change hides the processed preview and asks for a render of the new region.

#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"

#include "Window.h"

#include <algorithm>
#include <cmath>

namespace {

bool hasImage(const VXCroppedImageLayer& layer)
{
    ui::Size s = layer.oBounds().size;
    return s.width > 0 && s.height > 0;
}

} // namespace

// --- Steps

const std::vector<double>& VXImageView::predefinedScales() const
{
    static const std::vector<double> scales = { 0.25, 0.5, 1, 2, 3, 6, 12, 24, 30 };
    return scales;
}

std::vector<double> VXImageView::getAvailableScales() const
{
    double fs = fitScale();
    const auto& predefined = predefinedScales();
    if (fs < predefined.front() && fs > 0) {
        std::vector<double> scales { fs };
        scales.insert(scales.end(), predefined.begin(), predefined.end());
        return scales;
    }
    return predefined;
}

const std::vector<double>& VXImageView::availableScales() const
{
    if (m_availableScales.empty())
        m_availableScales = getAvailableScales();
    return m_availableScales;
}

void VXImageView::adjustAvailableScales()
{
    m_availableScales.clear();
    validateZoomOutAvailability();
    validateZoomInAvailability();
}

double VXImageView::minScale() const
{
    return availableScales().front();
}

void VXImageView::zoomIn()
{
    becomeSendingSyncView();
    double c = m_imageScale;
    // Without an image there is no zoom to step from.
    if (!(c > 0) || !hasImage(*m_croppedImageLayer))
        return;
    const auto& s = availableScales();
    double target = c;
    if (s.front() > c) {
        target = s.front();
    } else if (c >= s.back()) {
        target = s.back();
    } else {
        auto found = std::find_if(s.begin(), s.end(), [c](double v) { return v > c + 0.01; });
        if (found != s.end())
            target = *found;
    }
    scale(target / c, true, true);
}

void VXImageView::zoomOut()
{
    becomeSendingSyncView();
    double c = m_imageScale;
    if (!(c > 0) || !hasImage(*m_croppedImageLayer))
        return;
    const auto& s = availableScales();
    double target = c;
    if (c > s.back()) {
        target = s.back();
    } else if (c <= s.front()) {
        target = s.front();
    } else {
        auto found = std::find_if(s.rbegin(), s.rend(), [c](double v) { return v < c - 0.01; });
        if (found != s.rend())
            target = *found;
    }
    scale(target / c, true, true);
}

void VXImageView::zoomToPercentage(double percentage)
{
    becomeSendingSyncView();
    double c = m_imageScale;
    if (!(c > 0) || !hasImage(*m_croppedImageLayer) || !std::isfinite(percentage) || percentage <= 0)
        return;
    scale((percentage / 100) / c, true, true);
}

void VXImageView::actualSize()
{
    becomeSendingSyncView();
    if (!hasImage(*m_croppedImageLayer))
        return;
    setIsFit(false);
    clearSyncViewFit();
    updateAnchorPointForZoomingShouldBeInCenter(false);
    setTransform(ui::Transform3D::identity(), DefaultAnimation, m_croppedImageLayer->presentationProperties().transform);
    setPosition(m_croppedImageLayer->calculatedPosition(), DefaultAnimation, m_croppedImageLayer->position());
}

void VXImageView::fitToScreenAnimated(bool animated)
{
    becomeSendingSyncView();
    // Points to fit may have moved since the last fit (a layer dragged while transformed).
    if (isFit() && m_pointsToFit.empty())
        return;
    fitToContainerAnimated(animated);
}

void VXImageView::smartZoom(const ui::Event*)
{
    if (isFit())
        actualSize();
    else
        fitToScreenAnimated(true);
}

void VXImageView::smartMagnifyWithEvent(const ui::Event& event)
{
    if (m_mode == ModeIdle || m_mode == ModeDraw)
        smartZoom(&event);
}

// --- Scale and fit

void VXImageView::updateAnchorPointForZoomingShouldBeInCenter(bool center)
{
    auto& layer = *m_croppedImageLayer;
    ui::Point anchor = layer.anchorPointForVisibleCenter();
    if (!center) {
        ui::Point m = convertPointFromView(window() ? window()->mouseLocationOutsideOfEventStream() : ui::Point(), nullptr);
        ui::Point inRotating = m_rotatingLayer->convertPointFromLayer(m, viewLayer().get());
        if (layer.frame().contains(inRotating) && m_rotatingLayer->bounds().contains(inRotating)) {
            ui::Point o = layer.convertPointToOriginal(layer.convertPointFromLayer(m, viewLayer().get()));
            anchor = { o.x / layer.oBounds().width(), o.y / layer.oBounds().height() };
        }
    }
    ui::Size size = layer.oBounds().size;
    if (size.width != 0 && size.height != 0 && !(anchor == layer.anchorPoint()))
        SetAnchorPointAdjustingPosition(layer, anchor);
    sendSyncEvent();
}

void VXImageView::scale(double factor, bool animated, bool anchorPointInCenter)
{
    if (!std::isfinite(factor) || factor <= 0 || !hasImage(*m_croppedImageLayer))
        return;
    double cs = viewContentsScale();
    if (animated) {
        if (auto d = delegate())
            d->imageViewWillChangeZoom(*this);
    }
    updateAnchorPointForZoomingShouldBeInCenter(anchorPointInCenter);
    ui::Transform3D t = m_croppedImageLayer->oTransform().scaledBy(cs * factor, cs * factor);
    double lowest = minScale();
    if (lowest > t.m11)
        t = ui::Transform3D::scale(lowest, lowest, 1);
    else if (t.m11 > kMaxScale)
        t = ui::Transform3D::scale(kMaxScale, kMaxScale, 1);
    setIsFit(false);
    clearSyncViewFit();
    uint8_t a = animated ? DefaultAnimation : NoAnimation;
    setTransform(t, a, m_croppedImageLayer->presentationProperties().transform);
    setPosition(m_croppedImageLayer->calculatedPosition(), a, m_croppedImageLayer->position());
    if (!animated) {
        if (auto d = delegate())
            d->imageViewDidEndAnimation(*this);
    }
}

void VXImageView::fitToContainerAnimated(bool animated)
{
    setIsFit(true);
    if (!hasImage(*m_croppedImageLayer))
        return;
    SetAnchorPointAdjustingPosition(*m_croppedImageLayer, { 0.5, 0.5 });
    sendSyncEvent();
    double fit = fitScale();
    double s = std::isnan(fit) ? kMaxScale : std::min(fit, kMaxScale);
    uint8_t a = animated ? LinearAnimation : NoAnimation;
    setPosition(m_rotatingLayer->bounds().center(), a, m_croppedImageLayer->position());
    setTransform(ui::Transform3D::scale(s, s, 1), a, m_croppedImageLayer->transform());
}

void VXImageView::setPointsToFit(const std::vector<ui::Point>& imagePoints)
{
    m_pointsToFit.clear();
    for (ui::Point p : imagePoints)
        if (std::isfinite(p.x) && std::isfinite(p.y))
            m_pointsToFit.push_back(p);
    adjustAvailableScales();
}

double VXImageView::fitScale() const
{
    const double fit = m_croppedImageLayer->fitToContainerScale();
    if (m_pointsToFit.empty() || !hasImage(*m_croppedImageLayer))
        return fit;
    // Fitting centres the picture: each point must lie within half the view (less the
    // margin) of the picture's centre. Distances are measured at the present zoom, in the
    // rotating layer, and scale with the zoom.
    const ui::Rect frame = m_croppedImageLayer->frame();
    const ui::Rect bounds = m_rotatingLayer->bounds();
    const double perPixel = frame.width() / m_croppedImageLayer->oBounds().width();
    const double contentsScale = viewLayer() ? viewLayer()->contentsScale() : 1.0;
    const double halfWidth = bounds.width() / 2 - VXCroppedImageLayer::kMargin;
    const double halfHeight = bounds.height() / 2 - VXCroppedImageLayer::kMargin;
    if (!(perPixel > 0) || !std::isfinite(perPixel) || halfWidth <= 0 || halfHeight <= 0)
        return fit;
    const ui::Point centre = frame.center();
    double scale = fit;
    for (ui::Point p : m_pointsToFit) {
        const ui::Point inView = transformPointFromImageCoordinateSystem(p);
        const ui::Point d = m_rotatingLayer->convertPointFromLayer(inView, viewLayer().get()) - centre;
        // Image pixels from the centre, along the view's axes.
        const double dx = std::abs(d.x) / perPixel, dy = std::abs(d.y) / perPixel;
        if (dx > 0)
            scale = std::min(scale, halfWidth / dx * (contentsScale > 0 ? contentsScale : 1.0));
        if (dy > 0)
            scale = std::min(scale, halfHeight / dy * (contentsScale > 0 ? contentsScale : 1.0));
    }
    return scale > 0 && std::isfinite(scale) ? scale : fit;
}

void VXImageView::setTransform(const ui::Transform3D& transform, uint8_t animation, const ui::Transform3D& start)
{
    auto other = syncView();
    if (m_sendingSyncEvents && other && other->superview())
        other->setTransform(transform, animation, start);
    double cs = viewContentsScale();
    double k = 1 / cs;
    RunNoAnimationBlock([&] { m_croppedImageLayer->setOTransform(transform.scaledBy(k, k)); });
    regionDidChange();
    if (animation != NoAnimation) {
        auto a = ui::BasicAnimation::animationWithKeyPath("transform");
        a->setFromValue(start);
        a->setToValue(m_croppedImageLayer->transform());
        a->setDuration(kAnimationDuration);
        a->setDelegate(selfAsAnimationDelegate());
        a->setTimingFunction(animation == LinearAnimation ? ui::TimingFunction::linear() : ui::TimingFunction::defaultTiming());
        m_croppedImageLayer->addAnimation(a, "transform");
    }
    updateShadow();
    if (auto w = window())
        w->invalidateCursorRectsForView(self<VXImageView>());
}

void VXImageView::setPosition(ui::Point position, uint8_t animation, ui::Point start)
{
    auto other = syncView();
    if (m_sendingSyncEvents && other && other->superview())
        other->setPosition(position, animation, start);
    if (m_croppedImageLayer->position() == position)
        return;
    RunNoAnimationBlock([&] { m_croppedImageLayer->setPosition(position); });
    regionDidChange();
    if (animation != NoAnimation) {
        auto a = ui::BasicAnimation::animationWithKeyPath("position");
        a->setFromValue(start);
        a->setToValue(position);
        a->setDuration(kAnimationDuration);
        a->setDelegate(selfAsAnimationDelegate());
        a->setTimingFunction(animation == LinearAnimation ? ui::TimingFunction::linear() : ui::TimingFunction::defaultTiming());
        m_croppedImageLayer->addAnimation(a, "position");
    }
    if (auto w = window())
        w->invalidateCursorRectsForView(self<VXImageView>());
}

void VXImageView::animationDidStop(ui::Animation&, bool)
{
    if (m_croppedImageLayer->isAnimating())
        return;
    showPreviewLayer();
    validateMaskPreviewLayerVisibility();
    if (auto d = delegate())
        d->imageViewDidEndAnimation(*this);
}

// --- Image scale and availability

void VXImageView::croppedImageLayerTransformDidChange()
{
    ui::Transform3D now = m_croppedImageLayer->transform();
    if (now == m_lastCroppedTransform)
        return;
    m_lastCroppedTransform = now;
    bool sending = m_sendingSyncEvents;
    m_sendingSyncEvents = false;
    validateImageScale();
    m_sendingSyncEvents = sending;
}

void VXImageView::validateImageScale()
{
    setImageScale(m_croppedImageLayer->oTransform().m11 * m_croppedImageLayer->contentsScale());
}

void VXImageView::setImageScale(double scale)
{
    if (scale == m_imageScale)
        return;
    m_imageScale = scale;
    validateZoomInAvailability();
    validateZoomOutAvailability();
    auto d = delegate();
    if (d && d->respondsToDidChangeImageScale())
        d->imageViewDidChangeImageScale(*this, scale);
}

void VXImageView::validateZoomInAvailability()
{
    m_isZoomInAvailable.set(m_imageScale < kMaxScale);
}

void VXImageView::validateZoomOutAvailability()
{
    m_isZoomOutAvailable.set(m_imageScale > minScale());
}

// --- Trackpad and wheel

void VXImageView::magnifyWithEvent(const ui::Event& event)
{
    if (!m_navigationEnabled)
        return;
    becomeSendingSyncView();
    m_movingState = 2;
    float m = static_cast<float>(event.magnification());
    if (std::abs(m) > 0.01f)
        scale(1 + m, false, false);
}

void VXImageView::touchesEndedWithEvent(const ui::Event&)
{
    if (m_movingState == 2)
        m_movingState = 0;
    m_pressure = 1.0;
}

void VXImageView::touchesCancelledWithEvent(const ui::Event&)
{
    if (m_navigationEnabled && m_movingState == 2)
        m_movingState = 0;
}

void VXImageView::panBy(ui::Point delta)
{
    auto& layer = *m_croppedImageLayer;
    ui::Point d = layer.adjustedDeltaForDeltaPoint(delta);
    if (layer.canMoveInOffsetDirection(d))
        regionDidChange();
    ui::Point before = layer.position();
    layer.updatePosition({ before.x + d.x, before.y - d.y });
    ui::Point moved = layer.position() - before;
    if (!(moved == ui::Point()) && (std::abs(float(moved.y)) > 0.01f || std::abs(float(moved.x)) > 0.01f)) {
        sendSyncEvent();
        regionDidChange();
    }
}

void VXImageView::scrollWheel(const ui::Event& event)
{
    if (!m_navigationEnabled)
        return;
    becomeSendingSyncView();
    auto ending = [](uint32_t phase) {
        return phase == ui::EventPhase::None || phase == ui::EventPhase::Ended || phase == ui::EventPhase::Cancelled;
    };
    bool active = !ending(event.phase()) || !ending(event.momentumPhase());
    float z = event.hasPreciseScrollingDeltas() ? float(event.scrollingDeltaY() / 300 + 1)
                                                : (event.deltaY() > 0 ? 1.2f : 0.8f);
    bool option = (event.modifierFlags() & ui::ModifierFlags::Option) != 0;
    auto zoom = [&] { scale(z, false, false); };
    auto pan = [&] { panBy({ event.scrollingDeltaX(), event.scrollingDeltaY() }); };

    if (m_movingState == 2 && !option)
        m_movingState = 1;
    if ((m_movingState == 1 || m_movingState == 2) && !active) {
        m_movingState = 0;
        pan();
    } else if (m_movingState == 2) {
        if (event.momentumPhase() != ui::EventPhase::Changed)
            zoom();
    } else if (m_movingState == 1) {
        pan();
    } else if (event.hasPreciseScrollingDeltas() && option) {
        m_movingState = 2;
        if (event.momentumPhase() != ui::EventPhase::Changed)
            zoom();
    } else if (active) {
        m_movingState = 1;
        pan();
    } else {
        zoom();
    }
    if (auto w = window())
        w->invalidateCursorRectsForView(self<VXImageView>());
}

// --- Space bar: temporary hand

bool VXImageView::isEventSpaceBar(const ui::Event& event, bool* mouseInside) const
{
    if (mouseInside) {
        auto w = window();
        bool inside = false;
        if (w) {
            ui::Point p = convertPointFromView(w->mouseLocationOutsideOfEventStream(), nullptr);
            inside = bounds().contains(p);
        }
        *mouseInside = inside;
    }
    return event.characters() == " ";
}

void VXImageView::keyDown(const ui::Event& event)
{
    bool inside = false;
    auto d = delegate();
    if (isEventSpaceBar(event, &inside) && inside && m_navigationEnabled && d && d->imageViewShouldNavigateWithSpaceBar(*this)) {
        d->imageViewDidEventSpaceBar(*this, event);
        if (m_mode != ModeHand) {
            m_moveEnabledBySpacebar = true;
            if (auto other = syncView())
                other->m_moveEnabledBySpacebar = true;
            setMode(ModeHand);
        }
        return;
    }
    VXMouseEventTrackingView::keyDown(event);
}

void VXImageView::keyUp(const ui::Event& event)
{
    bool space = isEventSpaceBar(event, nullptr);
    if (m_dragging) {
        if (space && m_moveEnabledBySpacebar) {
            m_moveEnabledBySpacebar = false;
            if (auto other = syncView())
                other->m_moveEnabledBySpacebar = false;
            return;
        }
        VXMouseEventTrackingView::keyUp(event);
        return;
    }
    if (space && m_moveEnabledBySpacebar && m_navigationEnabled) {
        if (auto d = delegate())
            d->imageViewDidEventSpaceBar(*this, event);
        m_moveEnabledBySpacebar = false;
        if (auto other = syncView())
            other->m_moveEnabledBySpacebar = false;
        setMode(m_lastMode);
        regionDidChange();
    }
    VXMouseEventTrackingView::keyUp(event);
}

// --- Mouse pan (modes 0 and 2)

void VXImageView::leftMouseDown(const ui::Event& event)
{
    auto d = delegate();
    if (d && d->isImageViewPassMouseEvent(*this))
        return;
    if (m_mode == ModeCrop) {
        cropMouseDown(event);
        return;
    }
    if (drawingMouseDown(event))
        return;
    if (m_mode == ModeVignetteCenter) {
        // The vignette's centre: the click as -100...100 across the cropped picture and
        // across the uncropped one, 0 the middle, -100 the left and the bottom edge (picture
        // coordinates and offsets both run upwards).
        if (d) {
            const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
            auto offset = [](ui::Point q, ui::Rect bounds) {
                return ui::Point { bounds.width() > 0 ? q.x * 200 / bounds.width() - 100 : 0,
                                   bounds.height() > 0 ? q.y * 200 / bounds.height() - 100 : 0 };
            };
            const ui::Point post = offset(transformPointToCroppedImageCoordinateSystem(p), m_croppedImageLayer->oBounds());
            ui::Rect original = m_originalImageLayer->oBounds();
            if (original.isEmpty() && m_cropDescription)
                original = ui::Rect(0, 0, m_cropDescription->imageSize().width, m_cropDescription->imageSize().height);
            const ui::Point pre = offset(transformPointToImageCoordinateSystem(p), original);
            d->imageViewDidVignetteClickWithPostCropOffset(*this, post, pre);
        }
        return;
    }
    if (m_mode == ModePipet) {
        // The colour picker takes the clicked pixel of the original picture.
        if (d)
            d->imageViewDidPipetClickAtPoint(*this,
                                             transformPointToImageCoordinateSystem(convertPointFromView(event.locationInWindow(), nullptr)));
        return;
    }
    if (m_navigationEnabled && (m_mode == ModeIdle || m_mode == ModeHand) && !m_dragging
        && m_croppedImageLayer->isImageMoveable()) {
        setDragging(true);
        if (auto other = syncView())
            other->m_dragging = true;
    }
    (void)event;
}

void VXImageView::leftMouseDragged(const ui::Event& event)
{
    auto d = delegate();
    if (d && d->isImageViewPassMouseEvent(*this))
        return;
    if (m_mode == ModeCrop) {
        if (m_dragging)
            cropMouseDragged(event);
        return;
    }
    if (drawingMouseDragged(event))
        return;
    if (!m_navigationEnabled || !(m_mode == ModeHand || (m_mode == ModeIdle && m_dragging)))
        return;
    hidePreviewLayer();
    becomeSendingSyncView();
    auto& layer = *m_croppedImageLayer;
    ui::Point delta = layer.adjustedDeltaForDeltaPoint({ event.deltaX(), event.deltaY() });
    ui::Point p = layer.position();
    layer.updatePosition({ p.x + delta.x, p.y - delta.y });
    setPosition(layer.calculatedPosition(), NoAnimation, { 0, 0 });
    if (d)
        d->imageViewDidUpdateRegion(*this, croppedImageRegion(), croppedImageScale() * viewContentsScale());
}

void VXImageView::leftMouseUp(const ui::Event& event)
{
    if (m_mode == ModeCrop) {
        if (m_dragging)
            cropMouseUp(event);
        return;
    }
    if (drawingMouseUp(event))
        return;
    if (m_dragging && m_mode != ModeCrop && m_mode != ModeDraw) {
        setDragging(false);
        auto other = syncView();
        if (other)
            other->m_dragging = false;
        bool proceed = m_mode == ModeIdle;
        if (m_mode == ModeHand) {
            if (!m_moveEnabledBySpacebar) {
                setMode(m_lastMode);
                proceed = true;
            } else {
                proceed = m_lastMode == ModeIdle || m_lastMode == ModeDraw;
            }
        }
        if (proceed && previewLayerHidden()) {
            regionDidChange();
            if (!m_sendingSyncEvents && other)
                other->regionDidChange();
        }
    }
    if (event.clickCount() == 2 && (m_mode == ModeIdle || m_mode == ModeHand))
        smartZoom(&event);
}
