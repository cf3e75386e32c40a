#include "VXBiColorToningViewController.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Common/QWCommon.h"

#include "Controls/ColorPanel.h"
#include "Controls/ColorWell.h"
#include "Controls/ControlTheme.h"
#include "Event.h"
#include "GraphicsContext.h"
#include "InterfaceBuilder.h"
#include "Path.h"
#include "VXQSuperMenu.h"
#include "VXSLocalization.h"
#include "VXSSliderView.h"

#include <cmath>
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXBiColorToningViewController";

gfx::Color rgb255(int r, int g, int b) { return gfx::Color(r / 255.0, g / 255.0, b / 255.0, 1); }

struct PairEntry {
    int64_t tag; // 0 for a separator
    const char* title;
    int top[3];
    int bottom[3];
};

// The ready-made pairs in their groups; a null title is an entry without a title.
const PairEntry kPairs[] = {
    { 1, "Brown", { 59, 0, 0 }, { 241, 215, 70 } },
    { 2, nullptr, { 84, 25, 0 }, { 238, 202, 91 } },
    { 3, nullptr, { 191, 69, 0 }, { 255, 242, 13 } },
    { 0, nullptr, {}, {} },
    { 4, "Cool/Warm", { 0, 91, 163 }, { 242, 196, 13 } },
    { 5, nullptr, { 0, 75, 160 }, { 242, 150, 13 } },
    { 6, nullptr, { 0, 32, 70 }, { 219, 127, 13 } },
    { 0, nullptr, {}, {} },
    { 7, "Green/Brown", { 9, 61, 0 }, { 255, 211, 10 } },
    { 8, nullptr, { 33, 50, 0 }, { 242, 219, 80 } },
    { 9, nullptr, { 106, 113, 0 }, { 255, 219, 33 } },
    { 0, nullptr, {}, {} },
    { 10, "Moss", { 2, 50, 0 }, { 185, 211, 91 } },
    { 11, nullptr, { 145, 136, 0 }, { 240, 200, 53 } },
    { 12, nullptr, { 9, 60, 65 }, { 202, 217, 141 } },
    { 0, nullptr, {}, {} },
    { 13, "Violet/Pink", { 90, 3, 83 }, { 188, 120, 105 } },
    { 14, nullptr, { 104, 2, 42 }, { 187, 120, 105 } },
    { 15, nullptr, { 204, 51, 76 }, { 202, 105, 38 } },
    { 0, nullptr, {}, {} },
};

// The row of a colour-pair entry: a tick while chosen, the title, and the pair's swatch.
class BiColorItemView : public ui::View {
public:
    BiColorItemView(ui::Rect frame, std::weak_ptr<ui::MenuItem> item)
        : ui::View(frame)
        , m_item(std::move(item))
    {
    }
    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        auto item = m_item.lock();
        if (!item)
            return;
        const ui::Rect b = bounds();
        const gfx::Color text = gfx::Color(0.1, 0.1, 0.1, 1);
        if (item->state() == ui::ControlState::On)
            ui::ControlTheme::drawLabel(context, "\u2713", ui::Rect(4, b.y(), 14, b.height()), ui::ControlTheme::controlFont(), text);
        ui::ControlTheme::drawLabel(context, item->title(), ui::Rect(20, b.y(), 110, b.height()), ui::ControlTheme::controlFont(),
                                    text, gfx::TextAlignment::Left);
    }

private:
    std::weak_ptr<ui::MenuItem> m_item;
};

