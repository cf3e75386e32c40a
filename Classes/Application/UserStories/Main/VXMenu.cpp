#include "Application/UserStories/Main/VXMenu.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Services/VXUnicodeService.h"

#include "Application.h"
#include "Document/DocumentController.h"
#include "Window.h"

VXMenu::VXMenu(std::string title)
    : VXAbstractMenu(std::move(title))
{
}

std::shared_ptr<VXMenu> VXMenu::create(std::string title)
{
    return std::make_shared<VXMenu>(std::move(title));
}

void VXMenu::setMainMenu(const std::shared_ptr<VXMenu>& menu)
{
    ui::Menu::setMainMenu(menu);
    if (!menu)
        return;
    std::weak_ptr<VXMenu> weak = menu;
    ui::Application::shared()->onKeyEquivalent = [weak](const ui::Event& event) {
        auto menu = weak.lock();
        return menu && menu->performKeyEquivalent(event);
    };
}

std::shared_ptr<VXMainModelProtocol> VXMenu::mainModel() const
{
    auto controller = ui::DocumentController::shared();
    auto document = controller ? controller->currentDocument() : nullptr;
    return std::dynamic_pointer_cast<VXMainModelProtocol>(document);
}

bool VXMenu::performKeyEquivalent(const ui::Event& event)
{
    // Computed before anything else so that every Command key lets the service learn the
    // layout.
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForEvent(event);
    // While a sheet shows, the window it belongs to takes no menu commands and no shortcuts.
    auto window = event.window() ? event.window() : ui::Application::shared()->keyWindow();
    if (window && (window->attachedSheet() || window->isSheet()))
        return false;
    if (ui::Menu::performKeyEquivalent(event))
        return true;
    return VXKeyEventService::executeWithMainModel(mainModel(), values);
}
