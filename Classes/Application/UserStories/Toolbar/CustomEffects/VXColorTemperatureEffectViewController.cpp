#include "VXColorTemperatureEffectViewController.h"

#include "VXToggleButton.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Common/QWCommon.h"
#include "Common/VXTemperatureValueMapper.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXPipetSettings.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"

#include "InterfaceBuilder.h"
#include "Log.h"
#include "VXAbstractButton.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXKavoService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXColorTemperatureEffectViewController";
const char* const kCustomPresetName = "Custom";
const char* const kSeparatorPresetName = "separator";

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 272;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, 87));
        root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto pipet = std::make_shared<VXToggleButton>(ui::Rect(10, 6, 22, 22));
        pipet->setImage(gfx::Image::named("pipet", { 22, 22 }, 2.0));
        pipet->setPushedImage(gfx::Image::named("pipet_pushed", { 22, 22 }, 2.0));
        pipet->setBordered(false);
        auto presets = std::make_shared<VXToggleButton>(ui::Rect(40, 6, w - 50, 22), "");
        presets->setBordered(false);
        presets->setFramed(true);
        auto temperature = std::make_shared<VXMappedParamSliderView>(ui::Rect(0, 34, w, 25));
        auto tint = std::make_shared<VXMappedParamSliderView>(ui::Rect(0, 61, w, 25));
        for (auto& view : std::vector<ui::ViewPtr> { pipet, presets, temperature, tint })
            root->addSubview(view);
        temperature->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        tint->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        presets->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        if (auto* panel = dynamic_cast<VXColorTemperatureEffectViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXColorTemperatureEffectViewController>(panel->shared_from_this());
            panel->pipetButton = pipet;
            panel->collectionButton = presets;
            panel->temperatureSlider = temperature;
            panel->tintSlider = tint;
            pipet->setTarget(self, &VXColorTemperatureEffectViewController::onPipetButton);
            presets->setTarget(self, &VXColorTemperatureEffectViewController::onCollectionButton);
        }
        return root;
    });
}

// The first float of a "%.3f" print of the value, truncated to an integer.
long truncatedThreeDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    float back = std::strtof(text, nullptr);
    if (!std::isfinite(back))
        return 0;
    return long(std::trunc(back));
}

long truncated(double value) { return std::isfinite(value) ? long(std::trunc(value)) : 0; }

} // namespace

// --- Mapped slider

void VXMappedParamSliderView::setValueMapper(VXValueMapper mapper)
{
    m_mapper = std::move(mapper);
    updateValueText();
}

void VXMappedParamSliderView::setPositionedGradientColors(const std::vector<gfx::Color>& colors)
{
    if (m_positions.size() != colors.size() || colors.size() < 2) {
        setGradientColors(colors);
        return;
    }
    // The track spreads its colours evenly: sample the positioned gradient finely.
    constexpr int kSamples = 33;
    std::vector<gfx::Color> samples;
    for (int s = 0; s < kSamples; ++s) {
        double t = double(s) / (kSamples - 1);
        size_t i = 0;
        while (i + 1 < m_positions.size() && m_positions[i + 1] < t)
            ++i;
        if (i + 1 >= m_positions.size() || t <= m_positions[0]) {
            samples.push_back(t <= m_positions[0] ? colors.front() : colors.back());
            continue;
        }
        double a = m_positions[i], b = m_positions[i + 1];
        double f = b > a ? std::clamp((t - a) / (b - a), 0.0, 1.0) : 0.0;
        const gfx::Color &p = colors[i], &q = colors[i + 1];
        samples.emplace_back(p.red() + (q.red() - p.red()) * f, p.green() + (q.green() - p.green()) * f,
                             p.blue() + (q.blue() - p.blue()) * f, p.alpha() + (q.alpha() - p.alpha()) * f);
    }
    setGradientColors(samples);
}

double VXMappedParamSliderView::shownValue(double sliderValue) const
{
    return m_mapper(false, sliderValue) * (hasNumberFormat() ? numberMultiplier() : 1.0);
}

