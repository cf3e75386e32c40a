#pragma once

#include "Color.h"
#include "Control.h"

namespace ui {

// A swatch of a colour. A click activates it: the shared colour panel opens with the
// well's colour and sends each change back here, which sets the colour and sends the
// action (continuously, while the user drags in the panel). Only one well is active at a
// time; a second click deactivates it.
class ColorWell : public Control {
public:
    explicit ColorWell(Rect frame = {}, gfx::Color color = gfx::Color::whiteColor());
    ~ColorWell() override;

    gfx::Color color() const { return m_color; }
    void setColor(const gfx::Color& color);

    bool isActive() const { return m_active; }
    void activate();
    void deactivate();
    // From the panel: the user picked a colour.
    void takeColorFromPanel(const gfx::Color& color);

    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void keyDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    gfx::Color m_color;
    bool m_active = false;
    bool m_pressed = false;
};

} // namespace ui
