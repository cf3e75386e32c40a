#include "VXEffectWithOrientationViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

VXEffectWithOrientationViewController::~VXEffectWithOrientationViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

unsigned VXEffectWithOrientationViewController::currentMode() const
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state ? state->currentMode() : kVXModeNone;
}

bool VXEffectWithOrientationViewController::isOrientationControlButtonEnabledForMode(unsigned mode) const
{
    if (mode != kVXModeBrush && mode != kVXModeMain)
        return false;
    auto p = processor();
    auto active = p ? p->activeLayer() : nullptr;
    auto e = effect();
    auto filter = e ? e->layer() : nullptr;
    // The filter is the active layer or belongs to it: the active layer is the filter or
    // one of the filter's ancestors.
    return active && filter && filter->isEqualToLayerOrItsAncestors(active);
}

void VXEffectWithOrientationViewController::viewDidLoad()
{
    VXCustomEffectViewController::viewDidLoad();
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        base::NotificationCenter::defaultCenter().addObserver(
            this, kVXTransitPostEscapeNotification, state,
            [this](const base::Notification& n) { validateOrientationControlOnTransit(n); });
}

void VXEffectWithOrientationViewController::validateOrientationControlOnTransit(const base::Notification& notification)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state)
        state->setGradientEffectForShownOrientationControl(nullptr);
    auto button = showOrientationViewButton.lock();
    if (!button)
        return;
    button->setPushed(false);
    const auto toMode = notification.userInfo[kVXToMode];
    const unsigned mode = toMode.isNumber() ? unsigned(toMode.asInt()) : (state ? state->toMode() : kVXModeNone);
    button->setEnabled(isOrientationControlButtonEnabledForMode(mode));
}

void VXEffectWithOrientationViewController::showOrientationViewButtonPressed(ui::Control& sender)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (!state || !button)
        return;
    state->setGradientEffectForShownOrientationControl(button->isPushed() ? effect() : nullptr);
}

void VXEffectWithOrientationViewController::validateOrientationControlButtonOn(const base::Notification*)
{
    if (auto button = showOrientationViewButton.lock()) {
        button->setPushed(true);
        button->setEnabled(isOrientationControlButtonEnabledForMode(currentMode()));
    }
}

void VXEffectWithOrientationViewController::validateOrientationControlButtonOff(const base::Notification*)
{
    if (auto button = showOrientationViewButton.lock()) {
        button->setPushed(false);
        button->setEnabled(isOrientationControlButtonEnabledForMode(currentMode()));
    }
}

void VXEffectWithOrientationViewController::layerDidChangeSublayers(const base::Notification*)
{
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        state->setGradientEffectForShownOrientationControl(nullptr);
}

void VXEffectWithOrientationViewController::validateOrientationControl(const base::Notification*)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state && !isOrientationControlButtonEnabledForMode(currentMode()))
        state->setGradientEffectForShownOrientationControl(nullptr);
    // The button shows unpushed even when the control stays on screen.
    validateOrientationControlButtonOff(nullptr);
}

void VXEffectWithOrientationViewController::configureOrientationObserving()
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto e = effect();
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (e) {
        center.addObserver(this, kVXGradientEffectOrientationControlOnNotification, e,
                           [this](const base::Notification& n) { validateOrientationControlButtonOn(&n); });
        center.addObserver(this, kVXGradientEffectOrientationControlOffNotification, e,
                           [this](const base::Notification& n) { validateOrientationControlButtonOff(&n); });
    }
    if (auto p = processor())
        center.addObserver(this, kVXImageProcessorActiveLayerDidChange, p,
                           [this](const base::Notification& n) { validateOrientationControl(&n); });
    auto filter = e ? e->layer() : nullptr;
    if (auto imageLayer = filter ? filter->parentLayer() : nullptr)
        center.addObserver(this, VXLayerDidChangeSublayersNotification, imageLayer,
                           [this](const base::Notification& n) { layerDidChangeSublayers(&n); });
    if (state && state->gradientEffectForShownOrientationControl() && isOrientationControlButtonEnabledForMode(currentMode()))
        validateOrientationControlButtonOn(nullptr);
    else
        validateOrientationControlButtonOff(nullptr);
}