std::shared_ptr<VXCheckboxButton> makeCheckbox(ui::Rect frame, const std::string& title)
{
    auto box = std::make_shared<VXCheckboxButton>(frame, VXSLocalization::localizedStringForKey(title));
    box->setBordered(false);
    return box;
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 272, h = 157;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, h));
        root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        const double cw = w - 2;
        auto content = std::make_shared<ui::FlippedView>(ui::Rect(1, 0, cw, h));
        content->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        root->addSubview(content);

        auto pair = std::make_shared<GradientView>(ui::Rect(10, 8, 36, 22));
        pair->setBorderColor(gfx::Color(0, 0, 0, 0.7));
        auto presets = std::make_shared<VXToggleButton>(ui::Rect(54, 8, cw - 96, 22), VXSLocalization::localizedStringForKey("Presets"));
        presets->setBordered(false);
        presets->setFramed(true);
        auto orientation = std::make_shared<VXToggleButton>(ui::Rect(cw - 34, 8, 24, 22));
        orientation->setImage(gfx::Image::named("gr_rotate_icon", { 18, 18 }, 2.0));
        orientation->setBordered(false);
        orientation->setFramed(true);
        auto topBox = makeCheckbox(ui::Rect(10, 40, 120, 20), "Top Color");
        auto topSwatch = std::make_shared<VXColorSwatchButton>(ui::Rect(138, 40, cw - 148, 20));
        auto bottomBox = makeCheckbox(ui::Rect(10, 66, 120, 20), "Bottom Color");
        auto bottomSwatch = std::make_shared<VXColorSwatchButton>(ui::Rect(138, 66, cw - 148, 20));
        for (auto& swatch : { topSwatch, bottomSwatch }) {
            swatch->setCornerRadius(3);
            swatch->setBorderColor(gfx::Color(0, 0, 0, 0.7));
        }
        auto amount = std::make_shared<VXParamSliderView>(ui::Rect(0, 96, cw, 25));
        auto blend = std::make_shared<VXParamSliderView>(ui::Rect(0, 124, cw, 25));
        for (auto& view : std::vector<ui::ViewPtr> { pair, presets, orientation, topBox, topSwatch, bottomBox, bottomSwatch, amount, blend })
            content->addSubview(view);
        if (auto* panel = dynamic_cast<VXBiColorToningViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXBiColorToningViewController>(panel->shared_from_this());
            std::weak_ptr<VXBiColorToningViewController> weak = self;
            panel->presetView = pair;
            panel->presetButton = presets;
            panel->showOrientationViewButton = orientation;
            panel->topColorCheckbox = topBox;
            panel->topColorButton = topSwatch;
            panel->bottomColorCheckbox = bottomBox;
            panel->bottomColorButton = bottomSwatch;
            panel->amountSlider = amount;
            panel->blendSlider = blend;
            presets->setTarget(self, &VXBiColorToningViewController::presetButtonPressed);
            orientation->setTarget(std::static_pointer_cast<VXEffectWithOrientationViewController>(self),
                                   &VXEffectWithOrientationViewController::showOrientationViewButtonPressed);
            topBox->setTarget(self, &VXBiColorToningViewController::topColorCheckboxPressed);
            bottomBox->setTarget(self, &VXBiColorToningViewController::bottomColorCheckboxPressed);
            topSwatch->onClick = [weak] {
                if (auto p = weak.lock())
                    p->topColorButtonPressed();
            };
            bottomSwatch->onClick = [weak] {
                if (auto p = weak.lock())
                    p->bottomColorButtonPressed();
            };
        }
        return root;
    });
}

long truncated(double value) { return std::isfinite(value) && std::abs(value) < 1e15 ? long(std::trunc(value)) : 0; }

} // namespace

// --- Two-colour swatch

GradientView::GradientView(ui::Rect frame)
    : ui::View(frame)
{
}

void GradientView::setTopColor(std::optional<gfx::Color> color)
{
    m_topColor = color;
    setNeedsDisplay(true);
}

void GradientView::setBottomColor(std::optional<gfx::Color> color)
{
    m_bottomColor = color;
    setNeedsDisplay(true);
}

void GradientView::setBorderWidth(double width)
{
    m_borderWidth = width;
    setNeedsDisplay(true);
}

void GradientView::setBorderColor(const gfx::Color& color)
{
    m_borderColor = color;
    setNeedsDisplay(true);
}

void GradientView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    context.setFillColor(m_borderColor);
    context.fillRect(dirtyRect);
    const gfx::Color grey(0.5, 0.5, 0.5, 1);
    const ui::Rect inner = bounds().insetBy(m_borderWidth, m_borderWidth);
    if (inner.width() <= 0 || inner.height() <= 0)
        return;
    context.saveGState();
    context.clipToRect(inner);
    // The top colour at the top edge, whichever way the view's y axis runs.
    const double topY = isFlipped() ? inner.minY() : inner.maxY();
    const double bottomY = isFlipped() ? inner.maxY() : inner.minY();
    context.drawLinearGradient(gfx::Gradient(m_topColor.value_or(grey), m_bottomColor.value_or(grey)),
                               ui::Point(inner.midX(), topY), ui::Point(inner.midX(), bottomY));
    context.restoreGState();
}

