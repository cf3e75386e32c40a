#pragma once

#include "VXSuperMenuItem.h"

// The application's popover menu item. An item of exactly this class names itself
// VXSuperMenuItem, so the menu draws it as a plain row; a further subclass names itself.
class VXQSuperMenuItem : public VXSuperMenuItem {
public:
    VXQSuperMenuItem(std::string title = {}, std::string action = {}, std::string keyEquivalent = {});
    // initWithTitle:withSelector:withTarget:
    static std::shared_ptr<VXQSuperMenuItem> create(const std::string& title, const std::string& action,
                                                    const std::shared_ptr<base::Object>& target);

    std::string className() const override;
};
