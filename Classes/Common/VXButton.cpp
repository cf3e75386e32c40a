#include "VXButton.h"

VXButton::VXButton(ui::Rect frame, std::string title)
    : VXAbstractButton(frame, std::move(title))
{
    VXButton::commonInit();
}

void VXButton::commonInit()
{
    VXAbstractButton::commonInit();
    setTitleTextOffset({ 0, 2 });
}