// --- Menu item

std::shared_ptr<VXBiColorMenuItem> VXBiColorMenuItem::create(const std::string& title, int64_t tag,
                                                             std::optional<gfx::Color> topColor,
                                                             std::optional<gfx::Color> bottomColor, const std::string& action,
                                                             const std::shared_ptr<base::Object>& target)
{
    auto item = std::make_shared<VXBiColorMenuItem>();
    item->setTarget(target);
    item->setAction(action);
    item->setLabel(title);
    item->setTag(tag);
    item->m_topColor = topColor;
    item->m_bottomColor = bottomColor;
    auto view = std::make_shared<BiColorItemView>(ui::Rect(0, 0, 200, 22), item);
    auto gradient = std::make_shared<GradientView>(ui::Rect(136, 3, 56, 16));
    gradient->setBorderColor(gfx::Color(0, 0, 0, 0.6));
    // The Custom entry has no colours: no swatch.
    if (!topColor || !bottomColor) {
        gradient->setHidden(true);
    } else {
        gradient->setTopColor(topColor);
        gradient->setBottomColor(bottomColor);
    }
    view->addSubview(gradient);
    item->m_gradientView = gradient;
    item->setView(view);
    return item;
}

// --- Swatch and check box

void VXColorSwatchButton::mouseDown(const ui::Event&) { m_pressed = true; }

void VXColorSwatchButton::mouseUp(const ui::Event& event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (bounds().contains(convertPointFromView(event.locationInWindow(), nullptr)) && onClick)
        onClick();
}

void VXCheckboxButton::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect b = bounds();
    const double side = 14;
    const ui::Rect box(b.x() + 1, b.midY() - side / 2, side, side);
    const gfx::Color accent = ui::ControlTheme::accent();
    ui::ControlTheme::drawBezel(context, box.insetBy(0.5, 0.5), 3, isPushed() ? accent : ui::ControlTheme::controlFill(),
                                isPushed() ? accent : ui::ControlTheme::controlBorder());
    if (isPushed()) {
        gfx::Path tick;
        // Drawn in the view's own coordinates: y grows downwards when flipped.
        auto at = [&](double fx, double fy) {
            double y = isFlipped() ? box.minY() + fy * side : box.maxY() - fy * side;
            return ui::Point(box.minX() + fx * side, y);
        };
        tick.moveTo(at(0.22, 0.52));
        tick.lineTo(at(0.42, 0.72));
        tick.lineTo(at(0.78, 0.28));
        tick.setLineWidth(2);
        context.setStrokeColor(gfx::Color(1, 1, 1, 1));
        context.strokePath(tick);
    }
    const ui::Rect titleRect(box.maxX() + 6, b.y(), b.maxX() - box.maxX() - 6, b.height());
    ui::ControlTheme::drawLabel(context, title(), titleRect, ui::ControlTheme::controlFont(),
                                isEnabled() ? ui::ControlTheme::text() : ui::ControlTheme::disabledText(), gfx::TextAlignment::Left);
}

// --- Panel

VXBiColorToningViewController::VXBiColorToningViewController()
    : VXEffectWithOrientationViewController(kInterfaceName)
{
    registerInterface();
}

