#include "Application/UserStories/Topbar/VXTopbarView.h"

#include "Application/Window/VXWindow.h"
#include "Event.h"

VXTopbarView::VXTopbarView(ui::Rect frame)
    : VXAbstractBackgroundView(frame)
{
}

void VXTopbarView::mouseDown(const ui::Event& event)
{
    const bool controlHeld = (event.modifierFlags() & ui::ModifierFlags::Control) != 0;
    if (event.buttonNumber() == 0 && event.clickCount() == 2 && !controlHeld) {
        if (auto window = std::dynamic_pointer_cast<VXWindow>(this->window()))
            window->switchFitScreen();
        return;
    }
    VXAbstractBackgroundView::mouseDown(event);
}
