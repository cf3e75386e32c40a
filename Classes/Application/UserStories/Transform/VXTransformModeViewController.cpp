#include "Application/UserStories/Transform/VXTransformModeViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Crop/VXAngleFieldText.h"
#include "Application/UserStories/Crop/VXCropTransformNumberFormatter.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/Topbar/VXHistoryPopoverController.h"
#include "Common/QWCommon.h"
#include "FlippedView.h"
#include "VXSingleSliderPopoverController.h"
#include "InterfaceBuilder.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXTransformSettings.h"
#include "VXAbstractButton.h"
#include "VXFineTuneTextField.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {

const char* const kInterfaceName = "VXTransformModeViewController";

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

std::shared_ptr<ui::TextField> makeField(ui::Rect frame, bool editable)
{
    auto field = std::make_shared<ui::TextField>(frame);
    field->setEditable(editable);
    field->setSelectable(true);
    field->setAlignment(gfx::TextAlignment::Center);
    return field;
}

// Rounded to the nearest whole number, halves away from zero, as text.
std::string wholeText(double value)
{
    if (!std::isfinite(value))
        return "0";
    return std::to_string(static_cast<long long>(std::llround(value)));
}

// The strip, left to right: width × height, lock, angle with its fine-tune control; Reset,
// Cancel and Apply at the right end.
void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::FlippedView>(ui::Rect { 0, 0, 1000, 40 });
        auto width = makeField({ 12, 9, 64, 22 }, true);
        auto times = ui::TextField::label("×", { 78, 11, 14, 18 });
        auto height = makeField({ 94, 9, 64, 22 }, true);
        auto lock = std::make_shared<VXAbstractButton>(ui::Rect { 166, 8, 44, 24 }, localized("Lock"));
        auto angle = makeField({ 226, 9, 72, 22 }, true);
        auto fineTune = std::make_shared<VXFineTuneTextField>(ui::Rect { 298, 9, 16, 22 });
        auto reset = std::make_shared<VXAbstractButton>(ui::Rect { 720, 8, 80, 24 }, localized("Reset"));
        auto cancel = std::make_shared<VXAbstractButton>(ui::Rect { 808, 8, 80, 24 }, localized("Cancel"));
        auto done = std::make_shared<VXAbstractButton>(ui::Rect { 896, 8, 90, 24 }, localized("Apply"));
        lock->setButtonType(ui::ButtonType::PushOnPushOff);
        for (const auto& button : { reset, cancel, done })
            button->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        for (const ui::ViewPtr& view :
             std::initializer_list<ui::ViewPtr> { width, times, height, lock, angle, fineTune, reset, cancel, done })
            root->addSubview(view);
        auto* panel = dynamic_cast<VXTransformModeViewController*>(&owner);
        if (!panel)
            return root;
        auto self = std::static_pointer_cast<VXTransformModeViewController>(panel->shared_from_this());
        panel->textFieldWidth = width;
        panel->textFieldHeight = height;
        panel->textFieldAngle = angle;
        panel->lockButton = lock;
        panel->doneButton = done;
        panel->cancelButton = cancel;
        panel->angleFineTuneTextField = fineTune;
        width->setTarget(self, &VXTransformModeViewController::widthChanged);
        height->setTarget(self, &VXTransformModeViewController::heightChanged);
        angle->setTarget(self, &VXTransformModeViewController::angleChanged);
        lock->setTarget(self, &VXTransformModeViewController::onLockButtonClick);
        reset->setTarget(self, &VXTransformModeViewController::btnResetPressed);
        cancel->setTarget(self, &VXTransformModeViewController::cancelButtonClick);
        done->setTarget(self, &VXTransformModeViewController::doneButtonClick);
        return root;
    });
}

} // namespace

VXTransformModeViewController::VXTransformModeViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXTransformModeViewController::~VXTransformModeViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXTransformModeViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

std::shared_ptr<VXTransformSettings> VXTransformModeViewController::settings() const
{
    auto state = appState();
    return state ? state->transformSettings() : nullptr;
}

void VXTransformModeViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    auto delegate = std::static_pointer_cast<VXTransformModeViewController>(shared_from_this());
    auto width = textFieldWidth.lock();
    auto height = textFieldHeight.lock();
    for (const auto& field : { width, height }) {
        if (!field)
            continue;
        field->setFormatter(std::make_shared<VXCropTransformNumberFormatter>());
        field->setDelegate(delegate);
    }
    updateTransformInfo();
    if (auto lock = lockButton.lock(); lock && settings())
        lock->setPushed(settings()->isLocked());
    if (auto fineTune = angleFineTuneTextField.lock()) {
        std::weak_ptr<VXTransformModeViewController> weak = self<VXTransformModeViewController>();
        fineTune->onChange = [weak](double change) {
            auto panel = weak.lock();
            auto s = panel ? panel->settings() : nullptr;
            if (s)
                panel->updateAngleWithValue(s->angle() + change);
        };
    }
    registerObservers();
}

