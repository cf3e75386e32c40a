#pragma once

#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColors.h"

#include "Event.h"
#include "Modal/MenuItem.h"
#include "View.h"

#include <cstdint>
#include <limits>
#include <memory>

class VXColorSelectionMenuRepresentable;

// Told when the user picks a background colour in a colour menu.
class VXColorSelectionMenuDelegate {
public:
    virtual ~VXColorSelectionMenuDelegate() = default;
    virtual void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable& menu,
                                                 const std::shared_ptr<VXColorSelectionMenuItem>& item, int64_t index)
    {
        (void)menu;
        (void)item;
        (void)index;
    }
};

// A menu of the background colours, one entry per colour of VXBackgroundColors in list
// order, each with a 20 x 20 point swatch. Choosing an entry ticks it, tells the delegate
// and remembers the index at once.
class VXColorSelectionMenuRepresentable : public ui::MenuItemTarget {
public:
    // The index that stands for "the saved choice".
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    // Ticks the entry at the index and no other (kNotFound: the remembered one); an index
    // outside the menu ticks nothing.
    virtual void selectItemWithIndex(int64_t index) = 0;
    // Shows the menu for the event over the sender's window; nothing when sender is null.
    virtual void show(const ui::ViewPtr& sender, const ui::EventPtr& event) = 0;
    virtual ui::MenuPtr menu() = 0;

    std::shared_ptr<VXColorSelectionMenuDelegate> selectionDelegate() const { return m_delegate.lock(); }
    void setSelectionDelegate(const std::shared_ptr<VXColorSelectionMenuDelegate>& delegate) { m_delegate = delegate; }

    // The action of every entry.
    void selectBackground(const ui::MenuItemPtr& sender);
    void notifySelectionOfItem(const std::shared_ptr<VXColorSelectionMenuItem>& item, int64_t index);

    bool respondsToMenuAction(const std::string& action) const override { return action == "selectBackground:"; }
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

    // Fills the menu; the title is the colour's name, or its localized text when asked.
    void buildItems(bool localizedTitles);

protected:
    void tickIndex(int64_t index);

private:
    std::weak_ptr<VXColorSelectionMenuDelegate> m_delegate;
};

class VXBackgroundColorSelectionMenu {
public:
    // Type 0: a plain menu (the canvas's context menu and the View menu's submenu); type 1:
    // the application's bright popover menu with localized titles. Other types give null.
    static std::shared_ptr<VXColorSelectionMenuRepresentable> menuWithType(
        uint64_t type, const std::shared_ptr<VXColorSelectionMenuDelegate>& delegate = nullptr);
    // A size-20-point swatch filled with the colour.
    static gfx::Image swatchImage(const gfx::Color& color);
};
