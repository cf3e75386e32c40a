#pragma once

#include "VXSuperMenu.h"

// The application's popover menu: behaves as the services menu.
class VXQSuperMenu : public VXSuperMenu {
public:
    explicit VXQSuperMenu(std::string title = {});

    // A services popover controller around contentController() for the sender's window.
    std::shared_ptr<VXSuperPopoverController> popoverControllerForSender(const ui::ViewPtr& sender) override;
};
