#pragma once

#include "VXSuperMenu.h"

// The application's popover menu: behaves as the services menu. In the extension build its
// popover is the application's own controller (shown as a system popover there) and it does
// not follow the mouse's movement.
class VXQSuperMenu : public VXSuperMenu {
public:
    explicit VXQSuperMenu(std::string title = {});

    // A popover controller around contentController() for the sender's window: the
    // services one, or a VXQSuperPopoverController in the extension build.
    std::shared_ptr<VXSuperPopoverController> popoverControllerForSender(const ui::ViewPtr& sender) override;
    // The base's monitor; none in the extension build.
    ui::Application::MonitorToken mouseMoveMonitor() override;
};