std::string VXMappedParamSliderView::editingText() const
{
    if (!m_mapper)
        return VXParamSliderView::editingText();
    double shown = shownValue(value());
    if (hasNumberFormat())
        if (auto formatted = formatNumber(numberFormat(), shown))
            return *formatted;
    return std::to_string(long(std::lround(shown)));
}

std::string VXMappedParamSliderView::validateStringValue(const std::string& text) const
{
    if (!m_mapper)
        return VXParamSliderView::validateStringValue(text);
    if (hideValueWhenDefault() && value() == defaultValue())
        return {};
    return editingText();
}

std::optional<double> VXMappedParamSliderView::valueForText(const std::string& text) const
{
    if (!m_mapper)
        return VXParamSliderView::valueForText(text);
    const auto affixes = hasNumberFormat() ? formatAffixes(numberFormat()) : std::pair<std::string, std::string> {};
    auto typed = numberInText(text, affixes.first, affixes.second);
    const double multiplier = hasNumberFormat() ? numberMultiplier() : 1.0;
    if (!typed || multiplier == 0)
        return std::nullopt;
    // Kept within what the two ends show first: the mapper has no answer far outside them.
    const double a = shownValue(slider()->minValue()), b = shownValue(slider()->maxValue());
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    const double shown = std::clamp(*typed, std::min(a, b), std::max(a, b));
    const double mapped = m_mapper(true, shown / multiplier);
    if (!std::isfinite(mapped))
        return std::nullopt;
    return mapped;
}

// --- Panel

VXColorTemperatureEffectViewController::VXColorTemperatureEffectViewController()
    : VXCustomEffectViewController(kInterfaceName)
{
    registerInterface();
}

VXColorTemperatureEffectViewController::~VXColorTemperatureEffectViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXEffectParameterProtocol> VXColorTemperatureEffectViewController::temperatureParameter() const
{
    auto e = effect();
    return e && e->parameters().size() >= 2 ? e->parameters()[0] : nullptr;
}

std::shared_ptr<VXEffectParameterProtocol> VXColorTemperatureEffectViewController::tintParameter() const
{
    auto e = effect();
    return e && e->parameters().size() >= 2 ? e->parameters()[1] : nullptr;
}

unsigned VXColorTemperatureEffectViewController::currentMode() const
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state ? state->currentMode() : 0;
}

void VXColorTemperatureEffectViewController::setValueOf(const std::shared_ptr<VXEffectParameterProtocol>& parameter,
                                                        double value)
{
    // A value that is not a number (a stored edit, a failed measure) never reaches the
    // engine: the parameter keeps what it has.
    if (!parameter)
        return;
    if (!std::isfinite(value)) {
        VXLogWarning("white balance value for ", parameter->identifier(), " is not a number; kept ", parameter->value());
        return;
    }
    parameter->setValue(value);
}

void VXColorTemperatureEffectViewController::setEffect(const std::shared_ptr<VXImageEffectProtocol>& newEffect)
{
    bool changed = newEffect != effect();
    VXCustomEffectViewController::setEffect(newEffect);
    if (changed && m_loaded) {
        observeEffect(newEffect);
        configureView();
    }
}

void VXColorTemperatureEffectViewController::observeEffect(const std::shared_ptr<VXImageEffectProtocol>& e)
{
    auto& center = base::NotificationCenter::defaultCenter();
    if (m_observedEffect) {
        center.removeObserver(this, kVXPipetModeOffNotification, m_observedEffect);
        center.removeObserver(this, kVXPipetModeOnNotification, m_observedEffect);
        center.removeObserver(this, kVXPipetHotSpotNotification, m_observedEffect);
    }
    m_observedEffect = e;
    if (!e)
        return;
    center.addObserver(this, kVXPipetModeOffNotification, e, [this](const base::Notification& n) { validatePipetButtonOff(n); });
    center.addObserver(this, kVXPipetModeOnNotification, e, [this](const base::Notification& n) { validatePipetButtonOn(n); });
    center.addObserver(this, kVXPipetHotSpotNotification, e, [this](const base::Notification& n) { validateHotSpot(n); });
}

