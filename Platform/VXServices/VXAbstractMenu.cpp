#include "VXAbstractMenu.h"

VXAbstractMenu::VXAbstractMenu(std::string title)
    : ui::Menu(std::move(title))
{
}

std::shared_ptr<VXAbstractMenu> VXAbstractMenu::create(std::string title)
{
    return std::make_shared<VXAbstractMenu>(std::move(title));
}

std::shared_ptr<VXAbstractMenuItem> VXAbstractMenu::addItemWithTitleKey(const std::string& titleKey,
                                                                        const std::string& action,
                                                                        const std::string& keyEquivalent)
{
    auto item = VXAbstractMenuItem::create(titleKey, action, keyEquivalent);
    addItem(item);
    return item;
}

namespace {

void relocalizeMenu(ui::Menu& menu, int depth)
{
    // Menus are trees; the depth guard only protects against a submenu cycle.
    if (depth > 64)
        return;
    for (const auto& item : menu.items()) {
        if (auto own = std::dynamic_pointer_cast<VXAbstractMenuItem>(item))
            own->setTitleKey(own->titleKey());
        if (auto submenu = item->submenu())
            relocalizeMenu(*submenu, depth + 1);
    }
}

} // namespace

void VXAbstractMenu::relocalize()
{
    relocalizeMenu(*this, 0);
}
