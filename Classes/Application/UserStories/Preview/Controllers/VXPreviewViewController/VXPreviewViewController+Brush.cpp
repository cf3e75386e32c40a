// Painting on the canvas: the mask brush (brush mode) and the erase tool's brush turn the
// canvas's strokes into strokes on the mask of the working processor's edited layer, with
// the processed preview handed straight to the canvas while a stroke runs; and the mask
// overlay, the edited layer's mask shown over the picture.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/BrushControl/VXBrushControlController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"

#include "VXCoreNotifications.h"
#include "VXSLocalization.h"
#include "VXSuperPopoverController.h"
#include "Window.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"

#include <algorithm>
#include <cmath>

namespace {

bool within(double a, double b)
{
    return std::abs(a - b) < 0.001;
}

bool sameRequest(gfx::Rect rect, gfx::Size size, const std::optional<VXUpdatePreviewRequestParameters>& now)
{
    return now && within(rect.x(), now->roi.x()) && within(rect.y(), now->roi.y())
        && within(rect.width(), now->roi.width()) && within(rect.height(), now->roi.height())
        && within(size.width, now->size.width) && within(size.height, now->size.height);
}

} // namespace

std::shared_ptr<VXLayerMaskProtocol> VXPreviewViewController::editedMask() const
{
    auto layer = m_workingProcessor ? m_workingProcessor->editedLayer() : nullptr;
    return layer ? layer->mask() : nullptr;
}

// --- Strokes

void VXPreviewViewController::drawAtPoint(ui::Point point, double scale, double pressure, int drawingState, bool)
{
    m_updateLowResRequestID.clear();
    auto state = appState();
    auto mask = editedMask();
    if (!state || !mask)
        return;
    auto brush = state->brushSettings();
    bool erase = brush->isEraseBrush();
    double radius = brush->brushRadius();
    double softness = brush->softness();
    double opacity = brush->opacity();
    bool penOpacity = brush->penAdjustOpacity();
    bool penRadius = brush->penAdjustRadius();
    if (state->currentMode() == kVXModeErase) {
        auto eraseSettings = state->eraseSettings();
        erase = eraseSettings->isEraseBrush();
        radius = eraseSettings->brushRadius();
        softness = 0;
        opacity = 100;
        penOpacity = penRadius = false;
        pressure = 0;
        state->setNeedAlert(true);
    }

    if (drawingState == 2) {
        // Each press is one history step, made when the button is released; the stroke
        // stays open, so that a press with Shift held goes on with it.
        mask->liftStroke();
        mask->applyFeatherAndDensity();
        return;
    }
    if (drawingState == 0) {
        m_strokeStepNamed = false;
        if (mask->strokeInProgress() && mask->eraseMode() == erase && m_shiftPressed && m_heldStrokeMask.lock() == mask)
            return;
        endHeldStroke();
        if (mask->strokeInProgress())
            mask->endStroke();
        mask->setEraseMode(erase);
        mask->beginStroke();
        m_heldStrokeMask = mask;
        return;
    }

    if (mask->eraseMode() != erase) {
        mask->endStroke();
        mask->setEraseMode(erase);
        mask->beginStroke();
        m_heldStrokeMask = mask;
        m_strokeStepNamed = false;
    }
    const gfx::Size canvas = m_workingProcessor->canvasSize();
    const float shorter = std::min(static_cast<float>(canvas.width), static_cast<float>(canvas.height));
    if (!(shorter > 0) || !(scale > 0) || !std::isfinite(scale))
        return;
    double relativeRadius = radius / shorter / scale;
    if (std::isfinite(pressure) && std::abs(pressure - m_lastPressure) > 0.01)
        m_lastPressure = std::clamp(pressure, 0.0, 1.0);
    if (penOpacity)
        opacity *= m_lastPressure;
    if (penRadius)
        relativeRadius *= m_lastPressure;
    if (relativeRadius == 0 || !std::isfinite(relativeRadius))
        return;
    if (m_strokeInProgress)
        numberStrokePreviews(*mask);
    mask->updateAtRelativePoint(point, relativeRadius, opacity, softness);
    // With Shift held the press's step is named after the layer. The step itself is made
    // once per press, when the pen lifts: a step for every point would bury the history
    // under hundreds of steps for one drag.
    if (m_shiftPressed && !m_strokeStepNamed && mask->strokeInProgress()) {
        auto layer = m_workingProcessor->editedLayer();
        if (auto history = m_workingProcessor->historyManager(); history && layer) {
            std::string name = VXSLocalization::localizedStringForKey("%@: Brush Stroke", "%@: Brush Stroke");
            if (auto at = name.find("%@"); at != std::string::npos)
                name.replace(at, 2, layer->name());
            history->registerHistoryWithActionName(name);
        }
        m_strokeStepNamed = true;
    }
}

