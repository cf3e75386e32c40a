#include "ColorWell.h"

#include "ColorPanel.h"
#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "KeyInput.h"

namespace ui {

ColorWell::ColorWell(Rect frame, gfx::Color color)
    : Control(frame)
    , m_color(color)
{
    setContinuous(true);
    Control::setObjectValue(color.hexString());
}

ColorWell::~ColorWell() = default;

void ColorWell::setColor(const gfx::Color& color)
{
    m_color = color;
    Control::setObjectValue(color.hexString());
    if (m_active)
        ColorPanel::shared()->setColor(color);
}

void ColorWell::activate()
{
    if (m_active)
        return;
    auto panel = ColorPanel::shared();
    if (auto previous = panel->attachedWell())
        previous->deactivate();
    m_active = true;
    panel->attachWell(self<ColorWell>());
    panel->setColor(m_color);
    panel->orderFront();
    setNeedsDisplay(true);
}

void ColorWell::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    ColorPanel::shared()->detachWell(this);
    setNeedsDisplay(true);
}

void ColorWell::takeColorFromPanel(const gfx::Color& color)
{
    m_color = color;
    Control::setObjectValue(color.hexString());
    auto keep = self<ColorWell>();
    if (isContinuous())
        sendAction();
}

void ColorWell::mouseDown(const Event&)
{
    if (isEnabled())
        m_pressed = true;
}

void ColorWell::mouseUp(const Event& event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (!bounds().contains(convertPointFromView(event.locationInWindow(), nullptr)))
        return;
    if (m_active)
        deactivate();
    else
        activate();
}

void ColorWell::keyDown(const Event& event)
{
    if (isEnabled() && Key::firstCharacter(event) == Key::Space) {
        m_active ? deactivate() : activate();
        return;
    }
    Control::keyDown(event);
}

void ColorWell::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    ControlTheme::drawBezel(context, b, 5, ControlTheme::controlFill(), m_active ? ControlTheme::accent() : ControlTheme::controlBorder());
    Rect swatch = b.insetBy(5, 5);
    if (m_color.alpha() < 1) {
        // A split swatch shows the colour over dark and light.
        context.setFillColor(gfx::Color::white(0.85));
        context.fillRect(Rect(swatch.x(), swatch.y(), swatch.width() / 2, swatch.height()));
        context.setFillColor(gfx::Color::white(0.1));
        context.fillRect(Rect(swatch.midX(), swatch.y(), swatch.width() / 2, swatch.height()));
    }
    context.setFillColor(isEnabled() ? m_color : m_color.withAlpha(m_color.alpha() * 0.5));
    context.fillPath(gfx::Path::roundedRect(swatch, 2, 2));
    drawFocusRingIfNeeded(context, b, 5);
}

} // namespace ui
