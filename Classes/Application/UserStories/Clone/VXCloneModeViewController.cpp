#include "Application/UserStories/Clone/VXCloneModeViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/BrushControl/VXBrushControlController.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Common/QWCommon.h"
#include "Common/VXBrushCursor.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "Controls/TextField.h"
#include "VXAbstractButton.h"
#include "VXFineTuneTextField.h"
#include "VXSLocalization.h"
#include "VXSingleSliderPopoverController.h"
#include "VXSuperPopoverController.h"

#include <cmath>

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {
std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }
} // namespace

VXCloneModeViewController::VXCloneModeViewController() = default;

VXCloneModeViewController::~VXCloneModeViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXCloneModeViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

std::shared_ptr<VXCloneAndStampSettings> VXCloneModeViewController::settings() const
{
    auto state = appState();
    return state ? state->cloneAndStampSettings() : nullptr;
}

std::string VXCloneModeViewController::diameterTitle(double radius)
{
    return std::to_string(static_cast<long long>(shownDiameter(radius)));
}

std::string VXCloneModeViewController::percentTitle(double value)
{
    return std::to_string(static_cast<long long>(shownPercent(value))) + "%";
}

void VXCloneModeViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 760, 44));
    auto self = std::static_pointer_cast<VXCloneModeViewController>(shared_from_this());
    double x = 10;
    auto label = [&](const std::string& text, double width) {
        root->addSubview(ui::TextField::label(localized(text), ui::Rect(x, 13, width, 18)));
        x += width + 2;
    };
    auto add = [&](const std::string& title, double width, void (VXCloneModeViewController::*action)(ui::Control&)) {
        auto button = std::make_shared<VXButton>(ui::Rect(x, 9, width, 26), title);
        button->setTarget(self, action);
        root->addSubview(button);
        x += width + 2;
        return button;
    };
    auto fineTune = [&]() {
        auto field = std::make_shared<VXFineTuneTextField>(ui::Rect(x, 9, 14, 26));
        root->addSubview(field);
        x += 14 + 10;
        return field;
    };
    label("Size", 30);
    diameterButton = add("", 46, &VXCloneModeViewController::btnDiametrPressed);
    sizeFineTuneTextField = fineTune();
    label("Opacity", 52);
    opacityButton = add("", 50, &VXCloneModeViewController::btnOpacityPressed);
    opacityFineTuneTextField = fineTune();
    label("Softness", 56);
    softnessButton = add("", 50, &VXCloneModeViewController::btnSoftnessPressed);
    softnessFineTuneTextField = fineTune();
    btnBrushSettings = add("", 30, &VXCloneModeViewController::showBrushControl);
    x += 12;
    handButton = add(localized("Hand"), 56, &VXCloneModeViewController::onHandMode);
    eraseButton = add(localized("Brush"), 56, &VXCloneModeViewController::onEraseMode);
    auto cancel = std::make_shared<VXButton>(ui::Rect(root->bounds().width() - 190, 9, 84, 26), localized("Cancel"));
    auto apply = std::make_shared<VXButton>(ui::Rect(root->bounds().width() - 100, 9, 90, 26), localized("Apply"));
    cancel->setTarget(self, &VXCloneModeViewController::cancelButtonClick);
    apply->setTarget(self, &VXCloneModeViewController::onApply);
    for (const auto& button : { cancel, apply }) {
        button->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        root->addSubview(button);
    }
    cancelButton = cancel;
    applyButton = apply;
    setView(root);
}

void VXCloneModeViewController::viewDidLoad()
{
    auto s = settings();
    auto state = appState();
    if (!s || !state)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXCloneModeViewController> weak = std::static_pointer_cast<VXCloneModeViewController>(shared_from_this());
    auto on = [&](const std::string& name, const std::shared_ptr<base::Object>& object,
                  void (VXCloneModeViewController::*handler)()) {
        center.addObserver(this, name, object, [weak, handler](const base::Notification&) {
            if (auto panel = weak.lock())
                ((*panel).*handler)();
        });
    };
    on(kVXCloneAndStampBrushRadiusDidChange, s, &VXCloneModeViewController::updateDiameter);
    on(kVXCloneAndStampBrushRadiusDidChange, s, &VXCloneModeViewController::updateBrushPicture);
    on(kVXCloneAndStampOpacityDidChange, s, &VXCloneModeViewController::updateOpacity);
    on(kVXCloneAndStampSoftnessDidChange, s, &VXCloneModeViewController::updateSoftness);
    on(kVXCloneAndStampSoftnessDidChange, s, &VXCloneModeViewController::updateBrushPicture);
    on(kVXCloneAndStampEraseModeDidChange, s, &VXCloneModeViewController::updateModeButtons);
    on(kVXCloneAndStampHandModeDidChange, s, &VXCloneModeViewController::updateModeButtons);
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->appTransitChangeCheck(n);
    });
    center.addObserver(this, kVXTouchBarCloneApplyNotification, state, [weak](const base::Notification&) {
        if (auto panel = weak.lock()) {
            if (auto apply = panel->applyButton.lock())
                panel->onApply(*apply);
        }
    });
    center.addObserver(this, kVXSuperPopoverDidShow, nullptr, [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->setFineTuneCursorsEnabled(false);
    });
    center.addObserver(this, kVXSuperPopoverDidClose, nullptr, [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->setFineTuneCursorsEnabled(true);
    });

    updateDiameter();
    updateOpacity();
    updateSoftness();
    updateModeButtons();
    updateBrushPicture();

    // Dragging a fine-tune field nudges its value; the settings keep it in bounds.
    auto install = [&](const std::weak_ptr<VXFineTuneTextField>& field, void (VXCloneAndStampSettings::*set)(double),
                       double (VXCloneAndStampSettings::*get)() const) {
        if (auto f = field.lock())
            f->onChange = [weak, field, set, get](double change) {
                if (auto panel = weak.lock())
                    panel->fineTuneChanged(field, set, get, change);
            };
    };
    install(sizeFineTuneTextField, &VXCloneAndStampSettings::setBrushRadius, &VXCloneAndStampSettings::brushRadius);
    install(opacityFineTuneTextField, &VXCloneAndStampSettings::setOpacity, &VXCloneAndStampSettings::opacity);
    install(softnessFineTuneTextField, &VXCloneAndStampSettings::setSoftness, &VXCloneAndStampSettings::softness);
}