void VXPreviewViewController::endHeldStroke()
{
    auto mask = m_heldStrokeMask.lock();
    m_heldStrokeMask.reset();
    m_strokeStepNamed = false;
    if (mask && mask->strokeInProgress())
        mask->endStroke();
}

// The stroke's renders take their place in the order of the canvas's renders: the engine
// asks for them after the dabs of a turn of the main loop, so each dab gives the renders
// that follow it the next number. One finishing after a render asked for later (the one at
// the end of the stroke) is dropped instead of showing the stroke as it was part of the way.
void VXPreviewViewController::numberStrokePreviews(VXLayerMaskProtocol& mask)
{
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    const uint64_t number = ++m_previewRenders;
    mask.setUpdatePreviewCallback([weak, number](ImageRef image, gfx::Rect region, gfx::Size size, gfx::Rect changed) {
        auto self = weak.lock();
        if (!self || !sameRequest(region, size, self->obtainPreviewRequestParametersForScale(1.0)))
            return;
        if (!self->takesPreviewRender(number))
            return;
        self->m_imageView->setPreviewImage(image, changed);
    });
}

void VXPreviewViewController::imageViewDidBeginDrawing(VXImageView& view)
{
    if (!isMainCanvas(view))
        return;
    m_strokeInProgress = true;
    auto mask = editedMask();
    if (!mask)
        return;
    if (auto request = obtainPreviewRequestParametersForScale(1.0)) {
        mask->setRoi(request->roi);
        mask->setSize(request->size);
    }
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    // A preview made for a region the user has since left is dropped.
    auto checked = [weak](void (VXImageView::*show)(const ImageRef&, ui::Rect)) {
        return [weak, show](ImageRef image, gfx::Rect region, gfx::Size size, gfx::Rect changed) {
            auto self = weak.lock();
            if (!self || !sameRequest(region, size, self->obtainPreviewRequestParametersForScale(1.0)))
                return;
            ((*self->m_imageView).*show)(image, changed);
        };
    };
    // The erase brush's strokes show too: its copy of the picture paints the marked area.
    numberStrokePreviews(*mask);
    if (m_imageView->isShowMask()) {
        mask->setUpdateMaskPreviewCallback(checked(&VXImageView::setMaskPreview));
        mask->setUpdateLowResMaskPreviewCallback([weak](ImageRef image, gfx::Rect, gfx::Size, gfx::Rect changed) {
            if (auto self = weak.lock())
                self->m_imageView->updateLowResMaskPreviewWithImage(image, changed);
        });
    } else {
        mask->setUpdateMaskPreviewCallback(nullptr);
        mask->setUpdateLowResMaskPreviewCallback(nullptr);
    }
    // The press itself says whether Shift is held: the key may have gone down while another
    // window had the keyboard, and no change of the modifier keys reached this one.
    setShiftPressed((ui::Event::currentModifierFlags() & ui::ModifierFlags::Shift) != 0);
    drawAtPoint({ 0, 0 }, 1, 0, 0, false);
}

