#include "VXGreenHighlightButton.h"

VXGreenHighlightButton::VXGreenHighlightButton(ui::Rect frame, std::string title)
    : VXAbstractButton(frame, std::move(title))
{
    VXGreenHighlightButton::commonInit();
}

void VXGreenHighlightButton::commonInit()
{
    VXAbstractButton::commonInit();
    setMouseOverTitleColor(gfx::Color::fromDeviceRGBA(45 / 255.0, 200 / 255.0, 194 / 255.0, 1));
}
