#include "Application/UserStories/Crop/VXCropModeViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Crop/VXAngleFieldText.h"
#include "Application/UserStories/Crop/VXCropTransformNumberFormatter.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Common/QWCommon.h"
#include "Controls/KeyViewLoop.h"
#include "Controls/TextField.h"
#include "Cursor.h"
#include "Window.h"
#include "InterfaceBuilder.h"
#include "QRRect.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "VXAbstractButton.h"
#include "VXFineTuneTextField.h"
#include "VXSuperPopoverController.h"
#include "VXImageProcessorProtocol.h"
#include "VXNCropDescription.h"
#include "VXSingleSliderPopoverController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include "FlippedView.h"

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

const std::string VXCropDescParamDidChangeNotification = "VXCropDescParamDidChangeNotification";

namespace {

const char* const kInterfaceName = "VXCropModeViewController";

std::shared_ptr<ui::TextField> makeField(ui::Rect frame, bool editable)
{
    auto field = std::make_shared<ui::TextField>(frame);
    field->setEditable(editable);
    field->setSelectable(true);
    field->setAlignment(gfx::TextAlignment::Center);
    return field;
}

// The strip, left to right: width × height, angle, ratio, the two guides, lock; Reset,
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
        auto angle = makeField({ 176, 9, 72, 22 }, true);
        auto fineTune = std::make_shared<VXFineTuneTextField>(ui::Rect { 248, 9, 16, 22 });
        auto ratio = std::make_shared<VXAbstractButton>(ui::Rect { 264, 8, 90, 24 }, "Ratio");
        auto thirds = std::make_shared<VXAbstractButton>(ui::Rect { 366, 8, 24, 24 }, "#");
        auto golden = std::make_shared<VXAbstractButton>(ui::Rect { 394, 8, 24, 24 }, "φ");
        auto lock = std::make_shared<VXAbstractButton>(ui::Rect { 430, 8, 44, 24 }, "Lock");
        auto reset = std::make_shared<VXAbstractButton>(ui::Rect { 720, 8, 80, 24 }, "Reset");
        auto cancel = std::make_shared<VXAbstractButton>(ui::Rect { 808, 8, 80, 24 }, "Cancel");
        auto apply = std::make_shared<VXAbstractButton>(ui::Rect { 896, 8, 90, 24 }, "Apply");
        lock->setButtonType(ui::ButtonType::PushOnPushOff);
        for (const auto& button : { reset, cancel, apply })
            button->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        for (const ui::ViewPtr& view : std::initializer_list<ui::ViewPtr> { width, times, height, angle, fineTune, ratio, thirds,
                                                                             golden, lock, reset, cancel, apply })
            root->addSubview(view);
        auto* panel = dynamic_cast<VXCropModeViewController*>(&owner);
        if (!panel)
            return root;
        auto self = std::static_pointer_cast<VXCropModeViewController>(panel->shared_from_this());
        panel->widthTextField = width;
        panel->heightTextField = height;
        panel->angleTextField = angle;
        panel->angleFineTuneTextField = fineTune;
        panel->btnRatio = ratio;
        panel->ruleOfThirdsButton = thirds;
        panel->goldenRationButton = golden;
        panel->lockButton = lock;
        panel->applyButton = apply;
        width->setTarget(self, &VXCropModeViewController::widthChanged);
        height->setTarget(self, &VXCropModeViewController::heightChanged);
        angle->setTarget(self, &VXCropModeViewController::showAngleSlider);
        ratio->setTarget(self, &VXCropModeViewController::btnRatioPressed);
        thirds->setTarget(self, &VXCropModeViewController::toggleGuides);
        golden->setTarget(self, &VXCropModeViewController::toggleGuides);
        lock->setTarget(self, &VXCropModeViewController::toggleLockButton);
        reset->setTarget(self, &VXCropModeViewController::btnResetPressed);
        cancel->setTarget(self, &VXCropModeViewController::cancelButtonClick);
        apply->setTarget(self, &VXCropModeViewController::applyButtonClick);
        return root;
    });
}

} // namespace

VXCropModeViewController::VXCropModeViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXCropModeViewController::~VXCropModeViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXCropModeViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

std::shared_ptr<VXCropModeSettings> VXCropModeViewController::settings() const
{
    auto state = appState();
    return state ? state->cropModeSettings() : nullptr;
}

