// Clone and stamp on the canvas: the overlay's input turned into the clone processor's
// source, target and strokes; the processor's renders shown on the canvas; the overlay kept
// in step with the processor and the clone settings; and the apply that turns the result
// into a new layer of the document.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/BrushControl/VXBrushControlController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Common/VXTemporaryPicture.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "DispatchQueue.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "UUID.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "VXNCropDescription.h"
#include "VXSLocalization.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {

const std::string kClonePointUpdated = "VXCloneAndStampClonePointUpdated";
const std::string kStampPointUpdated = "VXCloneAndStampStampPointUpdated";
const std::string kCloneHistoryUpdated = "VXCloneAndStampHistoryUpdated";
const std::string kCloneBeginDraw = "VXCloneAndStampBeginDraw";

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

bool sameRequest(const gfx::Rect& rect, const gfx::Size& size, const VXUpdatePreviewRequestParameters& now)
{
    auto near = [](double a, double b) { return std::fabs(a - b) <= 0.001; };
    return near(rect.x(), now.roi.x()) && near(rect.y(), now.roi.y()) && near(rect.width(), now.roi.width())
        && near(rect.height(), now.roi.height()) && near(size.width, now.size.width) && near(size.height, now.size.height);
}

} // namespace

// --- Set-up

void VXPreviewViewController::configureCloneAndStampView()
{
    if (m_cloneAndStampView || !m_imageViewsContainer)
        return;
    m_cloneAndStampView = std::make_shared<VXCloneAndStampView>(m_imageViewsContainer->bounds());
    m_cloneAndStampView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_cloneAndStampView->setIdentifier("cloneAndStampView");
    m_cloneAndStampView->setHidden(true);
    m_imageViewsContainer->addSubview(m_cloneAndStampView);
    m_cloneAndStampView->setDelegate(std::dynamic_pointer_cast<VXCloneAndStampViewDelegate>(shared_from_this()));
    validateCloneAndStampViewVisibility();
}

void VXPreviewViewController::cloneAndStampModeDidEnter()
{
    auto state = appState();
    if (!state)
        return;
    auto settings = state->cloneAndStampSettings();
    m_imageView->setIgnoresInvalidateCursor(!settings->handMode());
    observeNotificationsFromCloneAndStampSettings(settings);
    if (m_cloneAndStampView) {
        m_cloneAndStampView->setClonePoint({});
        m_cloneAndStampView->setStampPoint({});
        m_cloneAndStampView->setMode(0);
    }
}

void VXPreviewViewController::cloneAndStampModeWillExit()
{
    auto state = appState();
    if (state)
        stopObservingNotificationsFromCloneAndStampSettings(state->cloneAndStampSettings());
    if (m_adjustCloneAndStampTimer) {
        m_adjustCloneAndStampTimer->invalidate();
        m_adjustCloneAndStampTimer = nullptr;
    }
    m_imageView->setIgnoresInvalidateCursor(false);
}

// --- Settings

void VXPreviewViewController::observeNotificationsFromCloneAndStampSettings(const std::shared_ptr<base::Object>& object)
{
    auto settings = std::dynamic_pointer_cast<VXCloneAndStampSettings>(object);
    if (!settings)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    std::weak_ptr<VXCloneAndStampSettings> weakSettings = settings;
    auto on = [&](const std::string& name, std::function<void(VXPreviewViewController&, VXCloneAndStampSettings&,
                                                              const base::Notification&)> handler) {
        center.addObserver(this, name, settings, [weak, weakSettings, handler](const base::Notification& n) {
            auto self = weak.lock();
            auto settings = weakSettings.lock();
            if (self && settings)
                handler(*self, *settings, n);
        });
    };
    on(kVXCloneAndStampBrushRadiusDidChange, [](auto& self, auto& s, auto&) {
        if (self.m_cloneAndStampView)
            self.m_cloneAndStampView->setBrushRadius(s.brushRadius());
    });
    on(kVXCloneAndStampSoftnessDidChange, [](auto& self, auto& s, auto&) {
        if (self.m_cloneAndStampView)
            self.m_cloneAndStampView->setSoftness(s.softness());
    });
    on(kVXCloneAndStampOpacityDidChange, [](auto& self, auto& s, auto&) {
        if (self.m_cloneAndStampView)
            self.m_cloneAndStampView->setOpacity(s.opacity());
    });
    on(kVXBrushControlPresetButtonPressedNotification, [](auto& self, auto&, auto&) {
        if (self.m_cloneAndStampView)
            self.m_cloneAndStampView->showBrushCursor();
    });
    on(kVXCloneAndStampDidApply, [](auto& self, auto&, auto& n) { self.cloneAndStampDidApply(n); });
    on(kVXCloneAndStampEraseModeDidChange, [](auto& self, auto& s, auto&) {
        if (self.m_cloneAndStampView)
            self.m_cloneAndStampView->setEraseMode(s.eraseMode());
        if (self.m_cloneAndStampProcessor)
            self.m_cloneAndStampProcessor->setEraseMode(s.eraseMode());
    });
    on(kVXCloneAndStampHandModeDidChange, [](auto& self, auto& s, auto&) {
        self.validateCloneAndStampViewVisibility();
        self.m_imageView->setIgnoresInvalidateCursor(!s.handMode());
        if (auto window = self.m_imageView->window())
            window->invalidateCursorRectsForView(self.m_imageView);
        if (self.m_cloneAndStampProcessor)
            self.m_cloneAndStampProcessor->cancelPreview();
    });
}

