#include "Application/UserStories/Main/VXTouchBarController.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarTouchBar.h"
#include "Common/VXBrushCursor.h"
#include "Controls/TextField.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"

#include <cmath>

const std::string kVXTouchBarDenoisePresetSelectedNotification = "kVXTouchBarDenoisePresetSelectedNotification";
const std::string kVXTouchBarDenoiseApplyNotification = "kVXTouchBarDenoiseApplyNotification";
const std::string kVXTouchBarTransformApplyNotification = "kVXTouchBarTransformApplyNotification";
const std::string kVXTouchBarTransformResetNotification = "kVXTouchBarTransformResetNotification";
const std::string kVXTouchBarCropApplyNotification = "kVXTouchBarCropApplyNotification";
const std::string kVXTouchBarCropResetNotification = "kVXTouchBarCropResetNotification";
const std::string kVXTouchBarCloneApplyNotification = "kVXTouchBarCloneApplyNotification";
const std::string kVXTouchBarEraseApplyNotification = "kVXTouchBarEraseApplyNotification";
const std::string kVXTouchBarEraseEraseNotification = "kVXTouchBarEraseEraseNotification";

namespace {

const gfx::Color kAccentColor(1.0, 137 / 255.0, 24 / 255.0, 1.0);
const gfx::Color kApplyColor(106 / 255.0, 155 / 255.0, 0, 1.0);
const gfx::Color kStripGrey(53 / 255.0, 53 / 255.0, 53 / 255.0, 1.0);
const std::string& kSmallSpace = ui::TouchBarItemIdentifierFixedSpaceSmall;

std::string localized(const std::string& text) { return VXSLocalization::localizedStringForKey(text, text); }

std::function<std::vector<std::string>()>& denoisePresetsProvider()
{
    static std::function<std::vector<std::string>()> provider;
    return provider;
}

// The denoise panel's strengths, by name, as the panel lists them; none when the bundled
// list is missing or malformed.
std::vector<std::string> bundledDenoisePresets()
{
    std::vector<std::string> names;
    for (const auto& preset : VXDenoiseModeViewController::allStrengthPresets())
        if (preset)
            names.push_back(preset->name);
    return names;
}

void highlight(ui::ButtonTouchBarItem& button, bool on)
{
    button.state = on ? ui::ControlState::On : ui::ControlState::Off;
    if (on)
        button.bezelColor = kAccentColor;
    else
        button.bezelColor.reset();
}

} // namespace

void VXTouchBarController::setDenoisePresetsProvider(std::function<std::vector<std::string>()> provider)
{
    denoisePresetsProvider() = std::move(provider);
}

std::shared_ptr<VXTouchBarController> VXTouchBarController::create(const std::shared_ptr<VXMainModelProtocol>& mainModel)
{
    std::shared_ptr<VXTouchBarController> controller(new VXTouchBarController());
    controller->m_mainModel = mainModel;
    controller->registerObservers();
    return controller;
}

VXTouchBarController::~VXTouchBarController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<VXTouchBarController> VXTouchBarController::self()
{
    return std::static_pointer_cast<VXTouchBarController>(shared_from_this());
}

std::shared_ptr<VXAppStateProtocol> VXTouchBarController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

void VXTouchBarController::registerObservers()
{
    auto state = appState();
    if (!state)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXTouchBarController> weak = self();
    auto on = [&](const std::string& name, const base::ObjectPtr& object,
                  std::function<void(VXTouchBarController&, const base::Notification&)> handler) {
        center.addObserver(this, name, object, [weak, handler](const base::Notification& n) {
            if (auto self = weak.lock())
                handler(*self, n);
        });
    };
    on(kVXTopbarQuickCompareNotification, state, [](auto& c, auto&) { c.validateQuickPreviewButton(); });
    on(kVXTopbarPresetsVisibleChangeStateNotification, state, [](auto& c, auto&) { c.validatePanelsSegmentedControl(); });
    on(kVXTopbarAdjustersVisibleChangeStateNotification, state,
       [](auto& c, auto&) { c.validatePanelsSegmentedControl(); });
    on(kVXEffectSelectionControllerStateChangedNotification, state,
       [](auto& c, const base::Notification& n) { c.validateAddFilterButton(n); });
    auto clone = state->cloneAndStampSettings();
    on(kVXCloneAndStampHandModeDidChange, clone, [](auto& c, auto&) { c.validateCloneModeButtons(); });
    on(kVXCloneAndStampBrushRadiusDidChange, clone, [](auto& c, auto&) { c.validateCloneSlider(); });
    auto erase = state->eraseSettings();
    on(VXCursorDidChangeNotification, erase, [](auto& c, auto&) { c.validateEraseSlider(); });
    on(kVXEraseSettingsModeDidChangeNotification, erase, [](auto& c, auto&) { c.validateEraseModeButtons(); });
    on(kVXDenoisePresetChangedNotification, state,
       [](auto& c, const base::Notification& n) { c.validateDenoiseScrubber(n); });
}

