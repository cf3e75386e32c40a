// The canvas's share of every mode change: at each step of the app state's transit it
// selects the canvas's input mode, shows or drops the tools' overlays and working
// processors, starts the tools' entry set-ups and holds the transit until its own slow
// work is done. Each hold is a VXTransitHold handed to whoever finishes the work, so it is
// released exactly once even when that work fails.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/OptionBar/VXDenoiseConfigurator.h"
#include "Application/UserStories/OptionBar/VXEraseConfigurator.h"
#include "Application/UserStories/OptionBar/VXToolConfigurator.h"
#include "Application/UserStories/OptionBar/VXTransformConfigurator.h"
#include "Application/UserStories/Preview/Controllers/BeginDraw/VXBeginDrawViewController.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Application/UserStories/Preview/Views/VXBlurProgressView.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/QWCommon.h"
#include "Common/VXBrushCursor.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Service/Settings/VXTransformSettings.h"

#include "Modal/Alert.h"
#include "RunLoop.h"
#include "Transaction.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXSLocalization.h"
#include "Window.h"

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {

unsigned modeOf(const base::Notification& notification, const std::string& key)
{
    const auto& info = notification.userInfo;
    return info.contains(key) ? static_cast<unsigned>(info[key].asInt(0)) : 0;
}

} // namespace

// --- The hint over the canvas

std::shared_ptr<VXBeginDrawViewController> VXPreviewViewController::beginDrawController()
{
    if (!m_beginDrawController) {
        m_beginDrawController = std::make_shared<VXBeginDrawViewController>();
        auto hint = m_beginDrawController->view();
        hint->setFrame(m_additionalContainer->bounds());
        hint->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
        hint->setHidden(true);
        m_additionalContainer->addSubview(hint);
    }
    return m_beginDrawController;
}

void VXPreviewViewController::setHintVisible(bool visible)
{
    // Hiding a hint that was never made makes none.
    if (!visible && !m_beginDrawController)
        return;
    beginDrawController()->view()->setHidden(!visible);
}

void VXPreviewViewController::showHint(const std::string& key)
{
    beginDrawController()->setMessage(VXSLocalization::localizedStringForKey(key, key));
    setHintVisible(true);
}

bool VXPreviewViewController::isBeginDrawHintVisible() const
{
    return m_beginDrawController && m_beginDrawController->isViewLoaded() && !m_beginDrawController->view()->isHidden();
}

std::string VXPreviewViewController::beginDrawHint() const
{
    return m_beginDrawController ? m_beginDrawController->message() : std::string();
}

void VXPreviewViewController::finishDrawing()
{
    endHeldStroke();
    auto layer = m_workingProcessor ? m_workingProcessor->editedLayer() : nullptr;
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->finishDrawing();
}

// --- Transit steps

void VXPreviewViewController::appTransitStart(const base::Notification& notification)
{
    if (modeOf(notification, kVXToMode) != kVXModeTransform)
        return;
    auto state = appState();
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!state || !processor || processor->getLastTextureLayer())
        return;
    // Transform moves an image layer over the photograph, never the photograph itself: with
    // no such layer the mode is not entered (it would show no handles and a size of 0 × 0),
    // and the user learns what to do.
    state->transitCancel();
    std::weak_ptr<ui::Window> weakWindow = state->currentWindow();
    base::RunLoop::main().post([weakWindow] {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(VXSLocalization::localizedStringForKey("There is no image layer to transform.",
                                                                     "There is no image layer to transform."));
        const std::string informative = "Transform moves, scales and turns an image layer over the photo. Add one with "
                                        "Layers > Add New Image Layer..., then choose Transform.";
        alert->setInformativeText(VXSLocalization::localizedStringForKey(informative, informative));
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK", "OK"));
        if (auto window = weakWindow.lock())
            alert->beginSheetModalForWindow(window, [](int) {});
        else
            alert->runModal();
    });
}