void VXPreviewViewController::stopObservingNotificationsFromCloneAndStampSettings(const std::shared_ptr<base::Object>& settings)
{
    if (!settings)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto& name : { kVXCloneAndStampBrushRadiusDidChange, kVXCloneAndStampSoftnessDidChange,
                              kVXCloneAndStampOpacityDidChange, kVXBrushControlPresetButtonPressedNotification,
                              kVXCloneAndStampDidApply, kVXCloneAndStampEraseModeDidChange,
                              kVXCloneAndStampHandModeDidChange })
        center.removeObserver(this, name, settings);
}

// --- The processor

void VXPreviewViewController::wireCloneAndStampProcessor(const ProcessorRef& old, const ProcessorRef& processor)
{
    if (old) {
        old->setResultCallback(nullptr);
        old->setOriginalCallback(nullptr);
        old->setPreviewCallback(nullptr);
    }
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto& name : { kClonePointUpdated, kStampPointUpdated, kCloneHistoryUpdated, kCloneBeginDraw })
        center.removeObserver(this, name);
    if (!processor)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto rebind = [weak](void (VXPreviewViewController::*handler)(const base::Notification&)) {
        return [weak, handler](const base::Notification& n) {
            if (auto self = weak.lock())
                (self.get()->*handler)(n);
        };
    };
    center.addObserver(this, kClonePointUpdated, processor, rebind(&VXPreviewViewController::clonePointUpdated));
    center.addObserver(this, kStampPointUpdated, processor, rebind(&VXPreviewViewController::stampPointUpdated));
    center.addObserver(this, kCloneHistoryUpdated, processor, rebind(&VXPreviewViewController::cloneHistoryUpdated));
    center.addObserver(this, kCloneBeginDraw, processor, rebind(&VXPreviewViewController::beginDrawInCloneAndStamp));

    processor->setResultCallback([weak](VXImageProcessorProtocol::ImageRef image, gfx::Size size, gfx::Rect rect,
                                        gfx::Rect changed) {
        auto self = weak.lock();
        if (!self || !image)
            return;
        // A render of a region the user has left is dropped.
        auto now = self->obtainPreviewRequestParametersForScale(1.0);
        if (!now || !sameRequest(rect, size, *now))
            return;
        self->m_imageView->setPreviewImage(image, changed);
        if (changed == gfx::Rect()) {
            self->m_cloneAndStampPreviewImage = image;
            return;
        }
        // The part goes into the whole preview off the main thread. A composite that
        // cannot be made (no whole preview yet, a part outside it) leaves the preview
        // as it was rather than dropping it.
        auto base = self->m_cloneAndStampPreviewImage;
        if (!base)
            return;
        base::DispatchQueue::global()->async([weak, base, image, changed] {
            auto composed = base->updatedImageWithImage(image, changed);
            base::DispatchQueue::main()->async([weak, composed] {
                auto self = weak.lock();
                if (!self || !composed)
                    return;
                self->m_cloneAndStampPreviewImage = composed;
            });
        });
    });
    processor->setOriginalCallback([weak](VXImageProcessorProtocol::ImageRef image, gfx::Size size, gfx::Rect rect) {
        auto self = weak.lock();
        if (!self)
            return;
        auto now = self->obtainPreviewRequestParametersForScale(1.0);
        if (now && sameRequest(rect, size, *now))
            self->setComparePreviewImage(image);
    });
    processor->setPreviewCallback([weak](VXImageProcessorProtocol::ImageRef image) {
        auto self = weak.lock();
        if (self && image && !image->CGImage().isEmpty())
            self->m_imageView->setProcessedCroppedLowRes(image);
    });
    if (m_segmentMode == kVXModeCloneAndStamp)
        adjustCloneAndStampView();
}

