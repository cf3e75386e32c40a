#pragma once

#include "VXEffectWithOrientationViewController.h"
#include "VXToggleButton.h"

#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"

#include "Color.h"
#include "Modal/MenuItem.h"
#include "VXQSuperMenuItem.h"
#include "VXSView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class VXQSuperMenu;

namespace ui {
class ColorWell;
}

// A two-colour swatch: the top colour at the top edge running into the bottom colour at
// the bottom edge, inside a border. A missing colour shows as grey.
class GradientView : public ui::View {
public:
    explicit GradientView(ui::Rect frame = {});
    std::optional<gfx::Color> topColor() const { return m_topColor; }
    void setTopColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> bottomColor() const { return m_bottomColor; }
    void setBottomColor(std::optional<gfx::Color> color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    gfx::Color borderColor() const { return m_borderColor; }
    void setBorderColor(const gfx::Color& color);
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::optional<gfx::Color> m_topColor;
    std::optional<gfx::Color> m_bottomColor;
    double m_borderWidth = 1;
    gfx::Color m_borderColor = gfx::Color(0, 0, 0, 1);
};

// A presets menu entry showing its colour pair beside its title. The Custom entry has no
// colours and shows no swatch.
class VXBiColorMenuItem : public VXQSuperMenuItem {
public:
    using VXQSuperMenuItem::VXQSuperMenuItem;
    // initWithTitle:tag:topColor:bottomColor:selector:target:
    static std::shared_ptr<VXBiColorMenuItem> create(const std::string& title, int64_t tag, std::optional<gfx::Color> topColor,
                                                     std::optional<gfx::Color> bottomColor, const std::string& action,
                                                     const std::shared_ptr<base::Object>& target);
    std::optional<gfx::Color> topColor() const { return m_topColor; }
    std::optional<gfx::Color> bottomColor() const { return m_bottomColor; }
    std::shared_ptr<GradientView> gradientView() const { return m_gradientView.lock(); }

private:
    std::optional<gfx::Color> m_topColor;
    std::optional<gfx::Color> m_bottomColor;
    std::weak_ptr<GradientView> m_gradientView;
};

// A colour swatch the user clicks to change its colour.
class VXColorSwatchButton : public VXSView {
public:
    using VXSView::VXSView;
    std::function<void()> onClick;
    bool acceptsFirstMouse(const ui::Event*) override { return true; }
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    bool m_pressed = false;
};

// A check box that keeps its pushed state between clicks (ticked while pushed).
class VXCheckboxButton : public VXToggleButton {
public:
    using VXToggleButton::VXToggleButton;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
};

// The two-colour toning panel: a top and a bottom colour, each switched on and off by a
// check box and chosen in the shared colour panel, a blend between them and an overall
// amount, a menu of fifteen ready-made colour pairs in five groups and a Custom entry, and
// the button that puts the effect's gradient control on the canvas.
//
// The on/off values are written on one scale: 10 for on and 0 for off, whether a check box
// or a ready-made pair switches a colour on; any non-zero value reads as on.
class VXBiColorToningViewController : public VXEffectWithOrientationViewController, public ui::MenuItemTarget {
public:
    static constexpr double kColorEnabledValue = 10.0;

    VXBiColorToningViewController();
    ~VXBiColorToningViewController() override;

    // Outlets.
    std::weak_ptr<VXParamSliderView> amountSlider;
    std::weak_ptr<VXParamSliderView> blendSlider;
    std::weak_ptr<GradientView> presetView;
    std::weak_ptr<VXColorSwatchButton> topColorButton;
    std::weak_ptr<VXColorSwatchButton> bottomColorButton;
    std::weak_ptr<VXCheckboxButton> topColorCheckbox;
    std::weak_ptr<VXCheckboxButton> bottomColorCheckbox;
    std::weak_ptr<VXToggleButton> presetButton;

    // A plain flag here: the panel shows no selected look of its own.
    bool selected() const override { return m_plainSelected; }
    void setSelected(bool selected) override { m_plainSelected = selected; }

    void viewDidLoad() override;
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    void setupPresetsMenu();
    std::shared_ptr<VXQSuperMenu> presetsMenu() const { return m_presetsMenu; }
    void selectMenuItemWithTag(int64_t tag);
    void configureView();
    void updateUI();
    std::shared_ptr<VXEffectParameterProtocol> parameter(const std::string& identifier) const;

    // Actions.
    void presetButtonPressed(ui::Control& sender);
    void topColorButtonPressed();
    void bottomColorButtonPressed();
    void topColorCheckboxPressed(ui::Control& sender);
    void bottomColorCheckboxPressed(ui::Control& sender);
    // From the colour panel (through the side's colour well).
    void topColorChanged(const gfx::Color& color);
    void bottomColorChanged(const gfx::Color& color);
    // A colour pair (or Custom, tag 0) from the menu.
    void presetChoosen(const ui::MenuItem& item);

    void effectParameterDidChange(const base::Notification& notification) override;
    void effectDidResetParams(const base::Notification& notification) override;

    // The colour of a side from its hue, saturation and lightness parameters.
    gfx::Color colorOfSide(bool top) const;

    ui::Size preferredContentSize() override { return { 293, 157 }; }

    bool respondsToMenuAction(const std::string& action) const override { return action == "presetChoosen:"; }
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

private:
    void colorButtonPressed(bool top);
    void setColorOfSide(bool top, const gfx::Color& color);
    void setValue(const std::string& identifier, double value);

    std::shared_ptr<VXQSuperMenu> m_presetsMenu;
    std::map<std::string, std::shared_ptr<VXEffectParameterProtocol>> m_parametersDictionary;
    // The colour panel talks to a colour well; each side has one, active after its swatch
    // was clicked, so the last swatch clicked receives the panel's changes.
    std::shared_ptr<ui::ColorWell> m_topWell;
    std::shared_ptr<ui::ColorWell> m_bottomWell;
    bool m_plainSelected = false;
    bool m_loaded = false;
};