VXBiColorToningViewController::~VXBiColorToningViewController()
{
    for (auto& well : { m_topWell, m_bottomWell })
        if (well)
            well->deactivate();
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXEffectParameterProtocol> VXBiColorToningViewController::parameter(const std::string& identifier) const
{
    auto found = m_parametersDictionary.find(identifier);
    return found == m_parametersDictionary.end() ? nullptr : found->second;
}

void VXBiColorToningViewController::setValue(const std::string& identifier, double value)
{
    if (auto p = parameter(identifier); p && std::isfinite(value))
        p->setValue(value);
}

void VXBiColorToningViewController::setEffect(const std::shared_ptr<VXImageEffectProtocol>& newEffect)
{
    const bool changed = newEffect != effect();
    VXEffectWithOrientationViewController::setEffect(newEffect);
    if (changed && m_loaded)
        configureView();
}

void VXBiColorToningViewController::viewDidLoad()
{
    VXEffectWithOrientationViewController::viewDidLoad();
    m_loaded = true;
    setupPresetsMenu();
    configureView();
    configureOrientationObserving();
}

void VXBiColorToningViewController::setupPresetsMenu()
{
    auto menu = std::make_shared<VXQSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    std::weak_ptr<VXToggleButton> button = presetButton;
    menu->setCloseCallback([button] {
        if (auto b = button.lock())
            b->setPushed(false);
    });
    auto self = std::static_pointer_cast<VXBiColorToningViewController>(shared_from_this());
    for (const PairEntry& entry : kPairs) {
        if (entry.tag == 0) {
            menu->addItem(VXSuperMenuItem::separatorItem());
            continue;
        }
        const std::string title = entry.title ? VXSLocalization::localizedStringForKey(entry.title) : std::string();
        menu->addItem(VXBiColorMenuItem::create(title, entry.tag, rgb255(entry.top[0], entry.top[1], entry.top[2]),
                                                rgb255(entry.bottom[0], entry.bottom[1], entry.bottom[2]), "presetChoosen:", self));
    }
    menu->addItem(VXBiColorMenuItem::create(VXSLocalization::localizedStringForKey("Custom"), 0, std::nullopt, std::nullopt,
                                            "presetChoosen:", self));
    m_presetsMenu = menu;
    selectMenuItemWithTag(0);
}

void VXBiColorToningViewController::selectMenuItemWithTag(int64_t tag)
{
    if (!m_presetsMenu)
        return;
    for (const auto& item : m_presetsMenu->itemArray())
        item->setState(ui::ControlState::Off);
    for (const auto& item : m_presetsMenu->itemArray())
        if (std::dynamic_pointer_cast<VXBiColorMenuItem>(item) && item->tag() == tag) {
            item->setState(ui::ControlState::On);
            break;
        }
}

void VXBiColorToningViewController::configureView()
{
    m_parametersDictionary.clear();
    if (auto e = effect())
        for (const auto& p : e->parameters())
            if (p)
                m_parametersDictionary[p->identifier()] = p;
    double titleWidth = 0;
    for (const char* id : { "Amount", "Blend" })
        if (auto p = parameter(id))
            titleWidth = std::max(titleWidth, VXSSliderView::titleWidthNeeded(p->name(), VXContinuousParamViewController::titleFont()));
    for (auto [slider, id] : { std::pair { amountSlider.lock(), "Amount" }, std::pair { blendSlider.lock(), "Blend" } }) {
        auto p = parameter(id);
        if (!slider || !p)
            continue;
        configureSliderRange(slider, p);
        slider->setMinimumTitleWidth(titleWidth);
        slider->setSliderDidChangeValueBlock([p](double value) {
            if (std::isfinite(value))
                p->setValue(value);
        });
    }
    updateUI();
}

gfx::Color VXBiColorToningViewController::colorOfSide(bool top) const
{
    auto component = [this](const std::string& identifier) {
        auto p = parameter(identifier);
        if (!p || !(p->maxValue() != 0))
            return 0.0;
        const double v = p->value() / p->maxValue();
        return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
    };
    const std::string side = top ? "Top" : "Bottom";
    return ui::ColorPanel::colorFromHSB({ component("Hue" + side), component("Saturation" + side), component("Lightness" + side) });
}

void VXBiColorToningViewController::updateUI()
{
    const gfx::Color topColor = colorOfSide(true), bottomColor = colorOfSide(false);
    if (auto b = topColorButton.lock())
        b->setBackgroundColor(topColor);
    if (auto b = bottomColorButton.lock())
        b->setBackgroundColor(bottomColor);
    if (auto s = amountSlider.lock(); s && parameter("Amount"))
        s->setValue(parameter("Amount")->value());
    if (auto s = blendSlider.lock(); s && parameter("Blend"))
        s->setValue(parameter("Blend")->value());
    auto tick = [this](const std::weak_ptr<VXCheckboxButton>& box, const std::string& identifier) {
        auto b = box.lock();
        auto p = parameter(identifier);
        if (b && p)
            b->setPushed(truncated(p->value()) != 0);
    };
    tick(topColorCheckbox, "TopColorEnabled");
    tick(bottomColorCheckbox, "BottomColorEnabled");
    if (auto view = presetView.lock()) {
        view->setTopColor(topColor);
        view->setBottomColor(bottomColor);
    }
    auto preset = parameter("Preset");
    selectMenuItemWithTag(preset ? truncated(preset->value()) / 10 : 0);
}

void VXBiColorToningViewController::presetButtonPressed(ui::Control& sender)
{
    if (!m_presetsMenu)
        return;
    m_presetsMenu->show(std::static_pointer_cast<ui::View>(sender.shared_from_this()));
}

void VXBiColorToningViewController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == "presetChoosen:")
        presetChoosen(sender);
}

