// Render requests of the canvas: a fast reduced-quality render at once after an edit, the
// full render after a short pause, and on arrival the test whether a result is still wanted.
// Engine requests are never cancelled; stale results are dropped, and at most one render of
// each quality is on its way, so edits faster than renders merge into the newest state.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXTransitHold.h"

#include "UUID.h"
#include "VXCoreNotifications.h"

#include <algorithm>
#include <cmath>

namespace {

bool finite(gfx::Rect r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool within(double a, double b)
{
    return std::abs(a - b) < 0.001;
}

bool sameGeometry(gfx::Rect rect, gfx::Size size, const VXUpdatePreviewRequestParameters& now)
{
    return within(rect.x(), now.roi.x()) && within(rect.y(), now.roi.y()) && within(rect.width(), now.roi.width())
        && within(rect.height(), now.roi.height()) && within(size.width, now.size.width) && within(size.height, now.size.height);
}

} // namespace

std::optional<VXUpdatePreviewRequestParameters> VXPreviewViewController::obtainPreviewRequestParametersForScale(double q) const
{
    if (!m_imageView)
        return std::nullopt;
    gfx::Rect v = m_imageView->croppedImageRegion();
    gfx::Size d = m_imageView->croppedImageSize();
    // Without a picture the canvas's region is empty or not a number: nothing to ask for.
    if (!finite(v) || v.isEmpty() || !std::isfinite(d.width) || !std::isfinite(d.height))
        return std::nullopt;
    gfx::Size s { d.width * q, d.height * q };
    if (s.width > v.width())
        s = { std::round(v.width()), std::round(v.height()) };
    if (!(s.width >= 1 && s.height >= 1))
        return std::nullopt;
    return VXUpdatePreviewRequestParameters { v, s, gfx::Rect() };
}

void VXPreviewViewController::updatePreview()
{
    m_updateLowResRequestID.clear();
    updatePreviewWithQualityScale(1.0, true, m_workingProcessor);
}

void VXPreviewViewController::updatePreviewAndCompare()
{
    updatePreviewWithQualityScale(1.0, true, m_workingProcessor);
}

void VXPreviewViewController::updatePreviewWithQualityScale(double q, bool updateCompareImage, const ProcessorRef& processor)
{
    if (!processor)
        return;
    const bool lowRes = q < 1;
    PreviewRenderSlot& slot = lowRes ? m_lowResRenderSlot : m_fullRenderSlot;
    if (slot.inFlight) {
        slot.wanted = true;
        slot.updateCompareImage = slot.updateCompareImage || updateCompareImage;
        return;
    }
    auto request = obtainPreviewRequestParametersForScale(q);
    if (!request)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    const uint64_t number = ++m_previewRenders;
    slot.inFlight = true;
    processor->processImageRect(
        request->roi, request->size, updateCompareImage, true,
        [weak, q, number, lowRes](VXImageProcessorProtocol::ImageRef image, VXImageProcessorProtocol::ImageRef thumbnail,
                                  VXImageProcessorProtocol::ImageRef original, gfx::Rect rect, gfx::Size size) {
            auto self = weak.lock();
            if (!self)
                return;
            auto show = [&] {
                if (number > self->m_thumbnailFromRender) {
                    self->m_thumbnailFromRender = number;
                    if (auto model = self->mainModel())
                        model->setProcessedThumbnail(thumbnail);
                }
                if (!image)
                    return;
                auto now = self->obtainPreviewRequestParametersForScale(q);
                if (!now || !sameGeometry(rect, size, *now))
                    return;
                if (q < 1 && self->m_updateLowResRequestID.empty())
                    return;
                if (self->m_segmentMode == kVXModeTransform)
                    return;
                // Clone and stamp shows its own processor's renders, with the strokes: a
                // render of the document finishing late would take them off the canvas.
                if (self->m_segmentMode == kVXModeCloneAndStamp && self->m_cloneAndStampProcessor)
                    return;
                if (!self->takesPreviewRender(number))
                    return;
                RunNoAnimationBlock([&] {
                    self->m_imageView->setPreviewImage(image, now->updateRect);
                    self->setComparePreviewImage(original);
                });
            };
            show();
            self->previewRenderArrived(lowRes);
        });
}

void VXPreviewViewController::previewRenderArrived(bool lowRes)
{
    PreviewRenderSlot& slot = lowRes ? m_lowResRenderSlot : m_fullRenderSlot;
    slot.inFlight = false;
    if (!slot.wanted)
        return;
    const bool compare = slot.updateCompareImage;
    slot.wanted = false;
    slot.updateCompareImage = false;
    if (!lowRes)
        updatePreviewWithQualityScale(1.0, compare, m_workingProcessor);
    else if (!m_updateLowResRequestID.empty()) // a full render asked for since supersedes it
        updateLowResPreview();
}

bool VXPreviewViewController::takesPreviewRender(uint64_t number)
{
    // Renders finish in any order; the canvas never goes back to one asked for before the
    // one it shows.
    if (number < m_shownPreviewRender)
        return false;
    m_shownPreviewRender = number;
    return true;
}

void VXPreviewViewController::updateLowResPreview()
{
    if (m_lowResRenderSlot.inFlight) {
        // Asked for when the render on its way arrives (see previewRenderArrived).
        if (m_updateLowResRequestID.empty())
            m_updateLowResRequestID = base::UUID::create().string();
        m_lowResRenderSlot.wanted = true;
        m_lowResRenderSlot.updateCompareImage = true;
        return;
    }
    std::string id = base::UUID::create().string();
    m_updateLowResRequestID = id;
    if (m_lowResPreviewProcessor) {
        updatePreviewWithQualityScale(kLowResQuality, true, m_lowResPreviewProcessor);
        return;
    }
    if (!m_workingProcessor)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    // The copy counts as the render on its way until it arrives.
    m_lowResRenderSlot.inFlight = true;
    m_workingProcessor->obtainSyncronizedCopy([weak, id](ProcessorRef copy) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_lowResRenderSlot.inFlight = false;
        if (!copy || self->m_updateLowResRequestID != id) {
            self->previewRenderArrived(true);
            return;
        }
        if (self->m_workingProcessor) {
            copy->setShowHotPixels(self->m_workingProcessor->showHotPixels());
            copy->setShowColdPixels(self->m_workingProcessor->showColdPixels());
        }
        self->m_lowResPreviewProcessor = copy;
        self->updatePreviewWithQualityScale(kLowResQuality, true, copy);
    });
}

