// The image view's crop mode: entry and exit, the hover test that picks the handle under the
// pointer, the drag loop that asks the delegate about every step, the exchange of crop
// descriptions, and the cursor of every canvas mode.

#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application/UserStories/Preview/Views/VXCropSide.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

#include "Common/VXBrushCursor.h"

#include "Application.h"
#include "DispatchQueue.h"
#include "Controls/TextField.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// --- Entering and leaving

void VXImageView::setCropMode(unsigned mode)
{
    if (mode != ModeCrop) {
        m_mode = mode;
        fitToContainerAnimated(false);
        RunNoAnimationBlock([&] {
            m_navigationEnabled = true;
            m_cropLayer->removeFromSuperlayer();
            m_croppedImageLayer->setHidden(false);
            m_originalImageLayer->setHidden(true);
        });
        removeCropMonitor();
        return;
    }
    m_mode = ModeCrop;
    fitToContainerAnimated(false);
    RunNoAnimationBlock([&] { m_originalImageLayer->showWaitingContents(); });
    RunNoAnimationBlock([&] {
        m_navigationEnabled = false;
        m_cropLayer->setFrame(m_rotatingLayer->bounds());
        m_rotatingLayer->addSublayer(m_cropLayer);
        performCropValidationsAndDisplay();
        m_croppedImageLayer->setHidden(true);
        m_originalImageLayer->setHidden(false);
    });
    removeCropMonitor();
    if (auto app = ui::Application::shared()) {
        std::weak_ptr<VXImageView> weak = self<VXImageView>();
        m_cropMonitor = app->addLocalMonitorForEvents(ui::eventMaskFor(ui::EventType::MouseMoved), [weak](const ui::EventPtr& event) {
            auto view = weak.lock();
            if (view && event && view->window() && event->window() == view->window())
                view->cropHoverUpdate(view->convertPointFromView(event->locationInWindow(), nullptr));
            return event;
        });
    }
}

void VXImageView::removeCropMonitor()
{
    if (!m_cropMonitor)
        return;
    if (auto app = ui::Application::shared())
        app->removeMonitor(m_cropMonitor);
    m_cropMonitor = nullptr;
}

void VXImageView::layoutCropLayer()
{
    if (m_mode != ModeCrop)
        return;
    RunNoAnimationBlock([&] { m_cropLayer->setFrame(m_rotatingLayer->bounds()); });
    performCropValidationsAndDisplay();
}

void VXImageView::performCropValidationsAndDisplay()
{
    m_originalImageLayer->validatePositioningWithCropLayer(*m_cropLayer);
    hidePreviewLayer();
    m_cropLayer->setNeedsDisplay();
}

void VXImageView::cropHoverUpdate(ui::Point point)
{
    if (m_mode != ModeCrop || m_dragging)
        return;
    ui::Point p = m_rotatingLayer->convertPointFromLayer(point, viewLayer().get());
    unsigned side = VXCropSide::sideForPoint(p, m_cropLayer->boundsInOriginalImageLayer(*m_originalImageLayer));
    if (side == m_cropLayer->activeSide())
        return;
    m_cropLayer->setActiveSide(side);
    m_cropLayer->setNeedsDisplay();
    if (auto w = window())
        w->invalidateCursorRectsForView(self<VXImageView>());
}

// --- Dragging

void VXImageView::cropMouseDown(const ui::Event& event)
{
    ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // The handle under a press that no move announced yet.
    if (m_cropLayer->activeSide() == VXCropLayer::SideNone)
        cropHoverUpdate(p);
    ui::Point inRotating = m_rotatingLayer->convertPointFromLayer(p, viewLayer().get());
    m_cropLayer->setStartDragLocation(inRotating);
    m_cropLayer->setPrevDragLocation(inRotating);
    m_cropLayer->saveRotationAndRelativeRect();
    setDragging(true);
    validateCursorForLeftMouseDragged(event);
}

void VXImageView::cropMouseDragged(const ui::Event& event)
{
    ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    auto description = m_cropLayer->dragForLocation(p, *m_originalImageLayer);
    auto d = delegate();
    if (d && description && d->imageViewDidModifyCropDescription(*this, description)) {
        m_cropLayer->applyCurrentDescription();
        performCropValidationsAndDisplay();
        regionDidChange();
    }
    m_cropLayer->setPrevDragLocation(m_rotatingLayer->convertPointFromLayer(p, viewLayer().get()));
    validateCursorForLeftMouseDragged(event);
}

