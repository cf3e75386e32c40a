// The processor whose renders the canvas shows, the configuration of both canvases for its
// picture and crop, and the two low-resolution backgrounds (cropped and uncropped) kept up
// to date on synchronized copies.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXCropModeSettings.h"

#include "ImageIO/ImageSource.h"
#include "UUID.h"
#include "VXCoreNotifications.h"
#include "VXDeferredImage.h"
#include "Window.h"

namespace {

const char* const kTag = "[VXPreviewViewController+WorkingProcessor]";

} // namespace

void VXPreviewViewController::setWorkingProcessor(const ProcessorRef& processor)
{
    if (processor == m_workingProcessor)
        return;
    endHeldStroke();
    if (m_workingProcessor)
        stopObservingNotificationsFromImageProcessor(m_workingProcessor);
    m_workingProcessor = processor;
    if (processor)
        configureWithProcessor(processor);
    showEraseMarksOf(processor);
    if (processor) {
        observeNotificationsFromImageProcessor(processor);
        dropAuxiliaryProcessors(false);
        updatePreview();
        auto state = appState();
        unsigned target = state ? state->toMode() : 0;
        if (target != kVXModeDenoise) {
            updateCroppedBackground();
            if (target != kVXModeErase)
                updateNotCroppedBackground();
        }
    }
    setProcessing(processor && processor->isProcessing());
    followMaskVisibilityOfWorkingProcessor();
}

void VXPreviewViewController::processorDidChange(const base::Notification&)
{
    if (m_workingProcessor)
        return;
    if (auto model = mainModel())
        setWorkingProcessor(model->imageProcessor());
}

void VXPreviewViewController::observeNotificationsFromImageProcessor(const ProcessorRef& processor)
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto on = [&](const std::string& name, void (VXPreviewViewController::*handler)(const base::Notification&)) {
        center.addObserver(this, name, processor, [this, handler](const base::Notification& n) { (this->*handler)(n); });
    };
    on(kVXImageProcessorStateDidChange, &VXPreviewViewController::stateChanged);
    on(kVXImageProcessorCropDescriptionWillChange, &VXPreviewViewController::cropDescriptionWillChange);
    on(kVXImageProcessorCropDescriptionDidChange, &VXPreviewViewController::cropDescriptionDidChange);
    on(VXImageProcessorDidStartProcessingNotification, &VXPreviewViewController::imageProcessorDidStartProcessing);
    on(VXImageProcessorDidEndProcessingNotification, &VXPreviewViewController::imageProcessorDidEndProcessing);
    on(kVXImageProcessorImageOrientationDidChange, &VXPreviewViewController::orientationDidChange);
    observeBrushNotifications(processor);
}

void VXPreviewViewController::stopObservingNotificationsFromImageProcessor(const ProcessorRef& processor)
{
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto* name : { &kVXImageProcessorStateDidChange, &kVXImageProcessorCropDescriptionWillChange,
                              &kVXImageProcessorCropDescriptionDidChange, &VXImageProcessorDidStartProcessingNotification,
                              &VXImageProcessorDidEndProcessingNotification, &kVXImageProcessorImageOrientationDidChange })
        center.removeObserver(this, *name, processor);
    stopObservingBrushNotifications(processor);
}

void VXPreviewViewController::configureWithProcessor(const ProcessorRef& p)
{
    auto model = mainModel();
    auto documentProcessor = model ? model->imageProcessor() : nullptr;
    if (documentProcessor && p != documentProcessor)
        documentProcessor->clearMemory();
    auto state = appState();
    applySavedBackgroundColor();

    auto original = p->originalImage();
    auto crop = p->cropDescription();
    // Without a crop the tool starts on the whole picture as it is shown: upright, with its
    // EXIF orientation and every turn applied (a quarter turn swaps the stored sides).
    if (!crop && original && !p->canvasSize().isEmpty())
        crop = VXNCropDescription::descriptionForImageSize(p->canvasSize());
    if (state && crop)
        state->cropModeSettings()->setCropDescription(crop);

    // This engine renders upright: the canvas shows its renders unturned and the uncropped
    // original turned upright here.
    m_imageView->setOrientation(1);
    if (original && p->orientation() != 1) {
        // Turned when crop mode first draws it.
        const int orientation = p->orientation();
        const bool across = orientation >= 5 && orientation <= 8;
        original = VXDeferredImage::create(
            across ? original->imageHeight() : original->imageWidth(), across ? original->imageWidth() : original->imageHeight(),
            [original, orientation] { return gfx::ImageSource::applyOrientation(original->CGImage(), orientation); },
            [original, orientation] { return gfx::ImageSource::applyOrientation(original->standInImage(), orientation); });
    }
    m_imageView->configureForOriginalImage(original);

    auto cropped = p->originalCroppedImage();
    bool preserve = state ? !state->shouldFitReconfiguredImageToScreen() : false;
    if (cropped) {
        gfx::Size size = cropped->size();
        m_imageView->configureForImage(cropped, size, nullptr, crop, true, preserve);
        setCompareCroppedBackgroundImage(nullptr);
        m_compareImageView->configureForImage(cropped, size, nullptr, crop, false, preserve);
    }
    if (p == documentProcessor) {
        if (m_savedCroppedBackground)
            m_imageView->setProcessedCroppedLowRes(m_savedCroppedBackground);
        if (m_notCroppedLowResImage)
            m_imageView->setProcessedNotCroppedLowResImage(m_notCroppedLowResImage);
    }
    if (state && state->toMode() != kVXModeErase)
        state->setShouldFitReconfiguredImageToScreen(true);
}