void VXColorTemperatureEffectViewController::viewDidLoad()
{
    VXCustomEffectViewController::viewDidLoad();
    m_loaded = true;
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state)
        base::NotificationCenter::defaultCenter().addObserver(
            this, kVXTransitEndNotification, state, [this](const base::Notification& n) { validatePipetButtonOff(n); });
    observeEffect(effect());

    long index = 0;
    if (auto e = effect(); e && !e->selectedPresetId().empty()) {
        index = -1;
        const auto& presets = e->presets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i] && presets[i]->name == e->selectedPresetId()) {
                index = long(i);
                break;
            }
    }
    validateCollectionMenuWithIndex(index);
    configureView();

    auto pipet = state ? state->pipetSettings() : nullptr;
    unsigned mode = currentMode();
    base::Notification none;
    if (pipet && pipet->effect() && (mode == kVXModeMain || mode == kVXModeBrush))
        validatePipetButtonOn(none);
    else
        validatePipetButtonOff(none);
}

void VXColorTemperatureEffectViewController::configureView()
{
    auto temperature = temperatureParameter();
    auto tint = tintParameter();
    if (!temperature || !tint)
        return;
    configureSlider(temperatureSlider.lock(), temperature);
    configureSlider(tintSlider.lock(), tint);
    auto slider = temperatureSlider.lock();
    VXValueMapper mapper = temperature->valueMapper();
    if (!slider || !isRawImage() || !mapper)
        return;
    const double lo = temperature->minValue();
    const double hi = temperature->maxValue();
    const double def = mapper(false, 0.0); // the value at the middle of the slider
    // The slider works on the mapper's -100...100 scale.
    slider->setValueMapper(mapper);
    slider->setMinimumValue(-100);
    slider->setMaximumValue(100);
    slider->setDefaultValue(mapper(true, temperature->defaultValue()));
    slider->setValue(mapper(true, temperature->value()));
    if (!temperature->rawGradientColors().empty()) {
        std::vector<gfx::Color> colors;
        auto positions = colorLocationsForDefaultValue(def, lo, hi, temperature->rawGradientColors(), temperature->rawDefColorIdx(),
                                                       &colors, mapper);
        slider->setGradientColorsPositions(positions);
        slider->setPositionedGradientColors(colors);
    }
    slider->setHideValueWhenDefault(false);
    if (auto t = tintSlider.lock())
        t->setHideValueWhenDefault(false);
}

void VXColorTemperatureEffectViewController::configureSlider(const std::shared_ptr<VXMappedParamSliderView>& slider,
                                                             const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!slider || !parameter)
        return;
    slider->setValueMapper({});
    slider->setGradientColorsPositions({});
    slider->setTitle(parameter->name());
    slider->setMinimumValue(parameter->minValue());
    slider->setMaximumValue(parameter->maxValue());
    if (!(parameter->numberFormat().empty() && !parameter->numberMultiplier()))
        slider->setNumberFormat(parameter->numberFormat(), parameter->numberMultiplier().value_or(1.0));
    slider->setDefaultValue(parameter->defaultValue());
    slider->setValue(parameter->value());
    slider->setTitleFont(VXContinuousParamViewController::titleFont());
    slider->setValueFont(VXContinuousParamViewController::titleFont());
    if (!parameter->fillNonDefaultValue()) {
        slider->setShowKnobOnMouseInside(false);
        slider->setValueFillEnabled(false);
    }
    const auto& raw = parameter->rawGradientColors();
    slider->setGradientColors(isRawImage() && !raw.empty() ? raw : parameter->defaultGradientColors());
    std::weak_ptr<VXEffectParameterProtocol> weakParameter = parameter;
    std::weak_ptr<VXColorTemperatureEffectViewController> weakSelf =
        std::static_pointer_cast<VXColorTemperatureEffectViewController>(shared_from_this());
    std::weak_ptr<VXMappedParamSliderView> weakSlider = slider;
    slider->setSliderDidChangeValueBlock([weakParameter, weakSelf, weakSlider](double value) {
        auto p = weakParameter.lock();
        auto self = weakSelf.lock();
        if (!p || !self)
            return;
        auto s = weakSlider.lock();
        if (s && s->valueMapper())
            value = s->valueMapper()(false, value);
        self->setValueOf(p, value);
        if (auto e = self->effect())
            e->setSelectedPresetId(kCustomPresetName);
        self->validateCollectionMenuWithIndex(-1);
    });
}