void VXImageView::cropMouseUp(const ui::Event&)
{
    setDragging(false);
    m_cropLayer->setIsAdjustingRotation(false);
    // A move or a resize sets the frame the user chose; a turn only pulls it in.
    const unsigned side = m_cropLayer->activeSide();
    if (!(side & VXCropLayer::SideRotate) && !(m_cropLayer->relativeRect() == m_cropLayer->savedRelativeRect()))
        m_cropLayer->setChosenRelativeRect(m_cropLayer->relativeRect(), m_originalImageLayer->oBounds().size);
    m_cropLayer->saveRotationAndRelativeRect();
    m_cropLayer->setNeedsDisplay();
    if (auto w = window())
        w->invalidateCursorRectsForView(self<VXImageView>());
}

// --- Crop descriptions

void VXImageView::setCropDescription(const CropRef& description)
{
    if (!description)
        return;
    // The description given last, given again while the canvas still shows the frame it made,
    // changes nothing: the release of the angle slider repeats the angle of its last move,
    // before the frame that move made has reached the panel. Set again from its rectangle,
    // the frame would lose what the turn made of the frame the user chose.
    if (m_lastGivenCropDescription && m_cropShownForLastGiven && description->isEqual(*m_lastGivenCropDescription)) {
        auto shown = cropDescription();
        if (shown && shown->isEqual(*m_cropShownForLastGiven))
            return;
    }
    m_cropDescription = description->copy();
    ui::Rect bounds = m_originalImageLayer->oBounds();
    if (bounds.isEmpty())
        return;
    auto old = cropDescription();
    double dw = old ? old->cropRect().width() - description->cropRect().width() : 0;
    double dh = old ? old->cropRect().height() - description->cropRect().height() : 0;
    double rotation = std::isfinite(description->rotation()) ? description->rotation() : 0;
    // Only the angle changed (the frame is the one shown, or the one given last while an
    // earlier turn's frame is still on its way): the turn pulls in the frame the user chose,
    // so that it grows back as the angle goes back towards 0. Anything else sets the frame.
    const gfx::Rect given = description->cropRect();
    const auto chosen = m_cropLayer->chosenRelativeRect(bounds.size);
    const bool turned = old && std::abs(std::remainder(old->rotation() - rotation, 2 * std::numbers::pi)) > 1e-12;
    const bool turnOnly = turned && chosen && old->aspectRatio() == description->aspectRatio()
        && (old->cropRect() == given || (m_lastGivenCropRect && *m_lastGivenCropRect == given));
    m_lastGivenCropRect = given;
    m_cropLayer->setAspectRatio(description->aspectRatio());
    m_cropLayer->setGuidesType(description->guidesType());
    m_cropLayer->setIsAdjustingRotation(description->isAdjustingRotation());
    ui::Size m = m_originalImageLayer->minCropSize();
    ui::Rect a = turnOnly ? ui::Rect(bounds.x() + bounds.width() * chosen->x(), bounds.y() + bounds.height() * chosen->y(),
                                     bounds.width() * chosen->width(), bounds.height() * chosen->height())
                          : description->adjustCropRectForMinSize(m);
    if (!(std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(a.width()) && std::isfinite(a.height())))
        return;
    auto q = QRRect::rectWithCGRect(a, m_cropLayer->aspectRatio());
    q->setRotation(rotation);
    if (turnOnly || (dw == 0 && dh == 0))
        q->setAnchorPoint(10);
    else if (dw == 0)
        q->setAnchorPoint(9);
    else if (dh == 0)
        q->setAnchorPoint(8);
    q->constrainByRect(bounds, m.width);
    m_cropLayer->updateSessionRect(*q, bounds.size, { std::max(50.0, a.width()), std::max(50.0, a.height()) });
    if (!turnOnly && (!chosen || !old || !(old->cropRect() == given) || !(old->aspectRatio() == description->aspectRatio())))
        m_cropLayer->setChosenRelativeRect(m_cropLayer->relativeRect(), bounds.size);
    if (m_mode == ModeCrop)
        performCropValidationsAndDisplay();
    m_cropLayer->saveRotationAndRelativeRect();
    m_cropDescription = cropDescription();
    m_lastGivenCropDescription = description->copy();
    m_cropShownForLastGiven = m_cropDescription ? m_cropDescription->copy() : nullptr;
    std::weak_ptr<VXImageView> weak = self<VXImageView>();
    base::DispatchQueue::main()->async([weak] {
        auto view = weak.lock();
        if (!view)
            return;
        if (auto d = view->delegate())
            d->imageViewDidModifyCropDescription(*view, view->cropDescription());
    });
}