// --- Cropped background

void VXPreviewViewController::updateCroppedBackground()
{
    if (m_updateCroppedBackgroundTimer)
        m_updateCroppedBackgroundTimer->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_updateCroppedBackgroundTimer = base::Timer::scheduled(kCroppedBackgroundDelay, false, [weak](base::Timer&) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_updateCroppedBackgroundTimer = nullptr;
        auto state = self->appState();
        // While a transit runs the render waits in half-second steps.
        if (state && state->currentMode() != state->toMode())
            self->updateCroppedBackground();
        else
            self->updateCroppedBackgroundWithCallback(nullptr);
    });
}

void VXPreviewViewController::updateCroppedBackgroundWithCallback(std::function<void(std::shared_ptr<VXImageProtocol>)> callback)
{
    std::string id = base::UUID::create().string();
    m_updateCroppedBackgroundRequestID = id;
    auto state = appState();
    if (state && state->currentMode() == kVXModeCloneAndStamp)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto render = [weak, id, callback](const ProcessorRef& processor) {
        processor->processLowResWithCompletionHandler(
            [weak, id, callback](VXImageProcessorProtocol::ImageRef image, VXImageProcessorProtocol::ImageRef,
                                 VXImageProcessorProtocol::ImageRef original, gfx::Rect, gfx::Size) {
                auto self = weak.lock();
                if (self)
                    --self->m_pendingBackgroundRenders;
                if (!self || self->m_updateCroppedBackgroundRequestID != id)
                    return;
                auto state = self->appState();
                if (self->m_segmentMode != kVXModeTransform && image)
                    self->m_imageView->setProcessedCroppedLowRes(image, state && state->fromMode() == kVXModeTransform);
                self->setCompareCroppedBackgroundImage(original);
                auto model = self->mainModel();
                if (model && self->m_workingProcessor == model->imageProcessor())
                    self->m_savedCroppedBackground = image;
                if (callback)
                    callback(image);
            });
    };
    if (m_croppedBackgroundProcessor) {
        ++m_pendingBackgroundRenders;
        render(m_croppedBackgroundProcessor);
        return;
    }
    if (!m_workingProcessor)
        return;
    ++m_pendingBackgroundRenders;
    m_workingProcessor->obtainSyncronizedCopy(
        [weak, id, render](ProcessorRef copy) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!copy || self->m_updateCroppedBackgroundRequestID != id) {
                --self->m_pendingBackgroundRenders;
                return;
            }
            self->m_croppedBackgroundProcessor = copy;
            render(copy);
        },
        true);
}

// --- Uncropped background

void VXPreviewViewController::updateNotCroppedBackground()
{
    if (m_updateNotCroppedBackgroundTimer)
        m_updateNotCroppedBackgroundTimer->invalidate();
    // A render still on its way shows the picture before this change: it must neither be
    // shown nor count as the background crop mode waits for.
    m_updateNotCroppedBackgroundRequestID.clear();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_updateNotCroppedBackgroundTimer = base::Timer::scheduled(kNotCroppedBackgroundDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock())
            self->updateNotCroppedBackgroundTimerFunction();
    });
}

