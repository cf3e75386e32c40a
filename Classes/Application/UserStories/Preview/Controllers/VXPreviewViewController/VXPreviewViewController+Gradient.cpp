// The on-canvas gradient controls: the linear and radial mask controls of the gradient mask
// modes, the adjustable control of an effect's orientation and the focus area. The canvas
// sizes them over the visible picture and turns their reports into engine calls.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Gradient/VXFocusBlurController.h"
#include "Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Application/UserStories/Gradient/VXGraduatedNDControlView.h"
#include "Application/UserStories/Gradient/VXRadialGradientControlView.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXPipetSettings.h"

#include "LayoutConstraint.h"
#include "VXCoreNotifications.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Keeps the controls' frames over the visible picture: sized as it, centred in the view.
void fitOverVisiblePart(ui::View& control, const ui::View& host, const VXImageView& canvas)
{
    const ui::Size part = canvas.frameForImageVisiblePart().size;
    const ui::Size view = host.bounds().size;
    control.setFrame(ui::Rect(std::round((view.width - part.width) * 0.5), std::round((view.height - part.height) * 0.5),
                              part.width, part.height));
    control.setNeedsDisplay(true);
}

} // namespace

// --- Values for the engine

VXGradientValues VXPreviewViewController::convertGradientValues(int orientation, VXGradientValues v)
{
    const double a = v.angle, x = v.point.x, y = v.point.y;
    switch (orientation) {
    case 1: return v;
    case 2: return { -a, { 1 - x, y } };
    case 3: return { a + kPi, { 1 - x, 1 - y } };
    case 4: return { kPi - a, { x, 1 - y } };
    case 5: return { 3 * kPi / 2 - a, { 1 - y, 1 - x } };
    case 6: return { a + 3 * kPi / 2, { 1 - y, x } };
    case 7: return { kPi / 2 - a, { y, x } };
    case 8: return { a + kPi / 2, { y, 1 - x } };
    default: return v;
    }
}

VXLinearMaskValues VXPreviewViewController::linearMaskValues(const VXImageProcessorProtocol& processor, double tilt,
                                                             double relativeHeight, ui::Point origin, bool lowRes)
{
    const auto converted = convertGradientValues(processor.orientation(), { tilt, origin });
    VXLinearMaskValues values { relativeHeight, converted.point, converted.angle };
    auto crop = processor.cropDescription();
    auto original = processor.originalImage();
    const double w = original ? original->imageWidth() : 0, h = original ? original->imageHeight() : 0;
    if (lowRes || !crop || crop->isIdentity() || !(w > 0) || !(h > 0))
        return values;
    // The final mask is placed on the uncropped picture.
    const double theta = crop->rotation();
    const gfx::Rect r = crop->cropRect();
    const double dx = origin.x * r.width() - r.width() / 2, dy = origin.y * r.height() - r.height() / 2;
    const double px = std::cos(theta) * dx - std::sin(theta) * dy + r.width() / 2 + r.x();
    const double py = std::sin(theta) * dx + std::cos(theta) * dy + r.height() / 2 + r.y();
    values.point = { px / w, py / h };
    values.angle = converted.angle - theta;
    values.size = relativeHeight * r.height() / h;
    return values;
}

VXRadialMaskValues VXPreviewViewController::radialMaskValues(const VXImageProcessorProtocol& processor, double tilt,
                                                             double inner, double outer, ui::Point origin, bool lowRes)
{
    const auto converted = convertGradientValues(processor.orientation(), { tilt, origin });
    VXRadialMaskValues values { converted.point, converted.angle, inner, outer };
    auto crop = processor.cropDescription();
    auto original = processor.originalImage();
    const double w = original ? original->imageWidth() : 0, h = original ? original->imageHeight() : 0;
    if (lowRes || !crop || crop->isIdentity() || !(w > 0) || !(h > 0))
        return values;
    const double theta = crop->rotation();
    const gfx::Rect r = crop->cropRect();
    const double dx = origin.x * r.width() - r.width() / 2, dy = origin.y * r.height() - r.height() / 2;
    const double px = std::cos(theta) * dx - std::sin(theta) * dy + r.width() / 2 + r.x();
    const double py = std::sin(theta) * dx + std::cos(theta) * dy + r.height() / 2 + r.y();
    values.point = { px / w, py / h };
    values.angle = converted.angle + theta;
    const double side = std::min(r.width(), r.height()) / std::min(w, h);
    values.inner = inner * side;
    values.outer = outer * side;
    return values;
}

// --- The linear and radial mask controls

