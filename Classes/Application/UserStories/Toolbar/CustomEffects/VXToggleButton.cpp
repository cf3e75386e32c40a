#include "VXToggleButton.h"

#include "Controls/ControlTheme.h"

void VXToggleButton::mouseDown(const ui::Event& event)
{
    if (!isEnabled())
        return;
    m_pushedBeforePress = isPushed();
    m_inPress = true;
    VXButton::mouseDown(event);
}

void VXToggleButton::mouseUp(const ui::Event& event)
{
    // The base clears the pushed look and clicks when released inside.
    VXButton::mouseUp(event);
    if (m_inPress) {
        m_inPress = false;
        setPushed(m_pushedBeforePress);
    }
}

void VXToggleButton::performClick()
{
    if (!isEnabled())
        return;
    const bool before = m_inPress ? m_pushedBeforePress : isPushed();
    m_inPress = false;
    setPushed(!before);
    sendAction();
}

void VXToggleButton::setFramed(bool framed)
{
    m_framed = framed;
    setNeedsDisplay(true);
}

void VXToggleButton::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    if (m_framed) {
        gfx::Color accent = ui::ControlTheme::accent();
        gfx::Color fill = isPushed() ? gfx::Color(accent.red(), accent.green(), accent.blue(), 0.35) : ui::ControlTheme::controlFill();
        gfx::Color border = isPushed() ? accent : ui::ControlTheme::controlBorder();
        if (!isEnabled())
            border = fill;
        ui::ControlTheme::drawBezel(context, bounds().insetBy(0.5, 0.5), 5, fill, border);
    }
    VXButton::draw(dirtyRect, context);
}