// --- The bar

ui::TouchBarPtr VXTouchBarController::makeTouchBar()
{
    auto bar = std::make_shared<ui::TouchBar>();
    bar->setDelegate(self());
    auto state = appState();
    const unsigned mode = state ? state->currentMode() : kVXModeNone;
    std::vector<std::string> items;
    std::string principal;
    switch (mode) {
    case kVXModeMain:
        items = { kHandGroup };
        principal = kHandGroup;
        break;
    case kVXModeCloneAndStamp:
        items = { kSizeLabel, kCloneSlider, kSmallSpace, kCloneModeButtons, kSmallSpace, kCloneApply };
        break;
    case kVXModeTransform:
        items = { kTransformGroup };
        principal = kTransformGroup;
        break;
    case kVXModeErase:
        items = { kSizeLabel, kEraseSlider, kSmallSpace, kEraseModeButtons, kSmallSpace, kEraseErase, kEraseApply };
        break;
    case kVXModeDenoise:
        items = { kDenoiseScrubber, kSmallSpace, kDenoiseApply };
        break;
    case kVXModeCrop:
        items = { kCropformGroup };
        principal = kCropformGroup;
        break;
    default:
        break;
    }
    items.push_back(ui::TouchBarItemIdentifierOtherItemsProxy);
    bar->setDefaultItemIdentifiers(items);
    bar->setPrincipalItemIdentifier(principal);
    return bar;
}

ui::TouchBarItemPtr VXTouchBarController::touchBarMakeItemForIdentifier(ui::TouchBar&, const std::string& id)
{
    if (id == kHandGroup)
        return groupItem(id, { kQuickPreview, kSmallSpace, kPanelsButtons, kSmallSpace, kModesSegmentedControl,
                               kSmallSpace, kAddFilter });
    if (id == kQuickPreview)
        return quickPreviewButton();
    if (id == kPanelsButtons) {
        auto pair = pairItem(id, { presetsButton(), adjustersButton() });
        validatePanelsSegmentedControl();
        return pair;
    }
    if (id == kModesSegmentedControl)
        return modesSegmentedControl();
    if (id == kAddFilter)
        return addFilterButton();
    if (id == kTransformGroup)
        return groupItem(id, { kTransformReset, kTransformApply });
    if (id == kTransformReset)
        return resetButton(id, kVXTouchBarTransformResetNotification);
    if (id == kTransformApply)
        return applyButtonWithSelector(id, kVXTouchBarTransformApplyNotification);
    if (id == kCropformGroup)
        return groupItem(id, { kCropReset, kCropApply });
    if (id == kCropReset)
        return resetButton(id, kVXTouchBarCropResetNotification);
    if (id == kCropApply)
        return applyButtonWithSelector(id, kVXTouchBarCropApplyNotification);
    if (id == kCloneApply)
        return applyButtonWithSelector(id, kVXTouchBarCloneApplyNotification);
    if (id == kEraseApply)
        return applyButtonWithSelector(id, kVXTouchBarEraseApplyNotification);
    if (id == kDenoiseApply)
        return applyButtonWithSelector(id, kVXTouchBarDenoiseApplyNotification);
    if (id == kDenoiseGroup)
        return groupItem(id, { kDenoiseScrubber, kSmallSpace, kDenoiseApply });
    if (id == kSizeLabel)
        return sizeLabel();
    if (id == kCloneSlider) {
        if (!m_cloneSlider) {
            m_cloneSlider = std::make_shared<ui::SliderTouchBarItem>(id);
            auto state = appState();
            auto settings = state ? state->cloneAndStampSettings() : nullptr;
            VXSettingsRange range = settings ? settings->sizeValues() : VXSettingsRange { 0, 0, 0 };
            m_cloneSlider->minValue = double(range.min);
            m_cloneSlider->maxValue = double(range.max);
            m_cloneSlider->setDoubleValue(double(range.def));
            m_cloneSlider->trackFillColor = kAccentColor;
            std::weak_ptr<VXTouchBarController> weak = self();
            m_cloneSlider->onValueChange = [weak](ui::SliderTouchBarItem& s) {
                if (auto c = weak.lock())
                    c->cloneSliderDidChangeValue(s);
            };
        }
        validateCloneSlider();
        return m_cloneSlider;
    }
    if (id == kCloneModeButtons) {
        auto strip = pairItem(id, { cloneDrawButton(), cloneHandButton() });
        validateCloneModeButtons();
        return strip;
    }
    if (id == kEraseSlider) {
        if (!m_eraseSlider) {
            m_eraseSlider = std::make_shared<ui::SliderTouchBarItem>(id);
            m_eraseSlider->minValue = 20;
            m_eraseSlider->maxValue = 200;
            m_eraseSlider->setDoubleValue(30);
            m_eraseSlider->trackFillColor = kAccentColor;
            std::weak_ptr<VXTouchBarController> weak = self();
            m_eraseSlider->onValueChange = [weak](ui::SliderTouchBarItem& s) {
                if (auto c = weak.lock())
                    c->eraseSliderDidChangeValue(s);
            };
        }
        validateEraseSlider();
        return m_eraseSlider;
    }
    if (id == kEraseModeButtons) {
        auto strip = pairItem(id, { eraseModeDrawButton(), eraseModeEraseButton() });
        validateEraseModeButtons();
        return strip;
    }
    if (id == kEraseErase) {
        auto button = std::make_shared<ui::ButtonTouchBarItem>(id);
        button->title = localized("Erase");
        button->imageName = "erase_icon";
        std::weak_ptr<VXTouchBarController> weak = self();
        button->onPress = [weak](ui::ButtonTouchBarItem&) {
            if (auto c = weak.lock())
                c->post(kVXTouchBarEraseEraseNotification, base::Value());
        };
        return button;
    }
    if (id == kDenoiseScrubber)
        return denoiseScrubber();
    return nullptr;
}