std::shared_ptr<VXGraduatedNDControlView> VXPreviewViewController::gradientControlView()
{
    if (!m_gradientControlView) {
        auto control = VXGradientControlView::make<VXGraduatedNDControlView>(ui::Rect(0, 0, 100, 100));
        control->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
        control->setDeltaAngleForShowing(kPi);
        control->setInvertAngleTitle(true);
        std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
        control->setCallback([weak](double tilt, double height, ui::Point origin, bool mode, bool lowRes) {
            if (auto self = weak.lock())
                self->linearGradientDidChange(tilt, height, origin, mode, lowRes);
        });
        m_gradientControlView = control;
    }
    return m_gradientControlView;
}

std::shared_ptr<VXRadialGradientControlView> VXPreviewViewController::radialGradientControlView()
{
    if (!m_radialGradientControlView) {
        auto control = VXRadialGradientControlView::make(ui::Rect(0, 0, 100, 100));
        control->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
        std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
        control->setCallback([weak](bool inverted, bool, bool lowRes, double tilt, double inner, double outer, double aspect,
                                    double x, double y) {
            if (auto self = weak.lock())
                self->radialGradientDidChange(tilt, inner, outer, aspect, { x, y }, inverted, lowRes);
        });
        m_radialGradientControlView = control;
    }
    return m_radialGradientControlView;
}

void VXPreviewViewController::linearGradientDidChange(double tilt, double height, ui::Point origin, bool mode, bool lowRes)
{
    auto state = appState();
    auto model = mainModel();
    if (!state || !m_workingProcessor)
        return;
    // Leaving the mode now asks whether to apply.
    state->setNeedAlert(true);
    setHintVisible(false);
    auto layer = m_workingProcessor->editedLayer();
    auto mask = layer ? layer->mask() : nullptr;
    if (!mask)
        return;
    const auto v = linearMaskValues(*m_workingProcessor, tilt, height, origin, lowRes);
    auto history = model ? model->historyManager() : nullptr;
    if (history)
        history->setDisableHistoryRegistration(true);
    mask->generateGradientWithBlend(v.size, v.point, v.angle, lowRes, mode);
    if (history)
        history->setDisableHistoryRegistration(false);
    renderStagedGradient();
}

void VXPreviewViewController::radialGradientDidChange(double tilt, double inner, double outer, double aspect, ui::Point origin,
                                                      bool inverted, bool lowRes)
{
    auto state = appState();
    auto model = mainModel();
    if (!state || !m_workingProcessor)
        return;
    state->setNeedAlert(true);
    setHintVisible(false);
    if (m_radialGradientControlView)
        m_radialGradientControlView->setWaitForBeginning(false);
    auto layer = m_workingProcessor->editedLayer();
    auto mask = layer ? layer->mask() : nullptr;
    if (!mask)
        return;
    const auto v = radialMaskValues(*m_workingProcessor, tilt, inner, outer, origin, lowRes);
    auto history = model ? model->historyManager() : nullptr;
    if (history)
        history->setDisableHistoryRegistration(true);
    mask->generateRadialGradientWithPoint(v.point, v.angle, v.inner, v.outer, aspect, inverted, lowRes);
    if (history)
        history->setDisableHistoryRegistration(false);
    renderStagedGradient();
}

// A gradient drawn but not yet applied changes the mask without a history step, so no
// engine state change asks for a render: the canvas asks itself, on every drag step and on
// release, so the mask's effect follows the control.
void VXPreviewViewController::renderStagedGradient()
{
    dropAuxiliaryProcessors(true);
    updatePreview();
}

void VXPreviewViewController::layoutGradientView()
{
    if (m_gradientControlView && m_gradientControlView->superview())
        fitOverVisiblePart(*m_gradientControlView, *view(), *m_imageView);
}

void VXPreviewViewController::layoutRadialGradientView()
{
    if (m_radialGradientControlView && m_radialGradientControlView->superview())
        fitOverVisiblePart(*m_radialGradientControlView, *view(), *m_imageView);
}

void VXPreviewViewController::layoutAdjustableGradientControlView()
{
    if (m_adjustableGradientControlView)
        fitOverVisiblePart(*m_adjustableGradientControlView, *view(), *m_imageView);
}

void VXPreviewViewController::layoutGradientControlForMode()
{
    auto state = appState();
    if (!state)
        return;
    switch (state->currentMode()) {
    case kVXModeGradient: layoutGradientView(); break;
    case kVXModeRadialGradient: layoutRadialGradientView(); break;
    case kVXModeMain: layoutAdjustableGradientControlView(); break;
    default: break;
    }
}