void VXPreviewViewController::updateNotCroppedBackgroundTimerFunction()
{
    m_updateNotCroppedBackgroundTimer = nullptr;
    std::string id = base::UUID::create().string();
    m_updateNotCroppedBackgroundRequestID = id;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto render = [weak, id](const ProcessorRef& processor) {
        processor->processOriginalLowResWithCompletionHandler(
            [weak, id](VXImageProcessorProtocol::ImageRef image, auto, auto, gfx::Rect, gfx::Size) {
                auto self = weak.lock();
                if (self)
                    --self->m_pendingBackgroundRenders;
                if (!self || self->m_updateNotCroppedBackgroundRequestID != id)
                    return;
                self->m_imageView->setProcessedNotCroppedLowResImage(image);
                self->m_notCroppedLowResImage = image;
                self->m_uncroppedBackgroundReady = true;
                if (self->m_needToFinishTransitionToCrop && self->m_segmentMode == kVXModeCrop) {
                    self->m_needToFinishTransitionToCrop = false;
                    if (auto hold = std::move(self->m_cropEntryHold))
                        hold->release();
                }
            });
    };
    if (m_notCroppedBackgroundProcessor) {
        ++m_pendingBackgroundRenders;
        render(m_notCroppedBackgroundProcessor);
        return;
    }
    if (!m_workingProcessor)
        return;
    ++m_pendingBackgroundRenders;
    m_workingProcessor->obtainSyncronizedCopy(
        [weak, id, render](ProcessorRef copy) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!copy || self->m_updateNotCroppedBackgroundRequestID != id) {
                --self->m_pendingBackgroundRenders;
                // Without a copy no background comes: crop mode goes on with the picture it
                // has rather than holding the transit for ever.
                if (!copy && self->m_updateNotCroppedBackgroundRequestID == id && self->m_needToFinishTransitionToCrop) {
                    self->m_needToFinishTransitionToCrop = false;
                    if (auto hold = std::move(self->m_cropEntryHold))
                        hold->release();
                }
                return;
            }
            self->m_notCroppedBackgroundProcessor = copy;
            render(copy);
        },
        true);
}

// --- Crop and orientation changes

void VXPreviewViewController::cropDescriptionWillChange(const base::Notification&)
{
    if (auto window = view()->window())
        VXProgress::beginProgressForWindow(window, "Applying Crop...");
}

void VXPreviewViewController::cropDescriptionDidChange(const base::Notification&)
{
    auto p = m_workingProcessor;
    if (!p)
        return;
    auto crop = p->cropDescription();
    if (!crop) {
        crop = VXNCropDescription::descriptionForImageSize(p->canvasSize());
        if (auto state = appState())
            state->cropModeSettings()->setCropDescription(VXNCropDescription::descriptionForImageSize(p->canvasSize()));
    }
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto show = [weak, crop](const std::shared_ptr<VXImageProtocol>& image) {
        auto self = weak.lock();
        if (!self)
            return;
        if (image) {
            gfx::Size size = crop->cropRect().size;
            self->m_imageView->configureForImage(image, size, image, crop, true, false);
            self->m_compareImageView->configureForImage(image, size, image, crop, false, false);
        }
        if (auto window = self->view()->window())
            VXProgress::endProgressForWindow(window);
        if (auto state = self->appState())
            state->transitRelease(kTag);
    };
    gfx::Size canvas = p->canvasSize();
    if (m_notCroppedLowResImage && canvas.width > 0 && canvas.height > 0) {
        double k = (m_notCroppedLowResImage->imageWidth() / canvas.width + m_notCroppedLowResImage->imageHeight() / canvas.height) / 2;
        gfx::Rect r = crop->cropRect();
        show(m_notCroppedLowResImage->imageWithCropRect(gfx::Rect(r.x() * k, r.y() * k, r.width() * k, r.height() * k), crop->rotation()));
        updateCroppedBackground();
        return;
    }
    p->processLowResWithCompletionHandler([show](VXImageProcessorProtocol::ImageRef image, auto, auto, gfx::Rect, gfx::Size) { show(image); },
                                          true);
}

void VXPreviewViewController::croppedLowResShouldBeUpdatedASAP(const base::Notification&)
{
    if (!m_workingProcessor)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_workingProcessor->processLowResWithCompletionHandler(
        [weak](VXImageProcessorProtocol::ImageRef image, auto, auto, gfx::Rect, gfx::Size) {
            if (auto self = weak.lock())
                self->m_imageView->setProcessedCroppedLowRes(image);
        },
        true);
}

void VXPreviewViewController::orientationDidChange(const base::Notification&)
{
    // Renders of this engine come upright whatever the picture's orientation: the canvas
    // takes the new picture instead of turning the old one.
    if (m_workingProcessor)
        configureWithProcessor(m_workingProcessor);
}

void VXPreviewViewController::setComparePreviewImage(const std::shared_ptr<VXImageProtocol>& image)
{
    if (image == m_comparePreviewImage)
        return;
    m_comparePreviewImage = image;
    updateCompareViewImage();
}

void VXPreviewViewController::setCompareCroppedBackgroundImage(const std::shared_ptr<VXImageProtocol>& image)
{
    if (image == m_compareCroppedBackgroundImage)
        return;
    m_compareCroppedBackgroundImage = image;
    if (image)
        m_compareImageView->setProcessedCroppedLowRes(image);
}
