#include "VXMultiLineTextField.h"

#include "Controls/ControlTheme.h"
#include "Text.h"

VXMultiLineTextField::VXMultiLineTextField(ui::Rect frame)
    : ui::TextField(frame)
{
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    setDrawsBackground(false);
}

void VXMultiLineTextField::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    if (drawsBackground() && backgroundColor()) {
        context.setFillColor(*backgroundColor());
        context.fillRect(bounds());
    }
    gfx::TextStyle style;
    style.font = font();
    style.color = textColor() && isEnabled() ? *textColor() : ui::ControlTheme::defaultText(context, bounds(), isEnabled());
    style.alignment = alignment();
    style.wraps = true;
    gfx::Text::draw(context, stringValue(), bounds().insetBy(2, 0), style);
}