void VXPreviewViewController::dropAuxiliaryProcessors(bool onlyInvalid)
{
    for (auto* p : { &m_lowResPreviewProcessor, &m_croppedBackgroundProcessor, &m_notCroppedBackgroundProcessor }) {
        if (*p && (!onlyInvalid || (*p)->isInvalid()))
            *p = nullptr;
    }
}

void VXPreviewViewController::scheduleDelayedUpdatePreview()
{
    if (m_delayedUpdatePreviewTimer)
        m_delayedUpdatePreviewTimer->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_delayedUpdatePreviewTimer = base::Timer::scheduled(kFullRenderDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) {
            self->m_delayedUpdatePreviewTimer = nullptr;
            self->updatePreview();
        }
    });
}

void VXPreviewViewController::updateImagesWithInfo(const base::Value& userInfo)
{
    static const std::vector<std::string> lightChanges = {
        kVXParameterStateInfoType,       kVXImageLayerAmountDidChange,        kVXLayerDidChangeTransformNotification,
        VXLayerDidChangeSublayersNotification, kVXImageLayerBlendModeDidChange, kVXImageLayerEnableStateDidChange,
        kVXImageProcessorActiveLayerDidChange, kVXImageProcessorImageOrientationDidChange, kVXImageLayerPositionDidChange,
    };
    std::string type = userInfo.isDictionary() && userInfo.contains(kVXChangeTypeStateInfoKey)
        ? userInfo[kVXChangeTypeStateInfoKey].asString()
        : std::string();
    bool maskChange = userInfo.isDictionary() && userInfo.contains(kVXLayerMaskDidChangeNotification);
    bool light = !type.empty() && std::find(lightChanges.begin(), lightChanges.end(), type) != lightChanges.end();
    if (light) {
        dropAuxiliaryProcessors(true);
        if (m_imageView->imageScale() < kFullRenderMagnification) {
            updateLowResPreview();
            scheduleDelayedUpdatePreview();
        } else {
            updatePreview();
        }
    } else {
        dropAuxiliaryProcessors(false);
        if (!maskChange) {
            updatePreview();
        } else if (!m_strokeInProgress) {
            // In erase mode too: the marked area shows over the picture.
            updatePreview();
            if (m_imageView->isShowMask())
                shouldUpdateMaskPreview();
        }
    }
    m_uncroppedBackgroundReady = false;
    if (m_segmentMode != kVXModeErase)
        updateNotCroppedBackground();
    updateCroppedBackground();
}

void VXPreviewViewController::stateChanged(const base::Notification& notification)
{
    if (!m_workingProcessor || notification.object != m_workingProcessor)
        return;
    if (m_segmentMode == kVXModeDenoise)
        updatePreview();
    else if (m_segmentMode == kVXModeTransform)
        return;
    else
        updateImagesWithInfo(notification.userInfo);
}

// --- Processing indicator

void VXPreviewViewController::imageProcessorDidStartProcessing(const base::Notification&)
{
    setProcessing(m_workingProcessor && m_workingProcessor->isProcessing());
}

void VXPreviewViewController::imageProcessorDidEndProcessing(const base::Notification&)
{
    auto state = appState();
    if (!m_eraseApplyHolds.empty() && state && state->fromMode() == kVXModeErase && state->isApplyingModeChanges())
        renderBackgroundAfterErase();
    setProcessing(m_workingProcessor && m_workingProcessor->isProcessing());
}

void VXPreviewViewController::renderBackgroundAfterErase()
{
    if (!m_workingProcessor) {
        // Nothing left to render: the transit must not wait for it.
        m_eraseApplyHolds.clear();
        return;
    }
    m_croppedBackgroundProcessor = nullptr;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    updateCroppedBackgroundWithCallback([weak](std::shared_ptr<VXImageProtocol> image) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_savedCroppedBackground = image;
        if (!self->m_eraseApplyHolds.empty()) {
            auto hold = self->m_eraseApplyHolds.back();
            self->m_eraseApplyHolds.pop_back();
            hold->release();
        }
    });
}

void VXPreviewViewController::setProcessing(bool processing)
{
    if (processing == m_processing)
        return;
    m_processing = processing;
    if (m_progressInfoTimer)
        m_progressInfoTimer->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_progressInfoTimer = base::Timer::scheduled(kProgressInfoDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock())
            self->validateProgressInfoVisibility();
    });
}

void VXPreviewViewController::validateProgressInfoVisibility()
{
    auto state = appState();
    bool visible = m_processing && !(state && state->currentMode() == kVXModeBrush) && !(state && state->toMode() == kVXModeErase);
    setProgressInfoVisible(visible);
}

void VXPreviewViewController::setProgressInfoVisible(bool visible)
{
    if (visible == m_progressInfoVisible)
        return;
    m_progressInfoVisible = visible;
    if (m_progressInfoView)
        m_progressInfoView->setHidden(!visible);
}
