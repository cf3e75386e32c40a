#include "Application/UserStories/BrushControl/VXBrushControlController.h"
#include "Application/UserStories/BrushControl/VXBrushControlView.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/VXBrushCursor.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "Controls/Slider.h"
#include "Controls/TextField.h"
#include "Image.h"

#include <algorithm>
#include <cmath>

const std::string kVXBrushControlPresetButtonPressedNotification = "kVXBrushControlPresetButtonPressedNotification";

namespace {

constexpr double kWidth = 6 * (VXBrushControlController::kCellSize - 1) + 1 + 24;
constexpr double kSliderRow = 26;

// A preset's cell: a dark square with the brush drawn as a white dot whose edge fades with
// the softness and whose strength follows the opacity; the pressed cell is lighter.
gfx::Image presetCell(double diameterFraction, double softness, double opacity, bool pushed)
{
    const int side = static_cast<int>(VXBrushControlController::kCellSize);
    gfx::Image image(side, side, gfx::PixelFormat::RGBA8);
    const double c = side / 2.0;
    const double radius = std::max(2.0, diameterFraction * (side - 8) / 2);
    const double solid = radius * (1 - softness / 100);
    const uint8_t ground = pushed ? 96 : 44;
    for (int y = 0; y < side; ++y) {
        uint8_t* p = image.mutableRow(y);
        for (int x = 0; x < side; ++x) {
            const bool border = x == 0 || y == 0 || x == side - 1 || y == side - 1;
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            double a = d <= solid ? 1 : (d >= radius ? 0 : (radius - d) / std::max(0.5, radius - solid));
            a *= opacity / 100;
            const double g = border ? (pushed ? 200 : 70) : ground + (235 - ground) * a;
            p[x * 4] = p[x * 4 + 1] = p[x * 4 + 2] = static_cast<uint8_t>(std::lround(g));
            p[x * 4 + 3] = 255;
        }
    }
    return image;
}

double roundHalfAway(double v)
{
    return std::round(v); // std::round rounds halves away from zero
}

} // namespace

VXBrushControlController::VXBrushControlController() = default;

VXBrushControlController::~VXBrushControlController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXBrushControlController::loadView()
{
    const double gridHeight = 3 * (kCellSize - 1) + 1;
    const double height = 12 + 3 * kSliderRow + 8 + gridHeight + 10 + 24 + 10;
    auto root = std::make_shared<VXBrushControlView>(ui::Rect(0, 0, kWidth, height));
    double y = height - 12 - kSliderRow;
    auto addSlider = [&](const std::string& title, double min, double max,
                         void (VXBrushControlController::*action)(ui::Control&)) {
        auto label = ui::TextField::label(title, ui::Rect(12, y + 4, 70, 18));
        root->addSubview(label);
        auto slider = std::make_shared<ui::Slider>(ui::Rect(84, y, kWidth - 96, 22), min, max, min);
        slider->setContinuous(true);
        slider->setTarget(std::static_pointer_cast<VXBrushControlController>(shared_from_this()), action);
        root->addSubview(slider);
        y -= kSliderRow;
        return slider;
    };
    brushRadiusSlider = addSlider("Size", 10, 400, &VXBrushControlController::sizeSliderDidChange);
    softnessSlider = addSlider("Softness", 0, 100, &VXBrushControlController::softnessSliderDidChange);
    opacitySlider = addSlider("Opacity", 0, 100, &VXBrushControlController::opacitySliderDidChange);
    m_buttonsView = std::make_shared<ui::View>(ui::Rect(12, y + kSliderRow - 8 - gridHeight, kWidth - 24, gridHeight));
    root->addSubview(m_buttonsView);

    const double penY = 10;
    root->addSubview(ui::TextField::label("Pen Pressure:", ui::Rect(12, penY + 3, 90, 18)));
    auto self = std::static_pointer_cast<VXBrushControlController>(shared_from_this());
    auto radius = std::make_shared<VXButton>(ui::Rect(102, penY, 50, 24), "Size");
    radius->setTarget(self, &VXBrushControlController::penPressureRadiusButtonClick);
    auto opacity = std::make_shared<VXButton>(ui::Rect(154, penY, 60, 24), "Opacity");
    opacity->setTarget(self, &VXBrushControlController::penPressureOpacityButtonClick);
    root->addSubview(radius);
    root->addSubview(opacity);
    penAdjustRadiusButton = radius;
    penAdjustOpacityButton = opacity;
    setView(root);
}

void VXBrushControlController::viewDidLoad()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state)
        return;
    m_cloneAndStampMode = state->isCurrentMode(base::Value::Array { base::Value(int64_t(kVXModeCloneAndStamp)) });
    m_currentSettings = m_cloneAndStampMode ? std::static_pointer_cast<VXBaseSettings>(state->cloneAndStampSettings())
                                            : std::static_pointer_cast<VXBaseSettings>(state->brushSettings());
    validateSlidersValues();
    if (auto b = penAdjustRadiusButton.lock())
        b->setPushed(m_currentSettings->penAdjustRadius());
    if (auto b = penAdjustOpacityButton.lock())
        b->setPushed(m_currentSettings->penAdjustOpacity());
    buildPresetGrid(m_buttonsView);

    auto& center = base::NotificationCenter::defaultCenter();
    auto handler = [this](const base::Notification& n) { brushSettingsDidChange(n); };
    if (m_cloneAndStampMode) {
        for (const auto* name : { &kVXCloneAndStampBrushRadiusDidChange, &kVXCloneAndStampOpacityDidChange,
                                  &kVXCloneAndStampSoftnessDidChange })
            center.addObserver(this, *name, m_currentSettings, handler);
    } else {
        center.addObserver(this, kVXBrushSettingsDidChangeNotification, m_currentSettings, handler);
    }
}