void VXPreviewViewController::validateGradientsMode(uint64_t mode)
{
    if (mode == kVXModeGradient || mode == kVXModeRadialGradient)
        return;
    // Made afresh on the next use.
    if (m_gradientControlView)
        m_gradientControlView->removeFromSuperview();
    if (m_radialGradientControlView)
        m_radialGradientControlView->removeFromSuperview();
    m_gradientControlView = nullptr;
    m_radialGradientControlView = nullptr;
}

void VXPreviewViewController::enterGradientMode(uint64_t mode)
{
    auto root = view();
    if (mode == kVXModeGradient) {
        auto control = gradientControlView();
        if (control->superview() != root)
            root->addSubview(control, ui::View::Place::Below, m_additionalContainer);
        if (m_radialGradientControlView)
            m_radialGradientControlView->removeFromSuperview();
        m_radialGradientControlView = nullptr;
        layoutGradientView();
        control->reset();
    } else if (mode == kVXModeRadialGradient) {
        if (m_gradientControlView)
            m_gradientControlView->removeFromSuperview();
        m_gradientControlView = nullptr;
        auto control = radialGradientControlView();
        control->setHidden(true);
        if (control->superview() != root)
            root->addSubview(control, ui::View::Place::Below, m_additionalContainer);
        layoutRadialGradientView();
        // Waiting first, so that reset's change of the inversion is not reported.
        control->setWaitForBeginning(true);
        control->reset();
    }
}

void VXPreviewViewController::updateEditedMask()
{
    auto state = appState();
    if (!state)
        return;
    const auto mode = state->currentMode();
    if (mode == kVXModeGradient && m_gradientControlView) {
        layoutGradientView();
        // Add or subtract stays as the panel shows it.
        m_gradientControlView->resetExceptMode();
    } else if (mode == kVXModeRadialGradient && m_radialGradientControlView) {
        layoutRadialGradientView();
        // Waiting first, so that reset's change of the inversion is not reported.
        m_radialGradientControlView->setWaitForBeginning(true);
        m_radialGradientControlView->reset();
        m_radialGradientControlView->setNeedsDisplay(true);
    }
    setHintVisible(true);
    // Nothing is drawn on the new layer yet: leaving the mode has nothing to ask about.
    state->setNeedAlert(false);
}

void VXPreviewViewController::gradientTransitStart(const base::Notification& notification)
{
    const auto& info = notification.userInfo;
    const int64_t from = info.contains(kVXFromMode) ? info[kVXFromMode].asInt(0) : 0;
    if (from == kVXModeRadialGradient && m_radialGradientControlView)
        m_radialGradientControlView->removeFromSuperview();
    else if (from == kVXModeGradient && m_gradientControlView)
        m_gradientControlView->removeFromSuperview();
}

void VXPreviewViewController::maskChangeModeNotification(const base::Notification& notification)
{
    auto state = appState();
    if (!state || state->currentMode() != kVXModeGradient || !m_gradientControlView)
        return;
    const auto& info = notification.userInfo;
    m_gradientControlView->setGradientMode(info.contains(kVXMaskModeKey) && info[kVXMaskModeKey].asInt(0) != 0);
    // With a gradient drawn the mask follows the new mode at once.
    if (!isBeginDrawHintVisible())
        m_gradientControlView->sendCallback();
}

void VXPreviewViewController::radialGradientToolDidInvert(const base::Notification&)
{
    auto state = appState();
    if (!state || state->currentMode() != kVXModeRadialGradient || !m_radialGradientControlView)
        return;
    m_radialGradientControlView->setInverted(!m_radialGradientControlView->inverted());
}

void VXPreviewViewController::layerMaskDidInvert(const base::Notification& notification)
{
    auto state = appState();
    auto layer = m_workingProcessor ? m_workingProcessor->editedLayer() : nullptr;
    auto mask = layer && layer->hasMask() ? layer->mask() : nullptr;
    if (!state || !mask || !notification.object || notification.object != std::dynamic_pointer_cast<base::Object>(mask))
        return;
    const auto mode = state->currentMode();
    if (mode == kVXModeGradient && m_gradientControlView
        && m_gradientControlView->state() != VXGradientControlView::StateEmpty) {
        m_gradientControlView->invert();
    } else if (mode == kVXModeRadialGradient && m_radialGradientControlView
               && !m_radialGradientControlView->waitForBeginning()) {
        m_radialGradientControlView->setInverted(!m_radialGradientControlView->inverted(), true);
    } else {
        // Nothing of the mask comes from a control yet: the inversion stays the mask's.
        return;
    }
    mask->setInverted(!mask->inverted(), true);
    if (mode == kVXModeGradient)
        m_gradientControlView->sendCallback();
    else
        m_radialGradientControlView->sendCallback();
}

