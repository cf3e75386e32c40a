// What the canvas shows while a tool that works on something other than the document's
// processor is open: the clone and stamp processor, the erase and denoise tools' rasterized
// copy (the app state's working processor) and the layer the transform tool moves, and the
// step by which an applied erase hands its result back to the document's canvas.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/OptionBar/VXTransformConfigurator.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXTransformSettings.h"

#include "DispatchQueue.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

void VXPreviewViewController::setCloneAndStampProcessor(const ProcessorRef& processor)
{
    if (processor == m_cloneAndStampProcessor)
        return;
    auto old = m_cloneAndStampProcessor;
    m_cloneAndStampProcessor = processor;
    wireCloneAndStampProcessor(old, processor);
    if (!processor)
        return;
    // The tool's strokes go into its own history, made when the mode was entered.
    auto model = mainModel();
    if (auto history = model ? model->alternateHistoryManager() : nullptr)
        processor->setHistoryManager(history);
    auto state = appState();
    processor->setEraseMode(state && state->cloneAndStampSettings()->eraseMode());
}

void VXPreviewViewController::appStateWorkingProcessorDidChange(const base::Notification&)
{
    auto state = appState();
    auto working = state ? state->workingProcessor() : nullptr;
    if (!working)
        return;
    if (state->toMode() == kVXModeDenoise) {
        setWorkingProcessor(working);
        return;
    }
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    std::weak_ptr<VXImageProcessorProtocol> weakWorking = working;
    base::DispatchQueue::main()->async([weak, weakWorking] {
        auto self = weak.lock();
        auto working = weakWorking.lock();
        auto state = self ? self->appState() : nullptr;
        // Left erase in between: the document's processor stays on the canvas.
        if (self && working && state && state->workingProcessor() == working)
            self->setWorkingProcessor(working);
    });
}

void VXPreviewViewController::erasingDidEnd(const base::Notification&)
{
    // The transit that applies the erase waits until the erased picture is the document
    // canvas's new background (the end of the render asked for here).
    if (auto hold = VXTransitHold::take(appState(), VX_TAG); hold->isHeld())
        m_eraseApplyHolds.push_back(hold);
    updatePreview();
    // A render that never started ends never: the background is rendered now instead.
    if (!m_workingProcessor || !m_workingProcessor->isProcessing())
        renderBackgroundAfterErase();
}

void VXPreviewViewController::transformModeConfigurationDidFinish(const base::Notification&)
{
    auto state = appState();
    if (!state || m_segmentMode != kVXModeTransform)
        return;
    auto settings = state->transformSettings();
    m_transformModeConfigured = true;
    m_transformLayer = settings->transformLayer();
    if (!m_transformLayer)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto follow = [weak](const base::Notification& n) {
        if (auto self = weak.lock())
            self->layerAffinTransformDidChange(n);
    };
    center.addObserver(this, kVXLayerDidChangeTransformNotification, m_transformLayer, follow);
    center.addObserver(this, kVXLayerDidChangeScaleTextureNotification, m_transformLayer, follow);
    m_transformImageSize = m_transformLayer->imageSize();
    m_canvasSize = m_workingProcessor ? m_workingProcessor->canvasSize() : gfx::Size();
    m_affineTransform = m_transformLayer->affineTransform();
    beginTransformDisplay();
}

void VXPreviewViewController::stopObservingTransformNotifications()
{
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto* name : { &kVXLayerDidChangeTransformNotification, &VXTransformSettingsLockStatusDidChange,
                              &kVXLayerDidChangeScaleTextureNotification, &kVXTransformModeConfigurationDidFinish })
        center.removeObserver(this, *name);
    endTransformDisplay();
    m_transformLayer = nullptr;
    m_transformModeConfigured = false;
}