void VXCloneModeViewController::fineTuneChanged(const std::weak_ptr<VXFineTuneTextField>&,
                                                void (VXCloneAndStampSettings::*set)(double),
                                                double (VXCloneAndStampSettings::*get)() const, double change)
{
    auto s = settings();
    if (!s || !std::isfinite(change))
        return;
    ((*s).*set)(((*s).*get)() + change);
}

void VXCloneModeViewController::setFineTuneCursorsEnabled(bool enabled)
{
    for (const auto& field : { sizeFineTuneTextField, opacityFineTuneTextField, softnessFineTuneTextField })
        if (auto f = field.lock())
            f->setCustomCursorEnabled(enabled);
}

ui::CursorPtr VXCloneModeViewController::adjustingBrushCursor() const
{
    auto s = settings();
    return s ? VXBrushCursor::brushCursorWithDiameter(2 * s->brushRadius(), s->softness(), false, true) : nullptr;
}

// --- Following the settings

void VXCloneModeViewController::updateDiameter()
{
    auto s = settings();
    if (!s)
        return;
    if (auto b = diameterButton.lock())
        b->setTitle(diameterTitle(s->brushRadius()));
    if (sizeSliderPopoverController)
        sizeSliderPopoverController->updateSliderValue(shownDiameter(s->brushRadius()));
}

void VXCloneModeViewController::updateOpacity()
{
    auto s = settings();
    if (!s)
        return;
    if (auto b = opacityButton.lock())
        b->setTitle(percentTitle(s->opacity()));
    if (opacitySliderPopoverController)
        opacitySliderPopoverController->updateSliderValue(shownPercent(s->opacity()));
}

void VXCloneModeViewController::updateSoftness()
{
    auto s = settings();
    if (!s)
        return;
    if (auto b = softnessButton.lock())
        b->setTitle(percentTitle(s->softness()));
    if (softnessSliderPopoverController)
        softnessSliderPopoverController->updateSliderValue(shownPercent(s->softness()));
}

void VXCloneModeViewController::updateModeButtons()
{
    auto s = settings();
    if (!s)
        return;
    if (auto b = handButton.lock())
        b->setPushed(s->handMode());
    if (auto b = eraseButton.lock())
        b->setPushed(!s->handMode());
}

void VXCloneModeViewController::updateBrushPicture()
{
    auto s = settings();
    auto b = btnBrushSettings.lock();
    if (!s || !b)
        return;
    b->setImage(s->brushImagePushed(false));
    b->setPushedImage(s->brushImagePushed(true));
}

// --- Actions

void VXCloneModeViewController::presentSlider(ui::Control& sender, double min, double max, double def, double initial,
                                              std::function<void(double)> change,
                                              std::shared_ptr<VXSingleSliderPopoverController> VXCloneModeViewController::*slot,
                                              void (VXCloneModeViewController::*follow)())
{
    std::weak_ptr<VXCloneModeViewController> weak = std::static_pointer_cast<VXCloneModeViewController>(shared_from_this());
    // The settings may keep a value unchanged (a step too small for the stored radius) and
    // then announce nothing: the popover is set back from them after every change.
    auto changeAndFollow = [weak, change = std::move(change), follow](double value) {
        change(value);
        if (auto self = weak.lock())
            ((*self).*follow)();
    };
    auto controller = QWCommon::createAndPresentSingleSliderPopover(
        std::static_pointer_cast<ui::View>(sender.shared_from_this()),
        VXValueRange { int64_t(min), int64_t(max), int64_t(def) }, initial, std::move(changeAndFollow), [weak, slot] {
            if (auto self = weak.lock())
                ((*self).*slot) = nullptr;
        });
    this->*slot = controller;
    if (!controller)
        return;
    controller->setCursorUpdateBlock([weak]() -> ui::CursorPtr {
        auto self = weak.lock();
        return self ? self->adjustingBrushCursor() : nullptr;
    });
    // The popover starts at the value the bar shows.
    (this->*follow)();
}

