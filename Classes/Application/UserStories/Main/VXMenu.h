#pragma once

#include "VXAbstractMenu.h"

#include <memory>
#include <string>

class VXMainModelProtocol;

// The application's main menu. A key no view of the key window took goes first to the
// menu's own key equivalents and then to the shortcut dispatcher with the current
// document. Every key passes through the unicode service on the way, so the first Command
// key teaches it the keyboard layout.
class VXMenu : public VXAbstractMenu {
public:
    explicit VXMenu(std::string title = {});
    static std::shared_ptr<VXMenu> create(std::string title = {});

    // Makes the menu the application's main menu, answering key equivalents through
    // performKeyEquivalent below.
    static void setMainMenu(const std::shared_ptr<VXMenu>& menu);

    // The shared document controller's current document, or null.
    std::shared_ptr<VXMainModelProtocol> mainModel() const;

    bool performKeyEquivalent(const ui::Event& event);
};