// --- Coordinates

ui::Point VXPreviewViewController::clonePointFromOverlay(ui::Point point) const
{
    const ui::Point inCanvas = m_imageView->convertPointFromView(point, m_cloneAndStampView.get());
    return m_imageView->transformPointToCroppedImageCoordinateSystem(inCanvas);
}

ui::Point VXPreviewViewController::overlayPointFromClone(ui::Point point) const
{
    const ui::Point inCanvas = m_imageView->transformPointFromCroppedImageCoordinateSystem(point);
    return m_cloneAndStampView->convertPointFromView(inCanvas, m_imageView.get());
}

// --- The overlay's input

void VXPreviewViewController::viewChooseClonePoint(VXCloneAndStampView&, ui::Point point)
{
    setHintVisible(false);
    if (m_cloneAndStampProcessor)
        m_cloneAndStampProcessor->setClonePoint(clonePointFromOverlay(point));
}

void VXPreviewViewController::viewChooseStampPoint(VXCloneAndStampView& view, ui::Point point)
{
    if (m_cloneAndStampProcessor)
        m_cloneAndStampProcessor->setStampPoint(clonePointFromOverlay(point));
    viewBeginDrawAtPoint(view, point);
    if (auto state = appState())
        state->setNeedAlert(true);
}

void VXPreviewViewController::viewBeginDrawAtPoint(VXCloneAndStampView&, ui::Point point)
{
    if (!m_cloneAndStampProcessor)
        return;
    m_cloneAndStampProcessor->beginStroke();
    cloneDrawStep(point, 1.0);
}

void VXPreviewViewController::viewDrawToPoint(VXCloneAndStampView&, ui::Point point, double pressure)
{
    cloneDrawStep(point, pressure);
}

void VXPreviewViewController::viewEndDrawAtPoint(VXCloneAndStampView&, ui::Point)
{
    if (m_cloneAndStampProcessor)
        m_cloneAndStampProcessor->endStroke();
}

void VXPreviewViewController::cloneDrawStep(ui::Point point, double pressure)
{
    auto state = appState();
    if (!m_cloneAndStampProcessor || !state || !m_cloneAndStampView)
        return;
    auto settings = state->cloneAndStampSettings();
    const ui::Point p = clonePointFromOverlay(point);
    const gfx::Size canvas = m_cloneAndStampProcessor->canvasSize();
    const double scale = m_imageView->croppedImageScale();
    if (!(canvas.width > 0 && canvas.height > 0 && scale > 0))
        return;
    if (std::fabs(pressure - m_lastPressure) > 0.01)
        m_lastPressure = pressure;
    double opacity = static_cast<float>(settings->opacity());
    if (settings->penAdjustOpacity())
        opacity *= m_lastPressure;
    double radius = m_cloneAndStampView->brushRadius() / std::min(canvas.width, canvas.height) / scale;
    if (settings->penAdjustRadius())
        radius *= m_lastPressure;
    m_cloneAndStampProcessor->updateAtRelativePoint({ p.x / canvas.width, p.y / canvas.height }, radius, opacity,
                                                    m_cloneAndStampView->softness());
}

void VXPreviewViewController::viewMoveToPoint(VXCloneAndStampView& view, ui::Point point)
{
    auto state = appState();
    if (!m_cloneAndStampProcessor || !state || (view.mode() != 1 && view.mode() != 2) || view.isOptionPressed())
        return;
    const ui::Point p = clonePointFromOverlay(point);
    const gfx::Size canvas = m_cloneAndStampProcessor->canvasSize();
    const double scale = m_imageView->croppedImageScale();
    if (!(canvas.width > 0 && canvas.height > 0 && scale > 0))
        return;
    const double radius = view.brushRadius() / std::min(canvas.width, canvas.height) / scale;
    m_cloneAndStampProcessor->previewAtRelativePoint({ p.x / canvas.width, p.y / canvas.height }, radius,
                                                     state->cloneAndStampSettings()->opacity(), view.softness());
}