VXImageView::CropRef VXImageView::cropDescription() const
{
    ui::Rect b = m_originalImageLayer->oBounds();
    // Before the first picture the description given last stands.
    if (b.isEmpty())
        return m_cropDescription ? m_cropDescription->copy() : nullptr;
    auto d = std::make_shared<VXNCropDescription>();
    d->setGuidesType(m_cropLayer->guidesType());
    d->setRotation(m_cropLayer->rotation());
    d->setAspectRatio(m_cropLayer->aspectRatio());
    d->setImageSize(b.size);
    ui::Rect u = m_cropLayer->relativeRect();
    double x = b.width() * u.minX() + b.x(), y = b.height() * u.minY() + b.y();
    double w = b.width() * u.width(), h = b.height() * u.height();
    d->setCropRect({ std::ceil(x), std::ceil(y), std::floor(w), std::floor(h) });
    ui::Size ratio = m_cropLayer->aspectRatio();
    if (ratio == VXAspectRatioOriginal || ratio == VXAspectRatioTransposed)
        d->setAspectRatio((b.width() >= b.height()) == (w >= h) ? VXAspectRatioOriginal : VXAspectRatioTransposed);
    return d;
}

// --- Cursors

namespace {

bool has(unsigned side, unsigned bits)
{
    return (side & bits) == bits;
}

} // namespace

ui::CursorPtr VXImageView::cursorForCurrentState()
{
    if (m_dragging && m_cachedDragCursor)
        return m_cachedDragCursor;
    ui::CursorPtr cursor = ui::Cursor::arrowCursor();
    auto d = delegate();
    switch (m_mode) {
    case ModeIdle:
    case ModeHand:
        if (m_croppedImageLayer->isImageMoveable())
            cursor = m_dragging ? ui::Cursor::closedHandCursor() : ui::Cursor::openHandCursor();
        else if (auto c = d ? d->cursorForIdleModeInImageView(*this) : nullptr)
            cursor = c;
        break;
    case ModeCrop: {
        unsigned s = VXCropSide::side(m_cropLayer->activeSide(), m_orientation);
        if (s == VXCropSide::kRotate)
            break;
        if (s & VXCropSide::kRotate) {
            if (m_dragging) {
                ui::Rect frame = m_cropLayer->boundsInOriginalImageLayer(*m_originalImageLayer);
                s = VXCropSide::side(VXCropSide::sideForPoint(m_cropLayer->prevDragLocation(), frame), m_orientation);
            }
            using S = VXCropSide;
            if (has(s, S::kRight | S::kTop))
                cursor = VXBrushCursor::rotationRightTopCursor();
            else if (has(s, S::kLeft | S::kTop))
                cursor = VXBrushCursor::rotationLeftTopCursor();
            else if (has(s, S::kLeft | S::kBottom))
                cursor = VXBrushCursor::rotationLeftBottomCursor();
            else if (has(s, S::kRight | S::kBottom))
                cursor = VXBrushCursor::rotationRightBottomCursor();
            else if (s & S::kTop)
                cursor = VXBrushCursor::rotationTopCursor();
            else if (s & S::kLeft)
                cursor = VXBrushCursor::rotationLeftCursor();
            else if (s & S::kRight)
                cursor = VXBrushCursor::rotationRightCursor();
            else if (s & S::kBottom)
                cursor = VXBrushCursor::rotationBottomCursor();
            break;
        }
        if (s == VXCropSide::kMove) {
            cursor = m_dragging ? ui::Cursor::closedHandCursor() : ui::Cursor::openHandCursor();
            break;
        }
        if (s == 0)
            break;
        cursor = VXBrushCursor::leftRightCursor(cropHandleCursorAngle(s));
        break;
    }
    case ModeDraw:
        if (auto c = d ? d->cursorForDrawingInImageView(*this) : nullptr)
            cursor = c;
        break;
    case ModePipet: {
        gfx::Image image = gfx::Image::named("picker_cursor");
        if (!image.isEmpty())
            cursor = std::make_shared<ui::Cursor>(image, ui::Point { 2, 20 });
        break;
    }
    case ModeVignetteCenter:
        cursor = ui::Cursor::crosshairCursor();
        break;
    default:
        break;
    }
    m_cachedDragCursor = m_dragging ? cursor : nullptr;
    return cursor;
}