std::vector<double> VXColorTemperatureEffectViewController::colorLocationsForDefaultValue(
    double defaultValue, double minimumValue, double maximumValue, const std::vector<gfx::Color>& gradientColors,
    long defaultColorIndex, std::vector<gfx::Color>* colorsOut, const VXValueMapper& valueMapper)
{
    const double d = float(defaultValue), lo = float(minimumValue), hi = float(maximumValue);
    const long n = long(gradientColors.size());
    const long k = defaultColorIndex;
    std::vector<double> positions;
    if (colorsOut)
        *colorsOut = gradientColors;
    for (long i = 0; i < n; ++i) {
        double v;
        if (i < k)
            v = lo + double(i) / double(k) * (d - lo);
        else if (n - 1 - k > 0)
            v = d + double(i - k) / double(n - 1 - k) * (hi - d);
        else
            v = d; // the default sits on the last colour: every later stop is the default
        double mapped = valueMapper ? valueMapper(true, v) : v;
        positions.push_back(float((mapped + 100.0) / 200.0));
    }
    return positions;
}

// --- Values from the engine

void VXColorTemperatureEffectViewController::effectParameterDidChange(const base::Notification& notification)
{
    VXCustomEffectViewController::effectParameterDidChange(notification);
    auto temperature = temperatureParameter();
    auto tint = tintParameter();
    if (!temperature || !tint)
        return;
    if (auto s = temperatureSlider.lock())
        s->setValue(s->valueMapper() ? s->valueMapper()(true, temperature->value()) : temperature->value());
    if (auto s = tintSlider.lock())
        s->setValue(tint->value());
}

void VXColorTemperatureEffectViewController::effectDidResetParams(const base::Notification&)
{
    if (!isRawImage()) {
        if (auto s = temperatureSlider.lock())
            s->setHideValueWhenDefault(true);
        if (auto s = tintSlider.lock())
            s->setHideValueWhenDefault(true);
    }
    if (auto e = effect(); e && !e->presets().empty() && e->presets().front())
        e->setSelectedPresetId(e->presets().front()->name);
    validateCollectionMenuWithIndex(0);
    configureView();
}

// --- Presets

std::shared_ptr<VXQSuperMenu> VXColorTemperatureEffectViewController::collectionMenu()
{
    if (m_collectionMenu)
        return m_collectionMenu;
    auto menu = std::make_shared<VXQSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    std::weak_ptr<VXAbstractButton> button = collectionButton;
    menu->setCloseCallback([button] {
        if (auto b = button.lock())
            b->setPushed(false);
    });
    auto self = std::static_pointer_cast<VXColorTemperatureEffectViewController>(shared_from_this());
    if (auto e = effect()) {
        const bool raw = isRawImage();
        const auto& presets = e->presets();
        for (size_t i = 0; i < presets.size(); ++i) {
            if (i > 0 && !raw)
                break;
            const std::string name = presets[i] ? presets[i]->name : std::string();
            if (name == kSeparatorPresetName)
                menu->addItem(VXSuperMenuItem::separatorItem());
            else
                menu->addItem(VXQSuperMenuItem::create(name, "collectionSelected:", self));
        }
    }
    m_collectionMenu = menu;
    applyCollectionMarks();
    return menu;
}

void VXColorTemperatureEffectViewController::onCollectionButton(ui::Control& sender)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (!button || !button->isPushed())
        return;
    collectionMenu()->show(std::static_pointer_cast<ui::View>(button->shared_from_this()));
}

void VXColorTemperatureEffectViewController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action != "collectionSelected:" || !m_collectionMenu)
        return;
    long index = m_collectionMenu->indexOfItem(std::static_pointer_cast<ui::MenuItem>(sender.shared_from_this()));
    if (index >= 0)
        collectionSelected(index);
}

