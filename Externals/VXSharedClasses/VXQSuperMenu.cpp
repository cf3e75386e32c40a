#include "VXQSuperMenu.h"

VXQSuperMenu::VXQSuperMenu(std::string title)
    : VXSuperMenu(std::move(title))
{
}

std::shared_ptr<VXSuperPopoverController> VXQSuperMenu::popoverControllerForSender(const ui::ViewPtr& sender)
{
    return VXSuperMenu::popoverControllerForSender(sender);
}