double VXImageView::cropHandleCursorAngle(unsigned s) const
{
    using S = VXCropSide;
    // The view's frame is never turned here, so the base angle is 0.
    double a = frameRotation() / 360 * 2 * std::numbers::pi;
    if (has(s, S::kLeft | S::kBottom) || has(s, S::kRight | S::kTop))
        return a + std::numbers::pi / 4;
    if (has(s, S::kRight | S::kBottom) || has(s, S::kTop | S::kLeft))
        return a - std::numbers::pi / 4;
    if (s == S::kLeft || s == S::kRight)
        return a;
    return a + std::numbers::pi / 2;
}

ui::Rect VXImageView::currentActionRect()
{
    ui::Rect o = m_croppedImageLayer->overlayerFrame();
    auto d = delegate();
    if (d && d->isImageViewActionRectEqualToImage(*this))
        return o;
    if (m_mode == ModeCrop)
        return m_rotatingLayer->bounds();
    if (m_mode != ModeDraw)
        return o;
    double r = d ? d->brushRadiusForDrawingInImageView(*this) : 0;
    ui::Rect a = o.insetBy(-r, -r);
    ui::Rect rb = m_rotatingLayer->bounds();
    ui::Rect cf = m_croppedImageLayer->frame();
    int degrees = ((int(std::round(frameRotation())) % 360) + 360) % 360;
    if (degrees == 270 && a.minX() < rb.minX())
        a = ui::Rect(rb.minX(), a.y(), a.width() - (rb.minX() - a.minX()), a.height());
    if (a.maxX() > rb.maxX())
        a.size.width = o.width() + r + rb.maxX() - o.maxX();
    if (a.maxX() - cf.maxX() == 40)
        a.size.width = o.width() + r + 40;
    if (a.maxY() > rb.maxY())
        a.size.height = r + o.height() + rb.maxY() - o.maxY();
    if (a.maxY() - cf.maxY() == 40)
        a.size.height = o.height() + r + 40;
    if (a.minY() < rb.minY())
        a = ui::Rect(a.x(), rb.minY(), a.width(), a.height() - (rb.minY() - a.minY()));
    return a;
}

ui::Rect VXImageView::frameForOverlayerWithCursorSizeCorrection()
{
    if (m_mode == ModeCrop)
        return frame();
    ui::Rect f = m_rotatingLayer->convertRectToLayer(m_croppedImageLayer->overlayerFrame(), viewLayer().get());
    if (m_mode == ModeDraw) {
        auto d = delegate();
        double r = d ? d->brushRadiusForDrawingInImageView(*this) : 0;
        f = ui::Rect(f.x() - r, f.y() - r, f.width() + 2 * r, f.height() + 2 * r);
    }
    return f;
}

void VXImageView::validateCursorForLeftMouseDragged(const ui::Event& event)
{
    ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (frameForOverlayerWithCursorSizeCorrection().contains(p)) {
        auto cursor = cursorForCurrentState();
        if (cursor && ui::Cursor::current() != cursor)
            cursor->set();
    } else if (ui::Cursor::current() != ui::Cursor::arrowCursor()) {
        ui::Cursor::arrowCursor()->set();
    }
}

void VXImageView::resetCursorRects()
{
    if (m_ignoresInvalidateCursor)
        return;
    ui::Rect r = m_rotatingLayer->convertRectToLayer(currentActionRect(), viewLayer().get());
    addCursorRect(r, cursorForCurrentState());
}

void VXImageView::cursorDidChange()
{
    if (auto w = window())
        w->invalidateCursorRectsForView(self<VXImageView>());
}

void VXImageView::observeCursorChanges()
{
    base::NotificationCenter::defaultCenter().addObserver(this, VXCursorDidChangeNotification, nullptr,
                                                          [this](const base::Notification&) { cursorDidChange(); });
}

void VXImageView::updateTrackingAreas()
{
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(m_rotatingLayer->bounds(),
                                                        ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp,
                                                        self<VXImageView>());
    addTrackingArea(m_trackingArea);
    VXMouseEventTrackingView::updateTrackingAreas();
}

void VXImageView::mouseEntered(const ui::Event& event)
{
    auto w = window();
    if (!w)
        return;
    if (!std::dynamic_pointer_cast<ui::TextField>(w->firstResponder()))
        w->makeFirstResponder(self<VXImageView>());
    w->invalidateCursorRectsForView(self<VXImageView>());
    (void)event;
}