void VXPreviewViewController::viewOptionFlagDidChange(VXCloneAndStampView& view, bool pressed)
{
    if (pressed) {
        if (m_cloneAndStampProcessor)
            m_cloneAndStampProcessor->cancelPreview();
    } else {
        viewMoveToPoint(view, view.currentPosition());
    }
}

void VXPreviewViewController::viewPointerDidLeave(VXCloneAndStampView&)
{
    if (m_cloneAndStampProcessor)
        m_cloneAndStampProcessor->cancelPreview();
}

void VXPreviewViewController::viewSmartZoom(VXCloneAndStampView& view, const ui::Event& event)
{
    if (&view == m_cloneAndStampView.get())
        m_imageView->smartZoom(&event);
}

// --- The processor's points

void VXPreviewViewController::clonePointUpdated(const base::Notification&)
{
    if (!m_cloneAndStampProcessor || !m_cloneAndStampView)
        return;
    const ui::Point p = m_cloneAndStampProcessor->clonePoint();
    if (p == ui::Point()) {
        m_cloneAndStampView->setClonePoint(p);
        m_cloneAndStampView->setMode(0);
        return;
    }
    m_cloneAndStampView->setClonePoint(overlayPointFromClone(p));
    m_cloneAndStampView->setMode(1);
}

void VXPreviewViewController::stampPointUpdated(const base::Notification& notification)
{
    if (!m_cloneAndStampProcessor || !m_cloneAndStampView || notification.object != m_cloneAndStampProcessor)
        return;
    const ui::Point p = m_cloneAndStampProcessor->stampPoint();
    if (p == ui::Point()) {
        m_cloneAndStampView->setStampPoint(p);
        m_cloneAndStampView->setMode(1);
        return;
    }
    m_cloneAndStampView->setStampPoint(overlayPointFromClone(p));
    m_cloneAndStampView->setMode(2);
}

void VXPreviewViewController::cloneHistoryUpdated(const base::Notification& notification)
{
    if (!m_cloneAndStampProcessor || !m_cloneAndStampView || notification.object != m_cloneAndStampProcessor)
        return;
    if (m_cloneAndStampProcessor->clonePoint() == ui::Point() && m_cloneAndStampProcessor->stampPoint() == ui::Point()) {
        m_cloneAndStampView->setClonePoint({});
        m_cloneAndStampView->setStampPoint({});
        m_cloneAndStampView->setMode(0);
    }
}

void VXPreviewViewController::beginDrawInCloneAndStamp(const base::Notification& notification)
{
    if (m_cloneAndStampView && notification.object == m_cloneAndStampProcessor)
        m_cloneAndStampView->setMode(2);
}

// --- Layout and visibility

void VXPreviewViewController::scheduleAdjustCloneAndStampView()
{
    if (m_adjustCloneAndStampTimer)
        m_adjustCloneAndStampTimer->invalidate();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_adjustCloneAndStampTimer = base::Timer::scheduled(kRegionRenderDelay, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) {
            self->m_adjustCloneAndStampTimer = nullptr;
            self->adjustCloneAndStampView();
        }
    });
}