ui::TouchBarItemPtr VXTouchBarController::groupItem(const std::string& identifier, const std::vector<std::string>& items)
{
    auto group = std::make_shared<ui::GroupTouchBarItem>(identifier);
    auto bar = std::make_shared<ui::TouchBar>();
    bar->setDelegate(self());
    bar->setDefaultItemIdentifiers(items);
    group->setGroupTouchBar(bar);
    return group;
}

// A strip of two buttons side by side: the panel pair and the tools' mode strips.
ui::TouchBarItemPtr VXTouchBarController::pairItem(const std::string& identifier,
                                                   const std::vector<ui::TouchBarItemPtr>& buttons)
{
    return ui::GroupTouchBarItem::groupItemWithIdentifier(identifier, buttons);
}

ui::TouchBarItemPtr VXTouchBarController::sizeLabel()
{
    auto item = std::make_shared<ui::CustomTouchBarItem>(kSizeLabel);
    auto label = std::make_shared<ui::TextField>(ui::Rect { 0, 0, 44, 30 });
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue(localized("Size:"));
    item->setView(label);
    return item;
}

ui::TouchBarItemPtr VXTouchBarController::modesSegmentedControl()
{
    auto control = std::make_shared<ui::SegmentedControlTouchBarItem>(kModesSegmentedControl);
    control->tracking = ui::SegmentedControlTouchBarItem::Tracking::Momentary;
    control->segmentStyle = "separated";
    control->segments = {
        { "", "transform_icon", 59, int64_t(kVXModeTransform) },
        { "", "clone_icon", 63, int64_t(kVXModeCloneAndStamp) },
        { "", "erase_icon", 63, int64_t(kVXModeErase) },
        { "", "denoise_icon", 63, int64_t(kVXModeDenoise) },
        { "", "crop_icon", 60, int64_t(kVXModeCrop) },
    };
    // A Photoshop-like host crops itself: no crop segment, and the last one is 60 wide with
    // its icon drawn 3 points in.
    auto manager = VXDocument::pluginModeManager();
    if (manager && manager->isPluginMode() && (manager->pluginOwner() == 1 || manager->pluginOwner() == 3)) {
        control->segments.pop_back();
        control->segments[3].width = 60;
        control->segments[3].imageName = "denoise_icon_inset";
    }
    std::weak_ptr<VXTouchBarController> weak = self();
    control->onSelect = [weak](ui::SegmentedControlTouchBarItem& s, size_t i) {
        if (auto c = weak.lock())
            c->changeModePressed(s, i);
    };
    return control;
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::makeButton(
    std::shared_ptr<ui::ButtonTouchBarItem>& slot, const std::string& identifier, const std::string& image,
    const std::string& title, ui::TouchBarButtonType type, double width, void (VXTouchBarController::*action)())
{
    if (slot)
        return slot;
    slot = std::make_shared<ui::ButtonTouchBarItem>(identifier);
    slot->imageName = image;
    slot->title = title.empty() ? std::string() : localized(title);
    slot->buttonType = type;
    slot->width = width;
    std::weak_ptr<VXTouchBarController> weak = self();
    slot->onPress = [weak, action](ui::ButtonTouchBarItem&) {
        if (auto c = weak.lock())
            ((*c).*action)();
    };
    return slot;
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::quickPreviewButton()
{
    if (!m_quickPreviewButton) {
        m_quickPreviewButton = std::make_shared<ui::ButtonTouchBarItem>(kQuickPreview);
        m_quickPreviewButton->imageName = "quick_compare_icon";
        m_quickPreviewButton->buttonType = ui::TouchBarButtonType::MomentaryPushIn;
        m_quickPreviewButton->sendsActionOnPressAndRelease = true;
        m_quickPreviewButton->width = 62;
        std::weak_ptr<VXTouchBarController> weak = self();
        m_quickPreviewButton->onPress = [weak](ui::ButtonTouchBarItem& b) {
            if (auto c = weak.lock())
                c->quickComparePressed(b);
        };
        validateQuickPreviewButton();
    }
    return m_quickPreviewButton;
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::presetsButton()
{
    if (!m_presetsButton) {
        m_presetsButton = std::make_shared<ui::ButtonTouchBarItem>("presetsButton");
        m_presetsButton->imageName = "preset_icon";
        m_presetsButton->buttonType = ui::TouchBarButtonType::PushOnPushOff;
        m_presetsButton->width = 62;
        std::weak_ptr<VXTouchBarController> weak = self();
        m_presetsButton->onPress = [weak](ui::ButtonTouchBarItem& b) {
            if (auto c = weak.lock())
                c->presetsButtonPressed(b);
        };
    }
    return m_presetsButton;
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::adjustersButton()
{
    if (!m_adjustersButton) {
        m_adjustersButton = std::make_shared<ui::ButtonTouchBarItem>("adjustersButton");
        m_adjustersButton->imageName = "filters_icon";
        m_adjustersButton->buttonType = ui::TouchBarButtonType::PushOnPushOff;
        m_adjustersButton->width = 62;
        std::weak_ptr<VXTouchBarController> weak = self();
        m_adjustersButton->onPress = [weak](ui::ButtonTouchBarItem& b) {
            if (auto c = weak.lock())
                c->adjustersButtonPressed(b);
        };
    }
    return m_adjustersButton;
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::addFilterButton()
{
    return makeButton(m_addFilterButton, kAddFilter, "add_filter_icon", "Filter", ui::TouchBarButtonType::PushOnPushOff,
                      115, &VXTouchBarController::addFilterPressed);
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::cloneDrawButton()
{
    return makeButton(m_cloneDrawButton, "cloneDrawButton", "btn_brush", "", ui::TouchBarButtonType::MomentaryPushIn,
                      62, &VXTouchBarController::cloneDrawPressed);
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::cloneHandButton()
{
    return makeButton(m_cloneHandButton, "cloneHandButton", "hand", "", ui::TouchBarButtonType::MomentaryPushIn, 62,
                      &VXTouchBarController::cloneHandPressed);
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::eraseModeDrawButton()
{
    return makeButton(m_eraseModeDrawButton, "eraseModeDrawButton", "btn_brush", "",
                      ui::TouchBarButtonType::MomentaryPushIn, 62, &VXTouchBarController::eraseModeDrawPressed);
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::eraseModeEraseButton()
{
    return makeButton(m_eraseModeEraseButton, "eraseModeEraseButton", "btn_erase", "",
                      ui::TouchBarButtonType::MomentaryPushIn, 62, &VXTouchBarController::eraseModeErasePressed);
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::applyButtonWithSelector(const std::string& identifier,
                                                                                      const std::string& notification)
{
    auto button = std::make_shared<ui::ButtonTouchBarItem>(identifier);
    button->imageName = "btn_apply";
    button->title = localized("Apply");
    button->bezelColor = kApplyColor;
    std::weak_ptr<VXTouchBarController> weak = self();
    button->onPress = [weak, notification](ui::ButtonTouchBarItem&) {
        if (auto c = weak.lock())
            c->post(notification, base::Value());
    };
    return button;
}

std::shared_ptr<ui::ButtonTouchBarItem> VXTouchBarController::resetButton(const std::string& identifier,
                                                                          const std::string& notification)
{
    auto button = std::make_shared<ui::ButtonTouchBarItem>(identifier);
    button->imageName = "btn_reset";
    button->title = localized("Reset");
    std::weak_ptr<VXTouchBarController> weak = self();
    button->onPress = [weak, notification](ui::ButtonTouchBarItem&) {
        if (auto c = weak.lock())
            c->post(notification, base::Value());
    };
    return button;
}

const std::vector<std::string>& VXTouchBarController::denoisePresets()
{
    if (!m_denoisePresetsFetched) {
        m_denoisePresetsFetched = true;
        m_denoisePresets = denoisePresetsProvider() ? denoisePresetsProvider()() : bundledDenoisePresets();
    }
    return m_denoisePresets;
}

std::shared_ptr<ui::ScrubberTouchBarItem> VXTouchBarController::denoiseScrubber()
{
    if (m_denoiseScrubber)
        return m_denoiseScrubber;
    m_denoiseScrubber = std::make_shared<ui::ScrubberTouchBarItem>(kDenoiseScrubber);
    std::weak_ptr<VXTouchBarController> weak = self();
    m_denoiseScrubber->numberOfItems = [weak]() -> size_t {
        auto c = weak.lock();
        return c ? c->denoisePresets().size() : 0;
    };
    m_denoiseScrubber->textForItem = [weak](size_t index) {
        auto c = weak.lock();
        if (!c || index >= c->denoisePresets().size())
            return std::string();
        return VXSLocalization::localizedStringForKey(c->denoisePresets()[index]);
    };
    m_denoiseScrubber->itemSize = { 86, 30 };
    m_denoiseScrubber->size = { 310, 30 };
    m_denoiseScrubber->maximumWidth = 86.0 * double(denoisePresets().size());
    m_denoiseScrubber->mode = ui::ScrubberTouchBarItem::Mode::Free;
    m_denoiseScrubber->showsArrowButtons = false;
    m_denoiseScrubber->showsAdditionalContentIndicators = true;
    m_denoiseScrubber->selectionBackgroundStyle = "CustomBackgroundScrubberSelectionStyle";
    m_denoiseScrubber->backgroundColor = kStripGrey;
    m_denoiseScrubber->setSelectedIndex(0);
    m_denoiseScrubber->onSelect = [weak](ui::ScrubberTouchBarItem&, size_t index) {
        if (auto c = weak.lock())
            c->post(kVXTouchBarDenoisePresetSelectedNotification,
                    base::Value::Dictionary { { "index", int64_t(index) } });
    };
    return m_denoiseScrubber;
}

// --- Actions

void VXTouchBarController::post(const std::string& name, const base::Value& userInfo)
{
    if (auto state = appState())
        base::NotificationCenter::defaultCenter().post(name, state, userInfo);
}

void VXTouchBarController::quickComparePressed(ui::ButtonTouchBarItem& sender)
{
    const bool on = sender.state == ui::ControlState::On;
    post(kVXTouchBarQuickPreviewNotification, base::Value::Dictionary { { "flag", int64_t(on ? 1 : 0) } });
    // A momentary button's next state after on is off.
    if (on)
        sender.state = ui::ControlState::Off;
}

void VXTouchBarController::presetsButtonPressed(ui::ButtonTouchBarItem& sender)
{
    post(kVXTouchBarShowPresetsNotification,
         base::Value::Dictionary { { "flag", int64_t(sender.state == ui::ControlState::On ? 1 : 0) } });
}

void VXTouchBarController::adjustersButtonPressed(ui::ButtonTouchBarItem& sender)
{
    post(kVXTouchBarShowAdjustersNotification,
         base::Value::Dictionary { { "flag", int64_t(sender.state == ui::ControlState::On ? 1 : 0) } });
}

void VXTouchBarController::addFilterPressed()
{
    if (auto state = appState())
        state->setEffectControllerVisible(true);
}

void VXTouchBarController::changeModePressed(ui::SegmentedControlTouchBarItem& sender, size_t segment)
{
    auto state = appState();
    if (!state || segment >= sender.segments.size())
        return;
    state->transitStart(unsigned(sender.segments[segment].tag));
    state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXTouchBarController::cloneDrawPressed()
{
    auto state = appState();
    if (auto settings = state ? state->cloneAndStampSettings() : nullptr)
        settings->setHandMode(false);
}

void VXTouchBarController::cloneHandPressed()
{
    auto state = appState();
    if (auto settings = state ? state->cloneAndStampSettings() : nullptr)
        settings->setHandMode(true);
}

void VXTouchBarController::cloneSliderDidChangeValue(ui::SliderTouchBarItem& sender)
{
    auto state = appState();
    if (auto settings = state ? state->cloneAndStampSettings() : nullptr)
        settings->setBrushRadius(std::round(sender.doubleValue() * 0.5));
}

void VXTouchBarController::eraseModeDrawPressed()
{
    auto state = appState();
    if (auto settings = state ? state->eraseSettings() : nullptr)
        settings->setDrawMode(VXEraseSettings::Brush);
}

void VXTouchBarController::eraseModeErasePressed()
{
    auto state = appState();
    if (auto settings = state ? state->eraseSettings() : nullptr)
        settings->setDrawMode(VXEraseSettings::Eraser);
}

void VXTouchBarController::eraseSliderDidChangeValue(ui::SliderTouchBarItem& sender)
{
    auto state = appState();
    if (auto settings = state ? state->eraseSettings() : nullptr)
        settings->setBrushRadius(std::round(sender.doubleValue() * 0.5));
}

// --- Validation

void VXTouchBarController::validateQuickPreviewButton()
{
    auto state = appState();
    if (!m_quickPreviewButton || !state)
        return;
    if (state->quickCompareEnabled())
        m_quickPreviewButton->bezelColor = kAccentColor;
    else
        m_quickPreviewButton->bezelColor.reset();
}

void VXTouchBarController::validatePanelsSegmentedControl()
{
    auto state = appState();
    if (!state)
        return;
    if (m_presetsButton)
        highlight(*m_presetsButton, state->presetsVisible());
    if (m_adjustersButton)
        highlight(*m_adjustersButton, state->adjustersVisible());
}

void VXTouchBarController::validateAddFilterButton(const base::Notification& notification)
{
    if (!m_addFilterButton)
        return;
    const base::Value& presented = notification.userInfo["presented"];
    highlight(*m_addFilterButton, presented.isBool() && presented.asBool());
}

void VXTouchBarController::validateCloneModeButtons()
{
    auto state = appState();
    auto settings = state ? state->cloneAndStampSettings() : nullptr;
    if (!settings)
        return;
    if (m_cloneDrawButton)
        highlight(*m_cloneDrawButton, !settings->handMode());
    if (m_cloneHandButton)
        highlight(*m_cloneHandButton, settings->handMode());
}

void VXTouchBarController::validateEraseModeButtons()
{
    auto state = appState();
    auto settings = state ? state->eraseSettings() : nullptr;
    if (!settings)
        return;
    if (m_eraseModeDrawButton)
        highlight(*m_eraseModeDrawButton, settings->drawMode() == VXEraseSettings::Brush);
    if (m_eraseModeEraseButton)
        highlight(*m_eraseModeEraseButton, settings->drawMode() == VXEraseSettings::Eraser);
}

void VXTouchBarController::validateCloneSlider()
{
    auto state = appState();
    auto settings = state ? state->cloneAndStampSettings() : nullptr;
    if (m_cloneSlider && settings)
        m_cloneSlider->setDoubleValue(std::round(settings->brushRadius() * 2));
}

void VXTouchBarController::validateEraseSlider()
{
    auto state = appState();
    auto settings = state ? state->eraseSettings() : nullptr;
    if (m_eraseSlider && settings)
        m_eraseSlider->setDoubleValue(std::round(settings->brushRadius() * 2));
}

void VXTouchBarController::validateDenoiseScrubber(const base::Notification& notification)
{
    const base::Value& index = notification.userInfo["index"];
    if (m_denoiseScrubber && index.isInteger())
        m_denoiseScrubber->setSelectedIndex(long(index.asInt()));
}