// --- Showing

void VXCropModeViewController::viewDidAppear()
{
    VXViewController::viewDidAppear();
    update();
    auto crop = settings() ? settings()->cropDescription() : nullptr;
    gfx::Size imageSize = crop ? crop->imageSize() : gfx::Size {};
    for (bool width : { true, false }) {
        auto field = (width ? widthTextField : heightTextField).lock();
        if (!field)
            continue;
        auto formatter = std::make_shared<VXCropTransformNumberFormatter>();
        formatter->setMinimum(kMinimumCropSide);
        formatter->setMaximum(std::max(kMinimumCropSide, width ? imageSize.width : imageSize.height));
        field->setFormatter(formatter);
        field->setDelegate(std::static_pointer_cast<VXCropModeViewController>(shared_from_this()));
    }
    registerObservers();
    if (auto fineTune = angleFineTuneTextField.lock()) {
        std::weak_ptr<VXCropModeViewController> weak = self<VXCropModeViewController>();
        fineTune->onChange = [weak](double change) {
            if (auto panel = weak.lock())
                panel->angleFineTuneDidChange(change);
        };
    }
    if (auto s = settings(); s && s->cropDescription())
        s->setInitialCropDescription(s->cropDescription()->copy());
    setGuidesButtons(crop ? crop->guidesType() : 0);
    if (auto lock = lockButton.lock())
        lock->setPushed(crop && !(crop->aspectRatio() == VXAspectRatioFreeform));
    updateCropRatioMenu();
    update();
}

void VXCropModeViewController::viewDidDisappear()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    VXViewController::viewDidDisappear();
}

void VXCropModeViewController::registerObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto state = appState();
    auto s = settings();
    if (!state || !s)
        return;
    std::weak_ptr<VXCropModeViewController> weak = self<VXCropModeViewController>();
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->appTransitChangeCheck(n);
    });
    center.addObserver(this, kVXCropModeSettingsCropDescriptionDidChange, s, [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->update();
    });
    center.addObserver(this, kVXTouchBarCropApplyNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->touchBarApplyPressed(n);
    });
    center.addObserver(this, kVXTouchBarCropResetNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->touchBarResetPressed(n);
    });
    // The fine-tune control's own cursor would fight an open popover's.
    for (bool open : { true, false }) {
        center.addObserver(this, open ? kVXSuperPopoverDidShow : kVXSuperPopoverDidClose, nullptr, [weak, open](const base::Notification&) {
            auto panel = weak.lock();
            if (auto fineTune = panel ? panel->angleFineTuneTextField.lock() : nullptr)
                fineTune->setCustomCursorEnabled(!open);
        });
    }
}

// --- Refresh

void VXCropModeViewController::update()
{
    auto s = settings();
    updateWithDescription(s ? s->cropDescription() : nullptr);
}

void VXCropModeViewController::updateWithDescription(const std::shared_ptr<VXNCropDescription>& description)
{
    if (!description)
        return;
    gfx::Rect rect = description->cropRect();
    if (auto field = widthTextField.lock())
        field->setDoubleValue(rect.width());
    if (auto field = heightTextField.lock())
        field->setDoubleValue(rect.height());
    if (auto field = angleTextField.lock())
        field->setStringValue(angleText(degreesValueFromRadialValue(description->rotation())));
    configureRatioButtonWithRatio(description->aspectRatio());
}

// --- Size fields

bool VXCropModeViewController::controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor&,
                                                                  const std::string& command)
{
    if (command != "insertNewline:" && command != "insertTab:")
        return false;
    auto window = field.window();
    auto root = view();
    if (!window || !root)
        return false;
    // Leaving the field ends its editing, which runs its action once for a changed text.
    window->makeFirstResponder(root);
    // Tab goes on to the next field in the strip's order (width, height, ...).
    if (command == "insertTab:")
        ui::KeyViewLoop::selectNextKeyView(window, std::static_pointer_cast<ui::View>(field.shared_from_this()));
    return true;
}

void VXCropModeViewController::widthChanged(ui::Control& sender)
{
    if (auto field = dynamic_cast<ui::TextField*>(&sender))
        sizeFieldChanged(*field, true);
}

void VXCropModeViewController::heightChanged(ui::Control& sender)
{
    if (auto field = dynamic_cast<ui::TextField*>(&sender))
        sizeFieldChanged(*field, false);
}