void VXPreviewViewController::adjustCloneAndStampView()
{
    auto state = appState();
    if (!m_cloneAndStampView || !state)
        return;
    const ui::Rect visible = m_imageView->frameForImageVisiblePart();
    const ui::Point a = m_cloneAndStampView->convertPointFromView(visible.origin, m_imageView.get());
    const ui::Point b = m_cloneAndStampView->convertPointFromView({ visible.maxX(), visible.maxY() }, m_imageView.get());
    m_cloneAndStampView->setWorkingRegion(
        ui::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
    auto settings = state->cloneAndStampSettings();
    m_cloneAndStampView->setBrushRadius(settings->brushRadius());
    m_cloneAndStampView->setSoftness(settings->softness());
    if (!m_cloneAndStampProcessor)
        return;
    const ui::Point clone = m_cloneAndStampProcessor->clonePoint();
    const ui::Point stamp = m_cloneAndStampProcessor->stampPoint();
    m_cloneAndStampView->setClonePoint(clone == ui::Point() ? clone : overlayPointFromClone(clone));
    m_cloneAndStampView->setStampPoint(stamp == ui::Point() ? stamp : overlayPointFromClone(stamp));
    // The region as a full-quality render asks for it, so the results pass the same test.
    auto request = obtainPreviewRequestParametersForScale(1.0);
    m_cloneAndStampProcessor->setRoi(request ? request->roi : m_imageView->croppedImageRegion());
    m_cloneAndStampProcessor->setSize(request ? request->size : m_imageView->croppedImageSize());
}

void VXPreviewViewController::validateCloneAndStampViewVisibility()
{
    if (!m_cloneAndStampView)
        return;
    auto state = appState();
    bool hidden = !state || state->toMode() != kVXModeCloneAndStamp || state->cloneAndStampSettings()->handMode();
    m_cloneAndStampView->setHidden(hidden);
}

// --- Apply

void VXPreviewViewController::cloneAndStampDidApply(const base::Notification&)
{
    auto state = appState();
    if (!state)
        return;
    auto processor = m_cloneAndStampProcessor;
    if (!processor || !processor->enoughChangesForApply()) {
        state->transitRelease(VX_TAG);
        return;
    }
    auto window = view() ? view()->window() : nullptr;
    if (window)
        VXProgress::beginProgressForWindow(window, localized("Processing..."));
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    auto model = mainModel();
    std::weak_ptr<VXMainModelProtocol> weakModel = model;
    auto toolHistory = model ? model->alternateHistoryManager() : nullptr;

    // Every path ends here once: the sheet closes and the hold the panel took goes back.
    // A failed apply says why, adds nothing (the temporary history puts the layers back as
    // they were) and stays in the tool with its strokes and their history.
    auto finish = [weakState, weakModel, window, toolHistory](bool added, const std::string& failure) {
        auto state = weakState.lock();
        auto model = weakModel.lock();
        if (auto history = model ? model->historyManager() : nullptr) {
            history->setDisableHistoryRegistration(false);
            if (history->isTemporaryHistoryMode()) {
                if (added)
                    history->applyTemporaryHistory();
                else
                    history->cancelTemporaryHistory();
            }
        }
        if (!added && model && state) {
            model->setAlternateHistoryManager(toolHistory);
            state->transitCancel();
        }
        if (window && VXProgress::isProgressActive(window))
            VXProgress::endProgressForWindow(window);
        if (state)
            state->transitRelease(VX_TAG);
        if (!added) {
            VXLogError("clone and stamp: ", failure);
            auto alert = std::make_shared<ui::Alert>();
            alert->setMessageText(localized("The cloned picture could not be added."));
            alert->setInformativeText(failure);
            alert->addButtonWithTitle(localized("OK"));
            if (window)
                alert->beginSheetModalForWindow(window, [](int) {});
            else
                alert->runModal();
        }
    };

    // The strokes' result is in the picture's colour space, which the file handed over says.
    const std::vector<uint8_t> profile = VXKavoProcessor::pixelColorProfileOf(*processor);
    processor->getFullResultWithCompletionHandler(
        [weak, weakModel, finish, profile](VXImageProcessorProtocol::ImageRef image, gfx::Rect, gfx::Size) {
            auto self = weak.lock();
            auto model = weakModel.lock();
            auto working = self ? self->m_workingProcessor : nullptr;
            gfx::Image pixels = image ? image->CGImage() : gfx::Image();
            if (!self || !model || !working)
                return finish(false, "the document is gone");
            if (pixels.isEmpty())
                return finish(false, "the picture could not be rendered");
            model->setAlternateHistoryManager(nullptr);
            // The new layer with its picture is one step of the document's history.
            if (auto history = model->historyManager()) {
                history->startTemporaryHistoryMode();
                history->registerHistoryWithActionName(localized("Clone And Stamp: Apply"));
                history->setDisableHistoryRegistration(true);
            }
            std::string error;
            const VXTemporaryPicture picture = VXTemporaryPicture::writeTIFF(
                pixels, "solvane-clone", base::UUID::create().string() + ".tiff", error, profile);
            if (picture.file.empty())
                return finish(false, "the picture could not be written: " + error);
            auto layer = working->createLayer();
            if (!layer) {
                picture.remove();
                return finish(false, "the engine made no layer");
            }
            layer->setName(localized("Clone & Stamp"));
            std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
            std::weak_ptr<VXImageProcessorProtocol> weakWorking = working;
            layer->setTextureFromURL(picture.file, false, [weakWorking, weakLayer, picture, finish](bool success, int) {
                picture.remove();
                auto working = weakWorking.lock();
                auto layer = weakLayer.lock();
                if (!success || !working || !layer)
                    return finish(false, "the picture could not be loaded");
                auto crop = working->cropDescription();
                if (crop && !crop->isIdentity())
                    layer->setTextureScaleMode(1);
                working->setActiveLayer(layer);
                finish(true, {});
            });
        },
        false);
}