void VXCloneModeViewController::btnDiametrPressed(ui::Control& sender)
{
    auto s = settings();
    if (!s)
        return;
    const auto& r = s->sizeValues();
    std::weak_ptr<VXCloneAndStampSettings> weakSettings = s;
    presentSlider(sender, 2.0 * r.min, 2.0 * r.max, 2.0 * r.def, shownDiameter(s->brushRadius()),
                  [weakSettings](double value) {
                      // Halves away from zero, in single precision.
                      if (auto s = weakSettings.lock(); s && std::isfinite(value))
                          s->setBrushRadius(std::round(static_cast<float>(value) / 2.0f));
                  },
                  &VXCloneModeViewController::sizeSliderPopoverController, &VXCloneModeViewController::updateDiameter);
}

void VXCloneModeViewController::btnOpacityPressed(ui::Control& sender)
{
    auto s = settings();
    if (!s)
        return;
    const auto& r = s->opacityValues();
    std::weak_ptr<VXCloneAndStampSettings> weakSettings = s;
    presentSlider(sender, r.min, r.max, r.def, shownPercent(s->opacity()),
                  [weakSettings](double value) {
                      if (auto s = weakSettings.lock(); s && std::isfinite(value))
                          s->setOpacity(value);
                  },
                  &VXCloneModeViewController::opacitySliderPopoverController, &VXCloneModeViewController::updateOpacity);
}

void VXCloneModeViewController::btnSoftnessPressed(ui::Control& sender)
{
    auto s = settings();
    if (!s)
        return;
    const auto& r = s->softnessValues();
    std::weak_ptr<VXCloneAndStampSettings> weakSettings = s;
    presentSlider(sender, r.min, r.max, r.def, shownPercent(s->softness()),
                  [weakSettings](double value) {
                      if (auto s = weakSettings.lock(); s && std::isfinite(value))
                          s->setSoftness(value);
                  },
                  &VXCloneModeViewController::softnessSliderPopoverController, &VXCloneModeViewController::updateSoftness);
}

void VXCloneModeViewController::showBrushControl(ui::Control& sender)
{
    auto window = view() ? view()->window() : nullptr;
    if (!window)
        return;
    // The brush popover edits the clone settings while clone and stamp is open.
    auto content = std::make_shared<VXBrushControlController>();
    content->setMainModel(mainModel());
    auto popover = std::make_shared<VXSuperPopoverController>(content, window);
    QWCommon::setupPopoverController(popover);
    popover->setArrowSize({ 0, 0 });
    popover->setBlockMouseMoveEventsForOtherWindows(false);
    popover->setArrowCursorEnabled(true);
    popover->setPopoverOffsetsFromPositionView({ 5, 4, 7, 4 });
    std::weak_ptr<ui::View> weakSender = std::static_pointer_cast<ui::View>(sender.shared_from_this());
    popover->setCloseCallback([weakSender] {
        if (auto b = std::dynamic_pointer_cast<VXAbstractButton>(weakSender.lock()))
            b->setPushed(false);
    });
    lastBrushControlPopover = popover;
    if (auto b = dynamic_cast<VXAbstractButton*>(&sender))
        b->setPushed(true);
    popover->presentPopoverFromRect(sender.bounds(), std::static_pointer_cast<ui::View>(sender.shared_from_this()),
                                    VXSuperPopoverArrowDirectionDown, true);
}

void VXCloneModeViewController::onHandMode(ui::Control&)
{
    // The hand button shows hand mode: a click on it turns the mode over.
    if (auto s = settings())
        s->setHandMode(!s->handMode());
    updateModeButtons();
}

void VXCloneModeViewController::onEraseMode(ui::Control&)
{
    // The brush button shows the opposite: a click on it turns the mode over too.
    if (auto s = settings())
        s->setHandMode(!s->handMode());
    updateModeButtons();
}

void VXCloneModeViewController::onApply(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(true);
}

void VXCloneModeViewController::cancelButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(false);
}

void VXCloneModeViewController::appTransitChangeCheck(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    // The bar drops this panel as it hides; a tool that stays open shows a fresh one.
    base::NotificationCenter::defaultCenter().removeObserver(this, kVXTransitChangeCheckNotification);
    state->transitRetain(VX_TAG);
    const bool apply = notification.userInfo[kVXApplyMode].asBool();
    QWCommon::sendEditImageGAEventToolsForMode(kVXModeCloneAndStamp, apply);
    auto s = settings();
    // On Apply the canvas makes the new layer and gives the hold back.
    if (apply && s)
        s->apply();
    else
        state->transitRelease(VX_TAG);
}
