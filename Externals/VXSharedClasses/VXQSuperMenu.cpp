#include "VXQSuperMenu.h"

#include "VXQSuperPopoverController.h"
#include "VXSharedBuild.h"

VXQSuperMenu::VXQSuperMenu(std::string title)
    : VXSuperMenu(std::move(title))
{
}

std::shared_ptr<VXSuperPopoverController> VXQSuperMenu::popoverControllerForSender(const ui::ViewPtr& sender)
{
    if (VXSharedBuild::isExtensionBuild())
        return std::make_shared<VXQSuperPopoverController>(contentController(), sender ? sender->window() : nullptr);
    return VXSuperMenu::popoverControllerForSender(sender);
}

ui::Application::MonitorToken VXQSuperMenu::mouseMoveMonitor()
{
    if (VXSharedBuild::isExtensionBuild())
        return nullptr;
    return VXSuperMenu::mouseMoveMonitor();
}