void VXCropModeViewController::sizeFieldChanged(ui::TextField& field, bool width)
{
    auto s = settings();
    auto crop = s ? s->cropDescription() : nullptr;
    if (!crop)
        return;
    gfx::Rect rect = crop->cropRect();
    const double current = width ? rect.width() : rect.height();
    // Text that is no number at all leaves the crop as it is: the field shows the current
    // side again instead of a side of 0.
    base::Value parsed;
    auto formatter = std::dynamic_pointer_cast<VXCropTransformNumberFormatter>(field.formatter());
    if (formatter)
        formatter->getObjectValue(parsed, field.stringValue(), nullptr);
    else if (auto number = ui::NumberFormatter::parse(field.stringValue()))
        parsed = base::Value(static_cast<int64_t>(*number));
    if (!parsed.isNumber()) {
        field.setDoubleValue(current);
        return;
    }
    const int64_t value = parsed.asInt();
    field.setIntValue(value);
    if (static_cast<double>(value) == current)
        return;
    // The picture as the crop sees it (upright), so a turned photo limits the right side.
    gfx::Size picture = crop->imageSize();
    if (picture.isEmpty()) {
        if (auto model = mainModel())
            if (auto processor = model->imageProcessor())
                picture = processor->canvasSize();
    }
    double limit = width ? picture.width : picture.height;
    double side = std::max(0.0, std::min(limit, static_cast<double>(value)));
    // The crop stays inside the picture: a side that would reach past its far edge moves
    // the crop's origin back instead of being cut off later.
    if (width)
        rect = gfx::Rect(std::clamp(rect.x(), 0.0, std::max(0.0, limit - side)), rect.y(), side, rect.height());
    else
        rect = gfx::Rect(rect.x(), std::clamp(rect.y(), 0.0, std::max(0.0, limit - side)), rect.width(), side);
    crop->setCropRect(rect);
    postParamDidChange(width ? "width" : "height");
}

// --- Angle

void VXCropModeViewController::showAngleSlider(ui::Control&)
{
    auto field = angleTextField.lock();
    auto s = settings();
    if (!field || !s || !s->cropDescription())
        return;
    const double current = degreesValueFromRadialValue(s->cropDescription()->rotation());
    VXAngleFieldText::fieldAction(
        field->stringValue(), angleText(current), [this](double degrees) { updateAngleWithValue(degrees); },
        [this] { presentAngleSlider(); });
    // The field shows the angle the crop took (or kept, for text that is no angle).
    update();
}

void VXCropModeViewController::presentAngleSlider()
{
    auto anchor = angleTextField.lock();
    auto s = settings();
    if (!anchor || !s || !s->cropDescription())
        return;
    std::weak_ptr<VXCropModeViewController> weak = self<VXCropModeViewController>();
    m_angleSliderPopoverController = QWCommon::createAndPresentSingleSliderPopover(
        anchor, VXValueRange { -45, 45, 0 }, degreesValueFromRadialValue(s->cropDescription()->rotation()), true,
        [weak](double value) {
            if (auto panel = weak.lock())
                panel->updateAngleWithValue(value);
        },
        [weak] {
            if (auto panel = weak.lock())
                panel->m_angleSliderPopoverController.reset();
        });
    if (!m_angleSliderPopoverController)
        return;
    m_angleSliderPopoverController->setCursorUpdateBlock([] { return ui::Cursor::arrowCursor(); });
    // The popover's value reads as the angle field does ("5.40°", "0.00°" included).
    if (auto slider = m_angleSliderPopoverController->sliderView()) {
        slider->setFractionDigits(2);
        slider->setValueSuffix("°");
        slider->setIsChangedValue(true);
    }
}

void VXCropModeViewController::angleFineTuneDidChange(double change)
{
    auto s = settings();
    if (!s || !s->cropDescription())
        return;
    updateAngleWithValue(degreesValueFromRadialValue(s->cropDescription()->rotation()) + change * 0.5);
}

void VXCropModeViewController::updateAngleWithValue(double degrees)
{
    auto s = settings();
    auto crop = s ? s->cropDescription() : nullptr;
    if (!crop || !std::isfinite(degrees))
        return;
    degrees = std::clamp(degrees, -kMaximumAngle, kMaximumAngle);
    if (auto field = angleTextField.lock())
        field->setStringValue(angleText(degrees));
    auto turned = VXNCropDescription::initWithDictionary(crop->cropDescriptionDictionary());
    if (!turned)
        return;
    turned->setRotation(radiansFromDegree(degrees));
    s->setCropDescription(turned);
    postParamDidChange({});
}

