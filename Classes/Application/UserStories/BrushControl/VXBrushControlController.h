#pragma once

#include "Common/VXViewController.h"

#include "Controls/Control.h"
#include "NotificationCenter.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXAbstractButton;
class VXBaseSettings;
namespace ui {
class Slider;
}

// Posted after a brush preset was applied; the object is the document's clone-and-stamp
// settings whichever brush the popover edits.
extern const std::string kVXBrushControlPresetButtonPressedNotification;

// The brush settings popover of the painting tools: size (as a diameter), softness and
// opacity sliders, a grid of 18 presets (3 rows of 6) and the pen-pressure toggles. It
// edits the clone-and-stamp settings when opened in clone and stamp mode, the mask
// brush's otherwise; the choice is made when its view loads.
class VXBrushControlController : public VXViewController {
public:
    static constexpr int kRows = 3;
    static constexpr int kCols = 6;
    // Brush diameter per row, used from the last entry backwards; softness per column.
    static constexpr std::array<double, 3> kRowSize { 75, 150, 270 };
    static constexpr std::array<double, 6> kColSoftness { 0, 25, 75, 0, 25, 75 };
    static constexpr double kCellSize = 34;

    VXBrushControlController();
    ~VXBrushControlController() override;

    void loadView() override;
    void viewDidLoad() override;

    std::shared_ptr<VXBaseSettings> currentSettings() const { return m_currentSettings; }
    bool cloneAndStampMode() const { return m_cloneAndStampMode; }

    // Outlets.
    std::weak_ptr<ui::Slider> brushRadiusSlider;
    std::weak_ptr<ui::Slider> softnessSlider;
    std::weak_ptr<ui::Slider> opacitySlider;
    std::weak_ptr<VXAbstractButton> penAdjustRadiusButton;
    std::weak_ptr<VXAbstractButton> penAdjustOpacityButton;
    const std::vector<std::shared_ptr<VXAbstractButton>>& buttons() const { return m_buttons; }

    // Actions.
    void buttonPushed(ui::Control& sender);
    void penPressureRadiusButtonClick(ui::Control& sender);
    void penPressureOpacityButtonClick(ui::Control& sender);
    void sizeSliderDidChange(ui::Control& sender);
    void softnessSliderDidChange(ui::Control& sender);
    void opacitySliderDidChange(ui::Control& sender);

    // Keep the settings and the sliders together; the size slider shows the diameter.
    void setBrushRadius(double radius);
    void setSoftness(double softness);
    void setOpacity(double opacity);
    void validateSlidersValues();
    void deselectButtonExcept(const std::shared_ptr<VXAbstractButton>& button);
    void brushSettingsDidChange(const base::Notification& notification);

private:
    void buildPresetGrid(const ui::ViewPtr& buttonsView);

    std::shared_ptr<VXBaseSettings> m_currentSettings;
    bool m_cloneAndStampMode = false;
    std::vector<std::shared_ptr<VXAbstractButton>> m_buttons;
    std::optional<size_t> m_selectedIndex;
    ui::ViewPtr m_buttonsView;
};
