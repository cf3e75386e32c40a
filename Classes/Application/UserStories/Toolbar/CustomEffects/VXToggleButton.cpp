#include "VXToggleButton.h"

#include "Controls/ControlTheme.h"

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
    VXTopbarToggleButton::draw(dirtyRect, context);
}