void VXColorTemperatureEffectViewController::collectionSelected(long index)
{
    auto e = effect();
    if (!e || index < 0 || size_t(index) >= e->presets().size() || !e->presets()[size_t(index)])
        return;
    auto preset = e->presets()[size_t(index)];
    if (index == 0) {
        e->resetParams();
    } else if (preset->parameters.size() >= 2) {
        double t = float(preset->parameters[0].value);
        auto temperature = temperatureParameter();
        if (temperature && isRawImage() && temperature->valueMapper())
            t = temperature->valueMapper()(false, t);
        setValueOf(temperature, t);
        setValueOf(tintParameter(), VXKavoService::percentsTint(float(preset->parameters[1].value), true));
    }
    e->setSelectedPresetId(preset->name);
    validateCollectionMenuWithIndex(index);
}

bool VXColorTemperatureEffectViewController::isDefaultValue() const
{
    auto temperature = temperatureParameter();
    auto tint = tintParameter();
    if (!temperature || !tint)
        return false;
    return truncatedThreeDecimals(temperature->value()) == truncated(temperature->defaultValue())
        && truncated(tint->value()) == truncated(tint->defaultValue());
}

void VXColorTemperatureEffectViewController::validateCollectionMenuWithIndex(long index)
{
    m_markedIndex = isDefaultValue() ? 0 : index;
    applyCollectionMarks();
}

void VXColorTemperatureEffectViewController::applyCollectionMarks()
{
    const long target = m_markedIndex;
    auto button = collectionButton.lock();
    if (target == -1 && button)
        button->setTitle(kCustomPresetName);
    if (!m_collectionMenu) {
        // Before the menu is first opened the button names the preset it would mark.
        auto e = effect();
        if (button && e && target >= 0 && size_t(target) < e->presets().size() && e->presets()[size_t(target)])
            button->setTitle(e->presets()[size_t(target)]->name);
        return;
    }
    const auto& items = m_collectionMenu->itemArray();
    for (size_t i = 0; i < items.size(); ++i) {
        if (long(i) == target) {
            items[i]->setState(ui::ControlState::On);
            if (button)
                button->setTitle(items[i]->title());
        } else {
            items[i]->setState(ui::ControlState::Off);
        }
    }
}

// --- Eyedropper

void VXColorTemperatureEffectViewController::onPipetButton(ui::Control& sender)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto pipet = state ? state->pipetSettings() : nullptr;
    if (!pipet)
        return;
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    bool pushed = button && button->isPushed();
    pipet->setEffect(nullptr);
    if (pushed)
        pipet->setEffect(effect());
}

void VXColorTemperatureEffectViewController::validatePipetButtonOn(const base::Notification&)
{
    if (auto b = pipetButton.lock()) {
        b->setPushed(true);
        unsigned mode = currentMode();
        b->setEnabled(mode == kVXModeMain || mode == kVXModeBrush);
    }
}

void VXColorTemperatureEffectViewController::validatePipetButtonOff(const base::Notification&)
{
    if (auto b = pipetButton.lock()) {
        b->setPushed(false);
        unsigned mode = currentMode();
        b->setEnabled(mode == kVXModeMain || mode == kVXModeBrush);
    }
}

void VXColorTemperatureEffectViewController::validateHotSpot(const base::Notification&)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto pipet = state ? state->pipetSettings() : nullptr;
    auto p = processor();
    auto original = p ? p->originalImage() : nullptr;
    if (!pipet || !original)
        return;
    const gfx::Point point = pipet->hotSpot();
    // Left and bottom edges in, right and top edges out; a point that is not a number is
    // outside.
    if (!(point.x >= 0 && point.y >= 0 && point.x < original->imageWidth() && point.y < original->imageHeight()))
        return;
    float temperature = 0, tint = 0;
    p->getTemperature(temperature, tint, point);
    if (!isRawImage())
        temperature = float(VXTemperatureValueMapper::mapValue(temperature, true));
    if (!std::isfinite(temperature) || !std::isfinite(tint)) {
        VXLogWarning("the picked point gave no white balance (", temperature, ", ", tint, "); values kept");
        return;
    }
    auto e = effect();
    if (!e || e->parameters().size() < 2)
        return;
    setValueOf(e->parameters()[0], temperature);
    setValueOf(e->parameters()[1], VXKavoService::percentsTint(tint, true));
    e->setSelectedPresetId(kCustomPresetName);
    validateCollectionMenuWithIndex(-1);
}