void VXPreviewViewController::imageViewDidDrawAtRelatedPoint(VXImageView& view, ui::Point point, double pressure,
                                                             bool pressureSensitiveStroke)
{
    if (!isMainCanvas(view))
        return;
    drawAtPoint(point, m_imageView->croppedImageScale(), pressure, 1, pressureSensitiveStroke);
}

void VXPreviewViewController::imageViewDidEndDrawing(VXImageView& view)
{
    if (!isMainCanvas(view))
        return;
    m_strokeInProgress = false;
    if (auto mask = editedMask()) {
        mask->setUpdatePreviewCallback(nullptr);
        mask->setUpdateMaskPreviewCallback(nullptr);
    }
    drawAtPoint({ 0, 0 }, 1, 0, 2, false);
}

// --- Answers to the canvas

double VXPreviewViewController::brushRadiusForDrawingInImageView(VXImageView&)
{
    auto state = appState();
    if (!state)
        return 0;
    switch (state->currentMode()) {
    case kVXModeBrush: return state->brushSettings()->brushRadius();
    case kVXModeErase: return state->eraseSettings()->brushRadius();
    default: return 0;
    }
}

ui::CursorPtr VXPreviewViewController::cursorForDrawingInImageView(VXImageView&)
{
    auto state = appState();
    if (state && state->currentMode() == kVXModeBrush)
        return state->brushSettings()->currentBrushCursor();
    if (state && state->currentMode() == kVXModeErase)
        return state->eraseSettings()->eraseCursorInEraseMode();
    return ui::Cursor::arrowCursor();
}

ui::CursorPtr VXPreviewViewController::cursorForIdleModeInImageView(VXImageView&)
{
    return ui::Cursor::arrowCursor();
}

bool VXPreviewViewController::isImageViewActionRectEqualToImage(VXImageView&)
{
    return m_segmentMode == kVXModeErase;
}

bool VXPreviewViewController::imageViewShouldNavigateWithSpaceBar(VXImageView&)
{
    return m_segmentMode == kVXModeBrush || m_segmentMode == kVXModeCloneAndStamp || m_segmentMode == kVXModeErase;
}

void VXPreviewViewController::imageViewDidEventSpaceBar(VXImageView&, const ui::Event& event)
{
    auto state = appState();
    if (!state)
        return;
    const bool down = event.type() == ui::EventType::KeyDown;
    if (state->currentMode() == kVXModeErase)
        state->eraseSettings()->setHandMode(down);
    else if (state->currentMode() == kVXModeCloneAndStamp)
        state->cloneAndStampSettings()->setTemporaryHandMode(down);
}

void VXPreviewViewController::imageViewDidReceiveRightClick(VXImageView& view, const ui::Event& event, bool insidePreview)
{
    // Beside the picture: the canvas's background colours, in any mode.
    if (!insidePreview) {
        showBackgroundColorMenu(view, event);
        return;
    }
    auto state = appState();
    if (!state || !isMainCanvas(view))
        return;
    if (state->currentMode() != kVXModeBrush && state->currentMode() != kVXModeCloneAndStamp)
        return;
    showBrushControlPopover(event);
}

// --- Mask overlay

void VXPreviewViewController::shouldUpdateMaskPreview()
{
    if (m_maskPreviewTimer)
        m_maskPreviewTimer->invalidate();
    m_maskPreviewTimer = nullptr;
    if (!m_imageView->isShowMask()) {
        m_imageView->setMaskPreview(nullptr, ui::Rect());
        m_imageView->updateLowResMaskPreviewWithImage(nullptr, ui::Rect());
        return;
    }
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_maskPreviewTimer = base::Timer::scheduled(kMaskPreviewDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) {
            self->m_maskPreviewTimer = nullptr;
            self->updateMaskPreview();
        }
    });
}