void VXBiColorToningViewController::presetChoosen(const ui::MenuItem& item)
{
    const int64_t tag = item.tag();
    setValue("Preset", double(tag) * 10);
    selectMenuItemWithTag(tag);
    auto pair = dynamic_cast<const VXBiColorMenuItem*>(&item);
    if (tag == 0 || !pair || !pair->topColor() || !pair->bottomColor())
        return;
    setColorOfSide(true, *pair->topColor());
    setColorOfSide(false, *pair->bottomColor());
    // One scale for on, whether a check box or a pair switched the colour on.
    setValue("TopColorEnabled", kColorEnabledValue);
    setValue("BottomColorEnabled", kColorEnabledValue);
    updateUI();
}

void VXBiColorToningViewController::setColorOfSide(bool top, const gfx::Color& color)
{
    const ui::HSB hsb = ui::ColorPanel::hsbFromColor(color);
    const std::string side = top ? "Top" : "Bottom";
    auto scaled = [this](const std::string& identifier, double component) {
        if (auto p = parameter(identifier))
            setValue(identifier, component * p->maxValue());
    };
    scaled("Hue" + side, hsb.hue);
    scaled("Saturation" + side, hsb.saturation);
    scaled("Lightness" + side, hsb.brightness);
}

void VXBiColorToningViewController::colorButtonPressed(bool top)
{
    auto& well = top ? m_topWell : m_bottomWell;
    if (!well) {
        well = std::make_shared<ui::ColorWell>();
        std::weak_ptr<VXBiColorToningViewController> weak = std::static_pointer_cast<VXBiColorToningViewController>(shared_from_this());
        well->onAction = [weak, top](ui::Control& sender) {
            auto self = weak.lock();
            auto w = dynamic_cast<ui::ColorWell*>(&sender);
            if (!self || !w)
                return;
            if (top)
                self->topColorChanged(w->color());
            else
                self->bottomColorChanged(w->color());
        };
    }
    auto swatch = (top ? topColorButton : bottomColorButton).lock();
    well->setColor(swatch && swatch->backgroundColor() ? *swatch->backgroundColor() : colorOfSide(top));
    // Activating one well deactivates any other: the panel now answers this side.
    well->deactivate();
    well->activate();
}

void VXBiColorToningViewController::topColorButtonPressed() { colorButtonPressed(true); }
void VXBiColorToningViewController::bottomColorButtonPressed() { colorButtonPressed(false); }

void VXBiColorToningViewController::topColorChanged(const gfx::Color& color)
{
    setColorOfSide(true, color);
    setValue("Preset", 0);
    selectMenuItemWithTag(0);
    updateUI();
}

void VXBiColorToningViewController::bottomColorChanged(const gfx::Color& color)
{
    setColorOfSide(false, color);
    setValue("Preset", 0);
    selectMenuItemWithTag(0);
    updateUI();
}

void VXBiColorToningViewController::topColorCheckboxPressed(ui::Control& sender)
{
    if (auto box = dynamic_cast<VXAbstractButton*>(&sender))
        setValue("TopColorEnabled", box->isPushed() ? kColorEnabledValue : 0.0);
}

void VXBiColorToningViewController::bottomColorCheckboxPressed(ui::Control& sender)
{
    if (auto box = dynamic_cast<VXAbstractButton*>(&sender))
        setValue("BottomColorEnabled", box->isPushed() ? kColorEnabledValue : 0.0);
}

void VXBiColorToningViewController::effectParameterDidChange(const base::Notification& notification)
{
    VXEffectWithOrientationViewController::effectParameterDidChange(notification);
    updateUI();
}

void VXBiColorToningViewController::effectDidResetParams(const base::Notification&)
{
    for (auto& s : { amountSlider, blendSlider })
        if (auto slider = s.lock())
            slider->setHideValueWhenDefault(true);
}
