#include "VXSplitToningEffectViewController.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"

#include "Controls/ColorPanel.h"
#include "Controls/ControlTheme.h"
#include "Controls/TextField.h"
#include "InterfaceBuilder.h"
#include "VXSLocalization.h"
#include "VXSSliderView.h"

#include <cmath>
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXSplitToningEffectViewController";

gfx::Color rgb255(int r, int g, int b) { return gfx::Color(r / 255.0, g / 255.0, b / 255.0, 1); }

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 272, h = 282;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, h));
        root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        // The panel's content, inset from the row by the selection constraints.
        auto content = std::make_shared<ui::FlippedView>(ui::Rect(1, 0, w - 2, h));
        content->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        root->addSubview(content);
        const double cw = w - 2;
        auto swatch = [&](double y) {
            auto view = std::make_shared<VXSView>(ui::Rect(cw - 34, y, 24, 16));
            view->setCornerRadius(3);
            view->setBorderColor(gfx::Color(0, 0, 0, 0.6));
            return view;
        };
        auto slider = [&](double y) {
            auto s = std::make_shared<VXParamSliderView>(ui::Rect(0, y, cw, 25));
            s->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
            return s;
        };
        auto label = [&](double y, const std::string& title) {
            auto field = std::make_shared<ui::TextField>(ui::Rect(8, y - 1, cw - 60, 18));
            field->setEditable(false);
            field->setBezeled(false);
            field->setDrawsBackground(false);
            field->setTextColor(ui::ControlTheme::text());
            field->setFont(VXContinuousParamViewController::titleFont());
            field->setStringValue(VXSLocalization::localizedStringForKey(title));
            return field;
        };
        auto highlightsLabel = label(10, "Highlights");
        auto shadowsLabel = label(148, "Shadows");
        auto highlightsSwatch = swatch(10);
        auto highlightsHue = slider(32);
        auto highlightsSat = slider(60);
        auto balance = slider(104);
        auto shadowsSwatch = swatch(148);
        auto shadowsHue = slider(170);
        auto shadowsSat = slider(198);
        auto amount = slider(242);
        for (auto& view : std::vector<ui::ViewPtr> { highlightsLabel, shadowsLabel, highlightsSwatch, highlightsHue, highlightsSat, balance, shadowsSwatch,
                                                     shadowsHue, shadowsSat, amount })
            content->addSubview(view);
        if (auto* panel = dynamic_cast<VXSplitToningEffectViewController*>(&owner)) {
            panel->highlightsColorView = highlightsSwatch;
            panel->highlightsHueSlider = highlightsHue;
            panel->highlightsSatSlider = highlightsSat;
            panel->balanceSlider = balance;
            panel->shadowsColorView = shadowsSwatch;
            panel->shadowsHueSlider = shadowsHue;
            panel->shadowsSatSlider = shadowsSat;
            panel->amountSlider = amount;
        }
        return root;
    });
}

double fraction(const std::shared_ptr<VXParamSliderView>& slider)
{
    if (!slider)
        return 0;
    const double max = slider->maxValue();
    const double f = max != 0 ? slider->value() / max : 0;
    return std::isfinite(f) ? f : 0;
}

} // namespace

VXSplitToningEffectViewController::VXSplitToningEffectViewController()
    : VXCustomEffectViewController(kInterfaceName)
{
    registerInterface();
}

VXSplitToningEffectViewController::~VXSplitToningEffectViewController() = default;

std::vector<gfx::Color> VXSplitToningEffectViewController::hueSpectrumColors()
{
    return { rgb255(140, 24, 24), rgb255(185, 165, 37), rgb255(41, 122, 59),
             rgb255(21, 23, 118), rgb255(125, 21, 119), rgb255(140, 24, 24) };
}

std::vector<gfx::Color> VXSplitToningEffectViewController::balanceColors()
{
    return { rgb255(11, 11, 11), rgb255(150, 150, 150) };
}

std::vector<gfx::Color> VXSplitToningEffectViewController::saturationColors(double hue)
{
    return { rgb255(28, 28, 28), ui::ColorPanel::colorFromHSB({ hue, 1, 1 }) };
}

gfx::Color VXSplitToningEffectViewController::toneColor(double hue, double saturation)
{
    // A hue of 1 is the same colour as 0.
    const double h = hue >= 1 ? hue - std::floor(hue) : std::max(0.0, hue);
    const double s = std::clamp(saturation, 0.0, 1.0);
    return ui::ColorPanel::colorFromHSB({ h, s, 0.9 * s + 0.1 });
}

void VXSplitToningEffectViewController::setEffect(const std::shared_ptr<VXImageEffectProtocol>& newEffect)
{
    const bool changed = newEffect != effect();
    VXCustomEffectViewController::setEffect(newEffect);
    if (changed && m_loaded)
        configureView();
}

