#pragma once

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Modal/Menu.h"

#include <memory>

namespace solvane_test {

// The application's menu bar and its controller, as the running application has them, for
// as long as this lives.
class InstalledMainMenu {
public:
    InstalledMainMenu()
        : m_controller(VXMainMenuController::create())
    {
        VXMenu::setMainMenu(m_controller->mainMenu());
    }
    ~InstalledMainMenu()
    {
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
    }
    InstalledMainMenu(const InstalledMainMenu&) = delete;
    InstalledMainMenu& operator=(const InstalledMainMenu&) = delete;

    const std::shared_ptr<VXMainMenuController>& controller() const { return m_controller; }

private:
    std::shared_ptr<VXMainMenuController> m_controller;
};

} // namespace solvane_test