void VXPreviewViewController::updateMaskPreview()
{
    auto request = obtainPreviewRequestParametersForScale(1.0);
    auto layer = m_workingProcessor ? m_workingProcessor->editedLayer() : nullptr;
    if (!request || !layer)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
    const gfx::Rect roi = request->roi;
    const gfx::Size size = request->size;
    m_workingProcessor->obtainMaskPreviewAtRoi(roi, size, [weak, weakLayer, roi, size](ImageRef image) {
        auto self = weak.lock();
        auto layer = weakLayer.lock();
        if (!self || !layer || !self->m_workingProcessor || self->m_workingProcessor->editedLayer() != layer)
            return;
        if (!sameRequest(roi, size, self->obtainPreviewRequestParametersForScale(1.0)))
            return;
        self->m_imageView->setMaskPreview(image, ui::Rect());
        ImageRef low;
        if (auto mask = layer->mask())
            low = mask->getMaskImageWithBackgroundColor({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, { 256, 256 });
        self->m_imageView->updateLowResMaskPreviewWithImage(low, ui::Rect());
    });
}

void VXPreviewViewController::maskVisibilityDidChange(const base::Notification&)
{
    if (!m_workingProcessor)
        return;
    m_imageView->setShowMask(m_workingProcessor->showMask());
    shouldUpdateMaskPreview();
    // The engine paints the shown mask into its renders: the canvas is rendered again, and
    // copies made for quick renders, which keep the flag they were made with, are dropped.
    dropAuxiliaryProcessors(false);
    updatePreview();
}

void VXPreviewViewController::editedLayerDidChange(const base::Notification&)
{
    // A stroke held open on the layer edited before is not continued on another.
    if (auto held = m_heldStrokeMask.lock(); held && held != editedMask())
        endHeldStroke();
    auto edited = m_workingProcessor ? m_workingProcessor->editedLayer() : nullptr;
    auto state = appState();
    const auto mode = state ? state->currentMode() : 0;
    if (edited && (mode == kVXModeGradient || mode == kVXModeRadialGradient))
        updateEditedMask();
    if (edited && m_segmentMode == kVXModeBrush)
        QWCommon::sendEditImageGAEventWithCategory("Tools Panel", "Masking Brush Object",
                                                   edited == m_workingProcessor->activeLayer() ? "Layer" : "Filter");
    m_imageView->setMaskPreview(nullptr, ui::Rect());
    shouldUpdateMaskPreview();
}

void VXPreviewViewController::followMaskVisibilityOfWorkingProcessor()
{
    m_imageView->setMaskPreview(nullptr, ui::Rect());
    m_imageView->setShowMask(m_workingProcessor && m_workingProcessor->showMask());
    if (m_imageView->isShowMask())
        shouldUpdateMaskPreview();
}

void VXPreviewViewController::observeBrushNotifications(const ProcessorRef& processor)
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor,
                       [this](const base::Notification& n) { editedLayerDidChange(n); });
    center.addObserver(this, kVXImageProcessorMaskVisibilityDidChange, processor,
                       [this](const base::Notification& n) { maskVisibilityDidChange(n); });
}

void VXPreviewViewController::stopObservingBrushNotifications(const ProcessorRef& processor)
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXImageProcessorEditedLayerDidChange, processor);
    center.removeObserver(this, kVXImageProcessorMaskVisibilityDidChange, processor);
}

void VXPreviewViewController::showBrushControlPopover(const ui::Event& event)
{
    auto window = m_imageView->window();
    if (!window)
        return;
    auto content = std::make_shared<VXBrushControlController>();
    content->setMainModel(mainModel());
    auto popover = std::make_shared<VXSuperPopoverController>(content, window);
    QWCommon::setupPopoverController(popover);
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    popover->setCloseCallback([weak] {
        if (auto self = weak.lock())
            self->m_brushControlPopover = nullptr;
    });
    m_brushControlPopover = popover;
    popover->presentPopoverFromRect(m_imageView->bounds(), m_imageView, ui::Event::create(event.data()), 1, true);
}
