#include "VXSuperMenuItem.h"

#include "VXSuperMenu.h"

VXSuperMenuItem::VXSuperMenuItem(std::string title, std::string action, std::string keyEquivalent)
    : ui::MenuItem(std::move(title), std::move(action), std::move(keyEquivalent))
{
}

VXSuperMenuItemPtr VXSuperMenuItem::create(const std::string& title, const std::string& action,
                                           const std::shared_ptr<base::Object>& target)
{
    auto item = std::make_shared<VXSuperMenuItem>(title, action);
    item->setTarget(target);
    return item;
}

VXSuperMenuItemPtr VXSuperMenuItem::separatorItem()
{
    auto item = std::make_shared<VXSuperMenuItem>();
    item->m_isSeparator = true;
    // A plain menu window showing this item (a right-click menu) draws it as a line too.
    item->setSeparatorItem(true);
    return item;
}

std::shared_ptr<VXSuperMenu> VXSuperMenuItem::parentMenu() const
{
    return std::dynamic_pointer_cast<VXSuperMenu>(menu());
}