void VXPreviewViewController::gradientFrameDidChange()
{
    layoutRadialGradientView();
    layoutGradientView();
    if (m_focusBlurController)
        m_focusBlurController->updateRadialGradientViewFrame();
}

// --- The adjustable control of an effect's orientation

void VXPreviewViewController::prepareAndShowAdjustableGradientControlView()
{
    auto state = appState();
    if (!state)
        return;
    state->zoomWithType(3);
    state->pipetSettings()->setEffect(nullptr);
    if (m_adjustableGradientControlView)
        m_adjustableGradientControlView->removeFromSuperview();
    auto control = VXGradientControlView::make<VXAdjustableGradientControlView>(ui::Rect(0, 0, 100, 100));
    m_adjustableGradientControlView = control;
    view()->addSubview(control, ui::View::Place::Below, m_additionalContainer);
    layoutAdjustableGradientControlView();
    configureAdjustableGradientViewParameters();
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    control->setCallback([weakState](double tilt, double height, ui::Point origin, bool, bool) {
        auto state = weakState.lock();
        auto effect = state ? state->gradientEffectForShownOrientationControl() : nullptr;
        if (!effect)
            return;
        for (const auto& parameter : effect->parameters()) {
            const std::string& id = parameter->identifier();
            if (id == "Rotation") {
                double degrees = tilt * -180 / kPi;
                if (degrees > 180)
                    degrees -= 360;
                else if (degrees < -180)
                    degrees += 360;
                parameter->setValue(degrees);
            } else if (id == "HorizontalShift") {
                parameter->setValue(origin.x * 100);
            } else if (id == "VerticalShift") {
                parameter->setValue(100 - origin.y * 100);
            } else if (id == "Blend") {
                parameter->setValue(height * 200);
            }
        }
    });
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    if (auto effect = state->gradientEffectForShownOrientationControl())
        center.addObserver(this, kVXEffectResetParams, effect, [weak](const base::Notification&) {
            if (auto self = weak.lock())
                self->configureAdjustableGradientViewParameters();
        });
    auto model = mainModel();
    if (auto history = model ? model->historyManager() : nullptr)
        center.addObserver(this, VXHistoryCurrentLevelDidChangeNotification, history, [weak](const base::Notification&) {
            if (auto self = weak.lock())
                self->historyCurrentLevelDidChange();
        });
}

void VXPreviewViewController::configureAdjustableGradientViewParameters()
{
    auto state = appState();
    auto effect = state ? state->gradientEffectForShownOrientationControl() : nullptr;
    if (!effect || !m_adjustableGradientControlView)
        return;
    auto& control = *m_adjustableGradientControlView;
    ui::Point origin = control.relativeOrigin();
    for (const auto& parameter : effect->parameters()) {
        const std::string& id = parameter->identifier();
        const double value = parameter->value();
        if (!std::isfinite(value))
            continue;
        if (id == "Rotation")
            control.setTilt(value * -kPi / 180);
        else if (id == "HorizontalShift")
            origin.x = value / 100;
        else if (id == "VerticalShift")
            origin.y = 1 - value / 100;
        else if (id == "Blend")
            control.setRelativeHeight(value / 200);
    }
    control.setRelativeOrigin(origin);
    m_imageView->setIgnoresInvalidateCursor(true);
}

void VXPreviewViewController::hideAdjustableGradientControlView()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, VXHistoryCurrentLevelDidChangeNotification);
    if (m_adjustableGradientControlView)
        m_adjustableGradientControlView->removeFromSuperview();
    m_adjustableGradientControlView = nullptr;
    m_imageView->setIgnoresInvalidateCursor(false);
}

void VXPreviewViewController::gradientEffectOrientationControlShow(const base::Notification&)
{
    base::NotificationCenter::defaultCenter().removeObserver(this, kVXEffectResetParams);
    auto state = appState();
    if (state && state->gradientEffectForShownOrientationControl())
        prepareAndShowAdjustableGradientControlView();
}

void VXPreviewViewController::gradientEffectOrientationControlHide(const base::Notification&)
{
    hideAdjustableGradientControlView();
}

void VXPreviewViewController::historyCurrentLevelDidChange()
{
    auto state = appState();
    if (m_adjustableGradientControlView && m_adjustableGradientControlView->window() && state
        && state->gradientEffectForShownOrientationControl())
        configureAdjustableGradientViewParameters();
    else
        hideAdjustableGradientControlView();
}

// --- The focus area