void VXPreviewViewController::appTransitPreEscape(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    auto hold = VXTransitHold::take(state, VX_TAG);
    state->setShouldFitReconfiguredImageToScreen(true);
    if (modeOf(notification, kVXToMode) == kVXModeTransform)
        m_blurView->showWithContentsOfView(m_imageViewsContainer, {});

    auto model = mainModel();
    auto& center = base::NotificationCenter::defaultCenter();
    switch (m_segmentMode) {
    case kVXModeBrush: {
        auto processor = model ? model->imageProcessor() : nullptr;
        auto edited = processor ? processor->editedLayer() : nullptr;
        auto mask = edited ? edited->mask() : nullptr;
        QWCommon::sendEditImageGAEventToolsForMode(1, mask && mask->strokeInProgress());
        m_imageView->setMode(VXImageView::ModeIdle);
        finishDrawing();
        break;
    }
    case kVXModeCloneAndStamp:
        cloneAndStampModeWillExit();
        setCloneAndStampProcessor(nullptr);
        m_cloneAndStampPreviewImage = nullptr;
        updatePreview();
        updateCroppedBackground();
        break;
    case kVXModeTransform: {
        m_transformConfigurator = nullptr;
        std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
        // The hold goes with the overlay's completion: the transit waits until the
        // temporary transform history is cancelled and the canvas renders again.
        m_blurView->showWithContentsOfView(m_imageViewsContainer, [weak, hold] {
            if (auto self = weak.lock()) {
                auto model = self->mainModel();
                if (auto history = model ? model->historyManager() : nullptr)
                    history->cancelTemporaryHistory();
                self->stopObservingTransformNotifications();
                self->m_croppedBackgroundProcessor = nullptr;
                base::Value info = base::Value::Dictionary();
                info.set(kVXChangeTypeStateInfoKey, kVXLayerDidChangeTransformNotification);
                self->updateImagesWithInfo(info);
            }
            hold->release();
        });
        return;
    }
    case kVXModeErase: {
        m_imageView->setMode(VXImageView::ModeIdle);
        state->setShouldFitReconfiguredImageToScreen(false);
        center.removeObserver(this, kVXWorkingProcessorDidChange);
        center.removeObserver(this, kVXEraseSettingsModeDidChangeNotification);
        center.removeObserver(this, kVXErasingDidEndNotification);
        m_eraseConfigurator = nullptr;
        closeEraseMode();
        // The tool's copy is done with; a later entry must not show it again.
        state->setWorkingProcessor(nullptr);
        auto window = state->currentWindow();
        if (state->isApplyingModeChanges() && window && VXProgress::isProgressActive(window))
            VXProgress::endProgressForWindow(window);
        auto processor = model ? model->imageProcessor() : nullptr;
        if (modeOf(notification, kVXToMode) == kVXModeCrop) {
            // Crop shows the uncropped picture around the frame: the transit waits until
            // the document's picture is on the canvas again.
            ui::Transaction::begin();
            ui::Transaction::setCompletionBlock([hold] { hold->release(); });
            setWorkingProcessor(processor);
            ui::Transaction::commit();
            return;
        }
        setWorkingProcessor(processor);
        break;
    }
    case kVXModeDenoise:
        m_denoiseConfigurator = nullptr;
        m_compareViewController->setBeforeAfterLabelsVisible(true);
        center.removeObserver(this, kVXWorkingProcessorDidChange);
        state->setWorkingProcessor(nullptr);
        setWorkingProcessor(model ? model->imageProcessor() : nullptr);
        break;
    case kVXModeCrop:
        // Leaving crop: the canvas keeps the crop that was edited and stops following the panel.
        leaveCropMode();
        break;
    case kVXModeGradient:
    case kVXModeRadialGradient:
        // The change check has applied the gradient shown, or dropped it. A dropped one
        // changes no state, so nothing else asks for the picture without it.
        renderStagedGradient();
        break;
    default:
        break;
    }
    hold->release();
}