void VXTransformModeViewController::registerObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto state = appState();
    auto s = settings();
    if (!state || !s)
        return;
    std::weak_ptr<VXTransformModeViewController> weak = self<VXTransformModeViewController>();
    auto fineTuneCursor = [weak](bool enabled) {
        return [weak, enabled](const base::Notification&) {
            auto panel = weak.lock();
            if (auto fineTune = panel ? panel->angleFineTuneTextField.lock() : nullptr)
                fineTune->setCustomCursorEnabled(enabled);
        };
    };
    center.addObserver(this, kVXTopbarHistoryOpenNotification, nullptr, fineTuneCursor(false));
    center.addObserver(this, kVXTopbarHistoryCloseNotification, nullptr, fineTuneCursor(true));
    center.addObserver(this, VXTransformSettingsDidChangeNotification, s, [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->updateTransformInfo();
    });
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->appTransitChangeCheck(n);
    });
    center.addObserver(this, kVXTouchBarTransformApplyNotification, state, [weak](const base::Notification&) {
        auto panel = weak.lock();
        if (auto done = panel ? panel->doneButton.lock() : nullptr)
            panel->doneButtonClick(*done);
    });
    center.addObserver(this, kVXTouchBarTransformResetNotification, state, [weak](const base::Notification&) {
        auto panel = weak.lock();
        if (auto done = panel ? panel->doneButton.lock() : nullptr)
            panel->btnResetPressed(*done);
    });
}

// --- Showing the settings

void VXTransformModeViewController::updateTransformInfo()
{
    auto s = settings();
    if (!s)
        return;
    if (auto width = textFieldWidth.lock())
        width->setStringValue(wholeText(s->size().width));
    if (auto height = textFieldHeight.lock())
        height->setStringValue(wholeText(s->size().height));
    if (auto angle = textFieldAngle.lock())
        angle->setStringValue(wholeText(s->angle()) + "°");
    adjustTextFieldsMaxValues();
}

void VXTransformModeViewController::adjustTextFieldsMaxValues()
{
    auto s = settings();
    auto formatterOf = [](const std::weak_ptr<ui::TextField>& field) {
        auto f = field.lock();
        return f ? std::dynamic_pointer_cast<VXCropTransformNumberFormatter>(f->formatter()) : nullptr;
    };
    auto width = formatterOf(textFieldWidth);
    auto height = formatterOf(textFieldHeight);
    if (!s || !width || !height)
        return;
    const gfx::Size size = s->size();
    const double c = size.height > 0 ? size.width / size.height : 0;
    if (s->isLocked() && c > 0 && std::isfinite(c)) {
        const double d = std::ceil(std::max(c, 1 / c));
        const double g = std::trunc(std::min(c * kMaximumSide, kMaximumSide / c));
        auto& longer = c >= 1 ? width : height;
        auto& shorter = c >= 1 ? height : width;
        longer->setMinimum(d);
        longer->setMaximum(kMaximumSide);
        shorter->setMinimum(1);
        shorter->setMaximum(std::max(1.0, g));
        return;
    }
    // Unlocked, any size goes: a minimum left over from the lock would refuse small sides
    // the user may now type.
    for (const auto& formatter : { width, height }) {
        formatter->setMinimum(1);
        formatter->setMaximum(kMaximumSide);
    }
}

// --- Size

bool VXTransformModeViewController::validateField(ui::TextField& field)
{
    auto formatter = std::dynamic_pointer_cast<VXCropTransformNumberFormatter>(field.formatter());
    base::Value parsed;
    bool ok = formatter && formatter->getObjectValue(parsed, field.stringValue(), nullptr);
    if (!parsed.isNumber()) {
        // No number at all: the field's least value, corrected.
        parsed = base::Value(static_cast<int64_t>(formatter ? formatter->minimumValue() : 1));
        ok = false;
    }
    field.setIntValue(parsed.asInt());
    field.setStringValue(std::to_string(parsed.asInt()));
    return ok;
}