void VXBrushControlController::buildPresetGrid(const ui::ViewPtr& buttonsView)
{
    auto self = std::static_pointer_cast<VXBrushControlController>(shared_from_this());
    const double w = kCellSize, h = kCellSize;
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kCols; ++j) {
            const double diameter = kRowSize[2 - i];
            const double softness = kColSoftness[j];
            const double opacity = j < 3 ? 100 : 50;
            auto button = std::make_shared<VXButton>(ui::Rect(j * w - j, i * h - i, w, h));
            button->setImage(presetCell(diameter / kRowSize.back(), softness, opacity, false));
            button->setPushedImage(presetCell(diameter / kRowSize.back(), softness, opacity, true));
            button->setTarget(self, &VXBrushControlController::buttonPushed);
            button->setIdentifier("br_" + std::to_string((2 - i) * 6 + j + 1));
            buttonsView->addSubview(button);
            m_buttons.push_back(button);
        }
    }
}

// --- Actions

void VXBrushControlController::buttonPushed(ui::Control& sender)
{
    auto it = std::find_if(m_buttons.begin(), m_buttons.end(), [&](const auto& b) { return b.get() == &sender; });
    if (it == m_buttons.end() || !m_currentSettings)
        return;
    auto button = *it;
    // In front of its neighbours, so its pressed look covers the shared border.
    if (m_buttonsView)
        m_buttonsView->addSubview(button);
    const auto k = static_cast<size_t>(it - m_buttons.begin());
    button->setPushed(true);
    if (m_selectedIndex && *m_selectedIndex == k)
        return; // the pressed preset stays pressed and applies nothing again
    m_selectedIndex = k;
    deselectButtonExcept(button);
    const size_t r = k / kCols, c = k % kCols;
    setBrushRadius(roundHalfAway(kRowSize[2 - r] * 0.5));
    setSoftness(kColSoftness[c]);
    setOpacity(c < 3 ? 100 : 50);
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    base::NotificationCenter::defaultCenter().post(kVXBrushControlPresetButtonPressedNotification,
                                                   state ? state->cloneAndStampSettings() : nullptr);
}

void VXBrushControlController::penPressureRadiusButtonClick(ui::Control& sender)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (!button || !m_currentSettings)
        return;
    // The toggle shows the flag: a click turns it over.
    m_currentSettings->setPenAdjustRadius(!m_currentSettings->penAdjustRadius());
    button->setPushed(m_currentSettings->penAdjustRadius());
}

void VXBrushControlController::penPressureOpacityButtonClick(ui::Control& sender)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (!button || !m_currentSettings)
        return;
    // The toggle shows the flag: a click turns it over.
    m_currentSettings->setPenAdjustOpacity(!m_currentSettings->penAdjustOpacity());
    button->setPushed(m_currentSettings->penAdjustOpacity());
}

void VXBrushControlController::sizeSliderDidChange(ui::Control& sender)
{
    setBrushRadius(roundHalfAway(sender.doubleValue() / 2));
}

void VXBrushControlController::softnessSliderDidChange(ui::Control& sender)
{
    setSoftness(sender.doubleValue());
}

void VXBrushControlController::opacitySliderDidChange(ui::Control& sender)
{
    setOpacity(sender.doubleValue());
}

// --- Settings and sliders

void VXBrushControlController::setBrushRadius(double radius)
{
    if (!m_currentSettings || !std::isfinite(radius))
        return;
    m_currentSettings->setBrushRadius(radius);
    if (auto s = brushRadiusSlider.lock())
        s->setDoubleValue(2 * radius);
}

void VXBrushControlController::setSoftness(double softness)
{
    if (!m_currentSettings || !std::isfinite(softness))
        return;
    m_currentSettings->setSoftness(softness);
    if (auto s = softnessSlider.lock())
        s->setDoubleValue(softness);
}

void VXBrushControlController::setOpacity(double opacity)
{
    if (!m_currentSettings || !std::isfinite(opacity))
        return;
    m_currentSettings->setOpacity(opacity);
    if (auto s = opacitySlider.lock())
        s->setDoubleValue(opacity);
}

void VXBrushControlController::validateSlidersValues()
{
    if (!m_currentSettings)
        return;
    if (auto s = brushRadiusSlider.lock())
        s->setDoubleValue(2 * m_currentSettings->brushRadius());
    if (auto s = softnessSlider.lock())
        s->setDoubleValue(m_currentSettings->softness());
    if (auto s = opacitySlider.lock())
        s->setDoubleValue(m_currentSettings->opacity());
}

void VXBrushControlController::deselectButtonExcept(const std::shared_ptr<VXAbstractButton>& button)
{
    for (const auto& b : m_buttons)
        if (b != button)
            b->setPushed(false);
}

void VXBrushControlController::brushSettingsDidChange(const base::Notification&)
{
    validateSlidersValues();
}
