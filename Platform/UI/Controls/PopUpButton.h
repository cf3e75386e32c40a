#pragma once

#include "Control.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class PopUpList;
class PopUpButton;

// One choice of a pop-up button.
struct PopUpItem {
    std::string title;
    int64_t tag = 0;
    base::Value representedObject;
    bool enabled = true;
};

// A button showing one item of a list; a press opens the list over the button (the
// selected item over the button's face) and a release on an item selects it and sends
// the action. A pull-down button always shows its first item as its title and lists the
// others below the button. The button's value is the selected index.
//
// The list is drawn by the button in its window until menus present it: a presenter set
// with setMenuPresenter takes over opening the list (it calls choose with the picked
// index, or not at all).
class PopUpButton : public Control {
public:
    explicit PopUpButton(Rect frame = {}, bool pullsDown = false);

    bool pullsDown() const { return m_pullsDown; }
    void setPullsDown(bool pullsDown);

    // --- Items
    const std::vector<PopUpItem>& items() const { return m_items; }
    int numberOfItems() const { return int(m_items.size()); }
    void addItem(PopUpItem item);
    void addItemWithTitle(const std::string& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void insertItem(PopUpItem item, int index);
    void removeItemAtIndex(int index);
    void removeAllItems();
    // Null when the index is out of range.
    const PopUpItem* itemAtIndex(int index) const;
    PopUpItem* itemAtIndex(int index);
    std::string itemTitleAtIndex(int index) const;
    int indexOfItemWithTitle(const std::string& title) const;
    int indexOfItemWithTag(int64_t tag) const;
    int indexOfItemWithRepresentedObject(const base::Value& object) const;

    // --- Selection (-1: none)
    int indexOfSelectedItem() const { return m_selected; }
    const PopUpItem* selectedItem() const { return itemAtIndex(m_selected); }
    void selectItemAtIndex(int index);
    // False (selection unchanged) when no item has the tag or title.
    bool selectItemWithTag(int64_t tag);
    bool selectItemWithTitle(const std::string& title);
    // The selected item's tag, -1 without a selection.
    int64_t selectedTag() const;
    std::string titleOfSelectedItem() const;
    // What the face shows: the selected title, or the first item's for a pull-down.
    std::string title() const;
    void setObjectValue(const base::Value& value) override;

    // --- The open list
    bool isMenuOpen() const { return m_list != nullptr; }
    // Opens the list (as a press does).
    void openMenu();
    void closeMenu();
    // Picks an item as the user does: selects it (not for a pull-down's title), sends the action.
    void chooseItemAtIndex(int index);

    using MenuPresenter = std::function<void(PopUpButton& button, std::function<void(int index)> choose)>;
    static void setMenuPresenter(MenuPresenter presenter);

    Size intrinsicContentSize() const;
    void mouseDown(const Event& event) override;
    void keyDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void viewWillMoveToWindow(const std::shared_ptr<Window>& window) override;

private:
    bool trackListEvent(const Event& event);

    std::vector<PopUpItem> m_items;
    int m_selected = -1;
    bool m_pullsDown = false;
    std::shared_ptr<PopUpList> m_list;
    bool m_listDragged = false;
    bool m_listReleasedOnce = false;
};

// The open list of a pop-up button, drawn over the window's content.
class PopUpList : public View {
public:
    PopUpList(Rect frame, std::vector<std::string> titles, std::vector<bool> enabled, int firstIndex);

    static constexpr double RowHeight = 20;
    // The item index at a point in window coordinates, -1 for none.
    int indexAtWindowPoint(Point point) const;
    int highlightedIndex() const { return m_highlighted; }
    void setHighlightedIndex(int index);
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::vector<std::string> m_titles;
    std::vector<bool> m_enabled;
    int m_firstIndex; // the item index of the first row
    int m_highlighted = -1;
};

} // namespace ui