void VXPreviewViewController::appTransitPreEnter(const base::Notification&)
{
    auto state = appState();
    auto model = mainModel();
    if (!state || !model)
        return;
    auto hold = VXTransitHold::take(state, VX_TAG);
    state->setShouldFitReconfiguredImageToScreen(true);
    m_segmentMode = state->toMode();
    validateSegmentMode(m_segmentMode);
    if (state->fromMode() == kVXModeTransform) {
        // Transform mode fitted its layer besides the picture: a fitted canvas fits the
        // picture alone again.
        if (m_fitPictureAfterTransform && m_imageView->isFit())
            m_imageView->fitToContainerAnimated(false);
        m_fitPictureAfterTransform = false;
        // Renders that arrived while the mode was left were not shown: the canvas asks for
        // the document's picture again now that it shows its renders.
        updatePreview();
    }
    validateCloneAndStampViewVisibility();
    setHintVisible(false);
    model->setAlternateHistoryManager(nullptr);

    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto rebind = [weak](void (VXPreviewViewController::*handler)(const base::Notification&)) {
        return [weak, handler](const base::Notification& n) {
            if (auto self = weak.lock())
                (self.get()->*handler)(n);
        };
    };
    // The mask tools edit the active layer, or the filter of it chosen for its mask. A layer
    // edited before another became active (a tool's result added as a new layer while the tool
    // was open, entered from the brush) is no longer the one the list highlights.
    auto editActiveLayer = [this] {
        if (!m_workingProcessor)
            return;
        auto layer = editsActiveLayer(*m_workingProcessor) ? m_workingProcessor->editedLayer() : m_workingProcessor->activeLayer();
        finishDrawing();
        m_workingProcessor->setEditedLayer(layer);
    };
    auto setEditedLayerNone = [this] {
        if (m_workingProcessor)
            m_workingProcessor->setEditedLayer(nullptr);
    };
    // Cases that hand the hold to slow work set this; the rest release it at the end.
    bool handedOff = false;

    switch (m_segmentMode) {
    case kVXModeBrush:
        editActiveLayer();
        brushSettingsStateDidChange(base::Notification {});
        break;
    case kVXModeMain:
        m_imageView->setMode(VXImageView::ModeIdle);
        setEditedLayerNone();
        break;
    case kVXModeCloneAndStamp: {
        m_imageView->setMode(VXImageView::ModeIdle);
        setEditedLayerNone();
        auto history = VXToolConfigurator::makeToolHistoryManager("Clone and Stamp mode entered");
        history->setShowProgressByDefault(true);
        model->setAlternateHistoryManager(history);
        auto settings = state->cloneAndStampSettings();
        cloneAndStampModeDidEnter();
        settings->setEraseMode(false);
        settings->setHandMode(false);
        if (!m_workingProcessor)
            break;
        auto window = state->currentWindow();
        if (window && !VXProgress::isProgressActive(window))
            VXProgress::beginProgressForWindow(window, VXToolConfigurator::preparingTitle());
        handedOff = true;
        std::weak_ptr<ui::Window> weakWindow = window;
        m_workingProcessor->obtainCloneAndStampProcessor([weak, hold, weakWindow](ProcessorRef processor) {
            if (auto window = weakWindow.lock(); window && VXProgress::isProgressActive(window))
                VXProgress::endProgressForWindow(window);
            auto self = weak.lock();
            // Delivered after the mode was left (or for a window that closed): dropped.
            if (self && self->m_segmentMode == kVXModeCloneAndStamp) {
                self->setCloneAndStampProcessor(processor);
                if (processor)
                    self->showHint("Click to set the source. Ctrl-click sets a new one.");
            }
            hold->release();
        });
        break;
    }
    case kVXModeTransform:
        setEditedLayerNone();
        m_imageView->setMode(VXImageView::ModeIdle);
        m_transformModeConfigured = false;
        center.addObserver(this, kVXTransformModeConfigurationDidFinish, state->transformSettings(),
                           rebind(&VXPreviewViewController::transformModeConfigurationDidFinish));
        m_transformConfigurator = std::make_shared<VXTransformConfigurator>(model);
        m_transformConfigurator->configure(hold);
        handedOff = true;
        break;
    case kVXModeErase:
        state->setShouldFitReconfiguredImageToScreen(false);
        if (auto working = state->workingProcessor())
            setWorkingProcessor(working);
        center.addObserver(this, kVXWorkingProcessorDidChange, state, rebind(&VXPreviewViewController::appStateWorkingProcessorDidChange));
        center.addObserver(this, kVXErasingDidEndNotification, state, rebind(&VXPreviewViewController::erasingDidEnd));
        center.addObserver(this, kVXEraseSettingsModeDidChangeNotification, state->eraseSettings(),
                           rebind(&VXPreviewViewController::eraseSettingsModeDidChangeNotification));
        openEraseMode();
        if (auto window = state->currentWindow(); window && !VXProgress::isProgressActive(window))
            VXProgress::beginProgressForWindow(window, VXToolConfigurator::preparingTitle());
        m_eraseConfigurator = VXEraseConfigurator::configureWithMainModel(model, hold);
        handedOff = true;
        break;
    case kVXModeDenoise:
        m_compareViewController->setBeforeAfterLabelsVisible(false);
        m_compareViewController->resetSplitFactor();
        state->setShouldFitReconfiguredImageToScreen(false);
        m_imageView->setMode(VXImageView::ModeIdle);
        if (auto working = state->workingProcessor())
            setWorkingProcessor(working);
        center.addObserver(this, kVXWorkingProcessorDidChange, state, rebind(&VXPreviewViewController::appStateWorkingProcessorDidChange));
        m_denoiseConfigurator = std::make_shared<VXDenoiseConfigurator>(model);
        m_denoiseConfigurator->configure(hold);
        handedOff = true;
        break;
    case kVXModeCrop:
        setEditedLayerNone();
        handedOff = enterCropMode(hold);
        break;
    case kVXModeGradient:
        editActiveLayer();
        showHint("Click & Drag to draw gradient");
        m_imageView->setMode(VXImageView::ModeLinearGradient);
        m_imageView->fitToScreenAnimated(true);
        enterGradientMode(m_segmentMode);
        break;
    case kVXModeRadialGradient:
        editActiveLayer();
        showHint("Click & Drag to draw circle");
        m_imageView->setMode(VXImageView::ModeRadialGradient);
        m_imageView->fitToScreenAnimated(true);
        enterGradientMode(m_segmentMode);
        break;
    case kVXModeVignetteCenter:
        m_imageView->setMode(VXImageView::ModeVignetteCenter);
        m_imageView->fitToScreenAnimated(true);
        break;
    default:
        m_imageView->setMode(VXImageView::ModeIdle);
        setEditedLayerNone();
        break;
    }
    validateProgressInfoVisibility();
    if (!handedOff)
        hold->release();
}

void VXPreviewViewController::appTransitPostEnter(const base::Notification& notification)
{
    switch (modeOf(notification, kVXToMode)) {
    case kVXModeBrush:
    case kVXModeErase:
        m_imageView->setMode(VXImageView::ModeDraw);
        break;
    case kVXModeCloneAndStamp:
        adjustCloneAndStampView();
        break;
    default:
        break;
    }
}

void VXPreviewViewController::appTransitEnd(const base::Notification&)
{
    m_blurView->hide();
    // Every cursor is rebuilt for the new mode.
    base::NotificationCenter::defaultCenter().post(VXCursorDidChangeNotification, nullptr);
}
