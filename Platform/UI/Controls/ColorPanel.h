#pragma once

#include "Color.h"
#include "Control.h"
#include "Window.h"

#include <memory>

namespace ui {

class ColorWell;
class TextField;

// Hue, saturation and brightness, each from 0 to 1.
struct HSB {
    double hue = 0;
    double saturation = 0;
    double brightness = 0;
};

// A saturation-brightness square with a hue strip at its right. Dragging in either sends
// the action continuously; the value read is hsb().
class ColorPicker : public Control {
public:
    explicit ColorPicker(Rect frame = {});

    HSB hsb() const { return m_hsb; }
    void setHSB(HSB hsb);
    Rect squareRect() const;
    Rect hueRect() const;

    // The first click into the panel already picks.
    bool acceptsFirstMouse(const Event*) override { return true; }
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    enum class Region { None, Square, Hue };
    void track(Point local);

    HSB m_hsb;
    Region m_region = Region::None;
};

// The shared colour panel: a picker, a swatch and a hex field ("#RRGGBB"). A colour well
// attaches itself while active; every change the user makes goes to that well.
class ColorPanel : public Window {
public:
    ColorPanel();
    static std::shared_ptr<ColorPanel> shared();

    gfx::Color color() const { return m_color; }
    // Shows the colour without telling the well.
    void setColor(const gfx::Color& color);

    std::shared_ptr<ColorWell> attachedWell() const { return m_well.lock(); }
    void attachWell(const std::shared_ptr<ColorWell>& well);
    void detachWell(const ColorWell* well);

    const std::shared_ptr<ColorPicker>& picker() const { return m_picker; }
    const std::shared_ptr<TextField>& hexField() const { return m_hexField; }

    static HSB hsbFromColor(const gfx::Color& color);
    static gfx::Color colorFromHSB(HSB hsb, double alpha = 1.0);
    // "#RRGGBB" (alpha left out).
    static std::string hexString(const gfx::Color& color);

private:
    void build();
    void userChose(const gfx::Color& color);

    gfx::Color m_color = gfx::Color::whiteColor();
    std::weak_ptr<ColorWell> m_well;
    std::shared_ptr<ColorPicker> m_picker;
    std::shared_ptr<TextField> m_hexField;
    std::shared_ptr<View> m_swatch;
};

} // namespace ui