double VXCropModeViewController::degreesValueFromRadialValue(double radians)
{
    double degrees = radians * 180.0 / std::numbers::pi;
    if (!std::isfinite(degrees))
        return 0;
    degrees = std::fmod(degrees, 360.0);
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

double VXCropModeViewController::radiansFromDegree(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

std::string VXCropModeViewController::angleText(double degrees)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.02f°", degrees);
    return text;
}

// --- Lock, guides, reset

void VXCropModeViewController::toggleLockButton(ui::Control&)
{
    auto lock = lockButton.lock();
    auto s = settings();
    auto crop = s ? s->cropDescription() : nullptr;
    if (!lock || !crop)
        return;
    // A toggle: the click has flipped its state already.
    bool locked = lock->state() == ui::ControlState::On;
    lock->setPushed(locked);
    crop->setAspectRatio(locked ? crop->cropRect().size : VXAspectRatioFreeform);
    configureRatioButtonWithRatio(crop->aspectRatio());
    // The canvas frame takes the lock too.
    postParamDidChange({});
}

void VXCropModeViewController::toggleGuides(ui::Control& sender)
{
    auto s = settings();
    auto crop = s ? s->cropDescription() : nullptr;
    if (!crop)
        return;
    auto thirds = ruleOfThirdsButton.lock();
    unsigned type = thirds && &sender == static_cast<ui::Control*>(thirds.get()) ? 0 : 1;
    crop->setGuidesType(type);
    setGuidesButtons(type);
    // The canvas draws the chosen guides from then on, and the frames the user drags keep them.
    postParamDidChange({});
}

void VXCropModeViewController::setGuidesButtons(unsigned guidesType)
{
    if (auto thirds = ruleOfThirdsButton.lock())
        thirds->setPushed(guidesType == 0);
    if (auto golden = goldenRationButton.lock())
        golden->setPushed(guidesType != 0);
}

void VXCropModeViewController::btnResetPressed(ui::Control&)
{
    auto model = mainModel();
    auto state = appState();
    auto s = settings();
    auto processor = model ? model->imageProcessor() : nullptr;
    // The whole picture as it is shown, upright: a quarter-turned photo swaps the stored sides.
    const gfx::Size picture = processor ? processor->canvasSize() : gfx::Size();
    if (!state || !s || picture.isEmpty())
        return;
    s->resetCropDescriptionToOriginalImageSize(picture);
    state->setNeedAlert(s->cropDescriptionHasChanges());
    postParamDidChange({});
}

void VXCropModeViewController::touchBarApplyPressed(const base::Notification&)
{
    if (auto apply = applyButton.lock())
        applyButtonClick(*apply);
}

void VXCropModeViewController::touchBarResetPressed(const base::Notification&)
{
    if (auto apply = applyButton.lock())
        btnResetPressed(*apply);
}

void VXCropModeViewController::postParamDidChange(const std::string& param)
{
    auto s = settings();
    base::Value info;
    if (!param.empty())
        info = base::Value(base::Value::Dictionary { { "param", param } });
    base::NotificationCenter::defaultCenter().post(VXCropDescParamDidChangeNotification, s, info);
}

// --- Apply, cancel, change check

void VXCropModeViewController::applyButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(true);
}

void VXCropModeViewController::cancelButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(false);
}

void VXCropModeViewController::appTransitChangeCheck(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    state->transitRetain(VX_TAG);
    closeWithApply(notification.userInfo[kVXApplyMode].asBool());
}

void VXCropModeViewController::closeWithApply(bool apply)
{
    QWCommon::sendEditImageGAEventToolsForMode(kVXModeCrop, apply);
    auto model = mainModel();
    auto state = appState();
    auto s = settings();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (apply && s && processor && s->cropDescription() && s->cropDescriptionHasChanges()) {
        // The canvas releases the transit once it shows the cropped image.
        processor->setCropDescription(s->cropDescription());
        return;
    }
    if (s && s->initialCropDescription())
        s->setCropDescription(s->initialCropDescription()->copy());
    if (state)
        state->transitRelease(VX_TAG);
}