void VXTransformModeViewController::widthChanged(ui::Control&)
{
    if (auto field = textFieldWidth.lock()) {
        validateField(*field);
        base::Value info = base::Value::Dictionary();
        info.set("width", field->intValue());
        post(info);
    }
}

void VXTransformModeViewController::heightChanged(ui::Control&)
{
    if (auto field = textFieldHeight.lock()) {
        validateField(*field);
        base::Value info = base::Value::Dictionary();
        info.set("height", field->intValue());
        post(info);
    }
}

void VXTransformModeViewController::post(const base::Value& info)
{
    if (auto s = settings())
        base::NotificationCenter::defaultCenter().post(VXTransformVCDidChangeParam, s, info);
}

// --- Angle

void VXTransformModeViewController::showAngleSlider(ui::Control&)
{
    auto anchor = textFieldAngle.lock();
    auto s = settings();
    if (!anchor || !s)
        return;
    std::weak_ptr<VXTransformModeViewController> weak = self<VXTransformModeViewController>();
    m_angleSlider = QWCommon::createAndPresentSingleSliderPopover(
        anchor, VXValueRange { -180, 180, 0 }, s->angle(),
        [weak](double value) {
            if (auto panel = weak.lock())
                panel->updateAngleWithValue(value);
        },
        [weak] {
            if (auto panel = weak.lock())
                panel->m_angleSlider.reset();
        });
    // The popover's value reads as the angle field does ("14°").
    if (auto slider = m_angleSlider ? m_angleSlider->sliderView() : nullptr)
        slider->setValueSuffix("°");
}

void VXTransformModeViewController::angleChanged(ui::Control& sender)
{
    auto field = textFieldAngle.lock();
    auto s = settings();
    if (!field || !s)
        return;
    VXAngleFieldText::fieldAction(
        field->stringValue(), wholeText(s->angle()) + "°", [this](double degrees) { updateAngleWithValue(degrees); },
        [this, &sender] { showAngleSlider(sender); });
    // The field shows the angle the layer took (or kept, for text that is no angle).
    updateTransformInfo();
}

void VXTransformModeViewController::updateAngleWithValue(double degrees)
{
    if (!std::isfinite(degrees))
        return;
    base::Value info = base::Value::Dictionary();
    info.set("angle", std::clamp(degrees, -kMaximumAngle, kMaximumAngle));
    post(info);
}

// --- Lock, reset, apply, cancel

void VXTransformModeViewController::onLockButtonClick(ui::Control&)
{
    auto s = settings();
    auto lock = lockButton.lock();
    if (!s || !lock)
        return;
    s->setLocked(lock->isPushed());
    adjustTextFieldsMaxValues();
}

void VXTransformModeViewController::btnResetPressed(ui::Control&)
{
    auto s = settings();
    if (!s)
        return;
    s->setLocked(false);
    if (auto lock = lockButton.lock())
        lock->setPushed(false);
    adjustTextFieldsMaxValues();
    if (auto layer = s->transformLayer())
        layer->setTextureScaleMode(1);
    if (auto state = appState())
        state->setNeedAlert(true);
}

void VXTransformModeViewController::doneButtonClick(ui::Control&)
{
    auto width = textFieldWidth.lock();
    auto height = textFieldHeight.lock();
    if (!width || !height)
        return;
    const bool widthOk = validateField(*width);
    const bool heightOk = widthOk && validateField(*height);
    if (widthOk && heightOk) {
        if (auto state = appState())
            state->onSubbarApplyOrCancel(true);
        return;
    }
    if (!widthOk)
        validateField(*height);
    base::Value info = base::Value::Dictionary();
    info.set("width", width->intValue());
    info.set("height", height->intValue());
    post(info);
}

void VXTransformModeViewController::cancelButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(false);
}

void VXTransformModeViewController::appTransitChangeCheck(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    state->transitRetain(VX_TAG);
    closeWithApply(notification.userInfo[kVXApplyMode].asBool());
}

void VXTransformModeViewController::closeWithApply(bool apply)
{
    auto model = mainModel();
    auto state = appState();
    if (model) {
        model->setAlternateHistoryManager(nullptr);
        auto history = model->historyManager();
        if (auto processor = model->imageProcessor(); processor && history)
            processor->setHistoryManager(history);
        if (history) {
            if (apply)
                history->applyTemporaryHistory();
            else
                history->cancelTemporaryHistory();
        }
    }
    if (state) {
        QWCommon::sendEditImageGAEventToolsForMode(static_cast<int>(state->fromMode()), apply);
        state->transitRelease(VX_TAG);
    }
}