void VXSplitToningEffectViewController::viewDidLoad()
{
    VXCustomEffectViewController::viewDidLoad();
    m_loaded = true;
    // Every slider's title takes the column the longest title needs.
    configureView();
    double titleWidth = 0;
    for (const auto& s : { amountSlider, highlightsHueSlider, highlightsSatSlider, shadowsHueSlider, shadowsSatSlider, balanceSlider })
        if (auto slider = s.lock())
            titleWidth = std::max(titleWidth, VXSSliderView::titleWidthNeeded(slider->title(), VXContinuousParamViewController::titleFont()));
    for (const auto& s : { amountSlider, highlightsHueSlider, highlightsSatSlider, shadowsHueSlider, shadowsSatSlider, balanceSlider })
        if (auto slider = s.lock())
            slider->setMinimumTitleWidth(titleWidth);
}

std::shared_ptr<VXParamSliderView> VXSplitToningEffectViewController::sliderForIdentifier(const std::string& identifier) const
{
    if (identifier == "Amount")
        return amountSlider.lock();
    if (identifier == "HighlightsHue")
        return highlightsHueSlider.lock();
    if (identifier == "HighlightsSaturation")
        return highlightsSatSlider.lock();
    if (identifier == "ShadowsHue")
        return shadowsHueSlider.lock();
    if (identifier == "ShadowsSaturation")
        return shadowsSatSlider.lock();
    if (identifier == "Balance")
        return balanceSlider.lock();
    return nullptr;
}

void VXSplitToningEffectViewController::configureView()
{
    if (auto e = effect())
        for (const auto& p : e->parameters())
            configureSliderForParameter(p);
    updateUI();
}

void VXSplitToningEffectViewController::configureSliderForParameter(const std::shared_ptr<VXEffectParameterProtocol>& p)
{
    if (!p)
        return;
    const std::string& identifier = p->identifier();
    auto slider = sliderForIdentifier(identifier);
    if (!slider)
        return;
    const bool isHue = identifier == "HighlightsHue" || identifier == "ShadowsHue";
    if (isHue)
        slider->setGradientColors(hueSpectrumColors());
    else if (identifier == "Balance")
        slider->setGradientColors(balanceColors());
    const Side side = identifier.rfind("Highlights", 0) == 0 ? Side::Highlights : Side::Shadows;
    const bool isSaturation = identifier == "HighlightsSaturation" || identifier == "ShadowsSaturation";
    std::weak_ptr<VXSplitToningEffectViewController> weakSelf =
        std::static_pointer_cast<VXSplitToningEffectViewController>(shared_from_this());
    slider->setSliderDidChangeValueBlock([p, weakSelf, isHue, isSaturation, side](double value) {
        if (!std::isfinite(value))
            return;
        p->setValue(value);
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (isHue)
            self->updateTone(side, true);
        else if (isSaturation)
            self->updateTone(side, false);
    });
    showParameter(slider, p);
}

void VXSplitToningEffectViewController::showParameter(const std::shared_ptr<VXParamSliderView>& slider,
                                                      const std::shared_ptr<VXEffectParameterProtocol>& p)
{
    if (!slider || !p)
        return;
    configureSliderRange(slider, p);
    // Under their side's heading the tone sliders read "Hue" and "Saturation"; their tracks
    // show colours, not a value fill.
    const std::string& identifier = p->identifier();
    if (identifier == "HighlightsHue" || identifier == "ShadowsHue")
        slider->setTitle(VXSLocalization::localizedStringForKey("Hue"));
    else if (identifier == "HighlightsSaturation" || identifier == "ShadowsSaturation")
        slider->setTitle(VXSLocalization::localizedStringForKey("Saturation"));
    slider->setValueFillEnabled(identifier == "Amount");
}

void VXSplitToningEffectViewController::updateTone(Side side, bool withRamp)
{
    const bool highlights = side == Side::Highlights;
    auto hue = (highlights ? highlightsHueSlider : shadowsHueSlider).lock();
    auto saturation = (highlights ? highlightsSatSlider : shadowsSatSlider).lock();
    const double h = fraction(hue), s = fraction(saturation);
    if (auto swatch = (highlights ? highlightsColorView : shadowsColorView).lock())
        swatch->setBackgroundColor(toneColor(h, s));
    if (withRamp && saturation)
        saturation->setGradientColors(saturationColors(h >= 1 ? h - std::floor(h) : std::max(0.0, h)));
}

void VXSplitToningEffectViewController::updateUI()
{
    updateTone(Side::Highlights, true);
    updateTone(Side::Shadows, true);
}

void VXSplitToningEffectViewController::effectParameterDidChange(const base::Notification& notification)
{
    VXCustomEffectViewController::effectParameterDidChange(notification);
    // Every slider shows its parameter again; the change closures stay (one of them may be
    // running now, having written the value this announcement is about).
    if (auto e = effect())
        for (const auto& p : e->parameters())
            if (p)
                showParameter(sliderForIdentifier(p->identifier()), p);
    updateUI();
}

void VXSplitToningEffectViewController::effectDidResetParams(const base::Notification&)
{
    for (const auto& s : { highlightsHueSlider, highlightsSatSlider, shadowsHueSlider, shadowsSatSlider, balanceSlider, amountSlider })
        if (auto slider = s.lock())
            slider->setHideValueWhenDefault(true);
}
