#pragma once

#include "VXAbstractMenuItem.h"

#include "Modal/Menu.h"

#include <memory>
#include <string>

// The services component's menu class, base of the application's main menu. Items added
// by key come out as localized VXAbstractMenuItem items, and every item of the menu and
// its submenus can be retitled for the current language at once.
class VXAbstractMenu : public ui::Menu {
public:
    explicit VXAbstractMenu(std::string title = {});
    static std::shared_ptr<VXAbstractMenu> create(std::string title = {});

    // Makes, adds and returns a VXAbstractMenuItem titled with the key's localized text.
    std::shared_ptr<VXAbstractMenuItem> addItemWithTitleKey(const std::string& titleKey, const std::string& action,
                                                            const std::string& keyEquivalent = {});
    // Retitles every VXAbstractMenuItem here and in the submenus from its key.
    void relocalize();
};
