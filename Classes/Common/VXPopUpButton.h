#pragma once

#include "Modal/Menu.h"
#include "VXButton.h"

#include <cstdint>

// A button that opens a pop-up menu and shows the selected item as its title (the
// discrete effect parameters). It is its menu's delegate and every item's target; choosing
// an item selects it and sends the button's action.
class VXPopUpButton : public VXButton, public ui::MenuDelegate, public ui::MenuItemTarget {
public:
    // The action identifier the menu items carry.
    static const std::string kOnPopUpMenuItemAction;

    explicit VXPopUpButton(ui::Rect frame = {}, std::string title = {});

    // After the interface has set the menu: extra width 10, delegate and item actions,
    // first item selected, title on the left, size measured.
    void awakeFromNib();

    ui::MenuPtr popUpMenu() const { return m_popUpMenu; }
    void setPopUpMenu(const ui::MenuPtr& menu);

    ui::MenuItemPtr selectedItem() const { return m_selectedItem; }
    // The previous item goes off and this one on; the tag and title follow it. A null
    // item does nothing.
    void setSelectedItem(const ui::MenuItemPtr& item);
    int64_t selectedTag() const { return m_selectedTag; }
    // Selects the menu's first item with the tag; nothing when no item has it.
    void selectItemWithTag(int64_t tag);

    // The measured content size, reported as the intrinsic size.
    ui::Size size() const { return m_size; }
    ui::Size additionalSize() const { return m_additionalSize; }
    void setAdditionalSize(ui::Size size) { m_additionalSize = size; }
    // Measures the button with every item's title; the largest width and height plus
    // additionalSize become the size. The selection is left as it was.
    void updateSize();
    ui::Size intrinsicContentSize() const override { return m_size; }

    // The items' action: an item of this button's menu is selected and the action sent.
    void onPopUpMenuItem(ui::MenuItem& sender);

    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

    // ui::MenuDelegate
    void menuDidClose(ui::Menu& menu) override;
    // ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

private:
    void adoptMenu();

    ui::MenuPtr m_popUpMenu;
    ui::MenuItemPtr m_selectedItem;
    int64_t m_selectedTag = 0;
    ui::Size m_size;
    ui::Size m_additionalSize;
    bool m_menuShownByPress = false;
};