VXPreviewAdditionalToolbar& VXPreviewViewController::previewAdditionalToolbar()
{
    if (!m_previewAdditionalToolbar) {
        // The strip sits at the canvas's top left; it is as big as the toolbar it shows.
        m_previewAdditionalToolbar = std::make_shared<VXPreviewAdditionalToolbar>();
        auto strip = m_previewAdditionalToolbar->view();
        auto root = view();
        root->addSubview(strip);
        strip->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addConstraint(ui::LayoutConstraint::constraintWithItem(strip, ui::LayoutAttribute::Left, ui::LayoutRelation::Equal,
                                                                     root, ui::LayoutAttribute::Left, 1, 12));
        root->addConstraint(ui::LayoutConstraint::constraintWithItem(strip, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                                     root, ui::LayoutAttribute::Top, 1, -12));
    }
    return *m_previewAdditionalToolbar;
}

std::shared_ptr<VXFocusBlurController> VXPreviewViewController::focusBlurController()
{
    if (!m_focusBlurController) {
        m_focusBlurController = std::make_shared<VXFocusBlurController>();
        m_focusBlurController->mainModel = mainModel();
        m_focusBlurController->configureWithImageView(m_imageView, view(), previewAdditionalToolbar().view());
    }
    return m_focusBlurController;
}

void VXPreviewViewController::focusAreaDidClick(const base::Notification& notification)
{
    const auto& info = notification.userInfo;
    if (info.isDictionary() && info.contains("flag") && info["flag"].asBool(false)) {
        m_imageView->fitToScreenAnimated(true);
        auto controller = focusBlurController();
        controller->configureWithDictionary(info.contains(kVXFocusBlurUserInfoRootKey) ? info[kVXFocusBlurUserInfoRootKey]
                                                                                       : base::Value());
        showFocusToolbar();
    } else {
        hideFocusToolbarIfShown();
    }
}

void VXPreviewViewController::showFocusToolbar()
{
    auto toolbar = focusBlurController()->focusBlurAdditionalToolbar();
    auto& strip = previewAdditionalToolbar();
    auto view = toolbar->view();
    if (strip.shownView() == view)
        return;
    if (strip.isShown())
        strip.hide();
    toolbar->viewWillAppear();
    strip.showView(view);
    toolbar->viewDidAppear();
}

void VXPreviewViewController::hideFocusToolbarIfShown()
{
    if (!m_previewAdditionalToolbar || !m_focusBlurController)
        return;
    auto toolbar = m_focusBlurController->focusBlurAdditionalToolbar();
    if (m_previewAdditionalToolbar->shownView() != toolbar->view())
        return;
    toolbar->viewWillDisappear();
    m_previewAdditionalToolbar->hide();
    toolbar->viewDidDisappear();
}

void VXPreviewViewController::addGradientObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto state = appState();
    if (!state)
        return;
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    auto on = [&](const std::string& name, const base::ObjectPtr& object,
                  void (VXPreviewViewController::*handler)(const base::Notification&)) {
        center.addObserver(this, name, object, [weak, handler](const base::Notification& n) {
            if (auto self = weak.lock())
                (self.get()->*handler)(n);
        });
    };
    on(kVXTransitStartNotification, state, &VXPreviewViewController::gradientTransitStart);
    on(kVXMaskChangeModeNotification, state, &VXPreviewViewController::maskChangeModeNotification);
    on(kVXRadialGradientToolDidInvertNotification, state, &VXPreviewViewController::radialGradientToolDidInvert);
    // The engine's announcement comes from the mask; the handler takes only the edited one.
    center.addObserver(this, kVXLayerMaskDidInvert, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock())
            self->layerMaskDidInvert(n);
    });
    on(kVXToolbarFocusAreaAppearanceNotification, state, &VXPreviewViewController::focusAreaDidClick);
    // The orientation control's announcements carry the effect: any sender, and the handler
    // reads this document's state.
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    center.addObserver(this, kVXGradientEffectOrientationControlOnNotification, nullptr,
                       [weak, weakState](const base::Notification& n) {
                           auto self = weak.lock();
                           auto state = weakState.lock();
                           if (self && state && n.object && n.object == state->gradientEffectForShownOrientationControl())
                               self->gradientEffectOrientationControlShow(n);
                       });
    center.addObserver(this, kVXGradientEffectOrientationControlOffNotification, nullptr,
                       [weak, weakState](const base::Notification& n) {
                           auto self = weak.lock();
                           auto state = weakState.lock();
                           // Only the control this canvas shows goes.
                           if (self && state && self->m_adjustableGradientControlView
                               && n.object != state->gradientEffectForShownOrientationControl())
                               self->gradientEffectOrientationControlHide(n);
                       });
}
