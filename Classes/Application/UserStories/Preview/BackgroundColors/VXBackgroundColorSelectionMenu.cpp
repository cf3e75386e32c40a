#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColorSelectionMenu.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Common/QWCommon.h"
#include "Modal/Menu.h"
#include "VXAbstractMenuItem.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXSLocalization.h"
#include "Window.h"

#include <algorithm>

namespace {

// The plain menu (type 0).
class VXColorSelectionMenuSimple : public VXMenu, public VXColorSelectionMenuRepresentable {
public:
    VXColorSelectionMenuSimple() { }
    void selectItemWithIndex(int64_t index) override { tickIndex(index); }
    void show(const ui::ViewPtr& sender, const ui::EventPtr& event) override
    {
        auto window = sender ? sender->window() : nullptr;
        if (!window || !event)
            return;
        ui::Menu::popUpContextMenu(std::dynamic_pointer_cast<ui::Menu>(shared_from_this()), *event, window->contentView());
    }
    ui::MenuPtr menu() override { return std::dynamic_pointer_cast<ui::Menu>(shared_from_this()); }
};

// The bright popover menu (type 1).
class VXColorSelectionMenuCustom : public VXQSuperMenu, public VXColorSelectionMenuRepresentable {
public:
    void selectItemWithIndex(int64_t index) override { tickIndex(index); }
    void show(const ui::ViewPtr& sender, const ui::EventPtr& event) override { VXQSuperMenu::show(sender, event); }
    ui::MenuPtr menu() override { return std::dynamic_pointer_cast<ui::Menu>(shared_from_this()); }
};

} // namespace

gfx::Image VXBackgroundColorSelectionMenu::swatchImage(const gfx::Color& color)
{
    gfx::Image swatch(40, 40, gfx::PixelFormat::RGBA8, 2.0);
    swatch.fill(color);
    return swatch;
}

std::shared_ptr<VXColorSelectionMenuRepresentable> VXBackgroundColorSelectionMenu::menuWithType(
    uint64_t type, const std::shared_ptr<VXColorSelectionMenuDelegate>& delegate)
{
    std::shared_ptr<VXColorSelectionMenuRepresentable> made;
    if (type == 0) {
        auto menu = std::make_shared<VXColorSelectionMenuSimple>();
        menu->buildItems(false);
        made = menu;
    } else if (type == 1) {
        auto menu = std::make_shared<VXColorSelectionMenuCustom>();
        QWCommon::setupMenuWithBrightStyle(menu);
        menu->buildItems(true);
        made = menu;
    }
    if (made)
        made->setSelectionDelegate(delegate);
    return made;
}

void VXColorSelectionMenuRepresentable::buildItems(bool localizedTitles)
{
    auto owner = menu();
    auto target = std::dynamic_pointer_cast<base::Object>(owner);
    for (const auto& colour : VXBackgroundColors::colorItems()) {
        ui::MenuItemPtr item;
        if (localizedTitles) {
            item = std::make_shared<VXQSuperMenuItem>(VXSLocalization::localizedStringForKey(colour->name()),
                                                      "selectBackground:", "");
        } else {
            auto plain = VXAbstractMenuItem::create(colour->name(), "selectBackground:", "");
            plain->setTitle(colour->name());
            item = plain;
        }
        item->setTarget(target);
        if (colour->color())
            item->setImage(VXBackgroundColorSelectionMenu::swatchImage(*colour->color()));
        item->setRepresentedObject(colour);
        owner->addItem(item);
    }
}

void VXColorSelectionMenuRepresentable::tickIndex(int64_t index)
{
    auto owner = menu();
    if (!owner || owner->items().empty())
        return;
    if (index == kNotFound)
        index = VXBackgroundColors::savedSelectedColorIndex();
    const auto& items = owner->items();
    for (size_t position = 0; position < items.size(); ++position)
        items[position]->setState(static_cast<int64_t>(position) == index ? ui::ControlState::On : ui::ControlState::Off);
}

void VXColorSelectionMenuRepresentable::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action != "selectBackground:")
        return;
    selectBackground(std::dynamic_pointer_cast<ui::MenuItem>(sender.shared_from_this()));
}

void VXColorSelectionMenuRepresentable::selectBackground(const ui::MenuItemPtr& sender)
{
    auto owner = menu();
    if (!sender || !owner)
        return;
    const auto& items = owner->items();
    auto found = std::find(items.begin(), items.end(), sender);
    if (found == items.end())
        return;
    const auto index = static_cast<int64_t>(found - items.begin());
    selectItemWithIndex(index);
    notifySelectionOfItem(VXBackgroundColors::itemAtIndex(index), index);
    VXBackgroundColors::saveSelectedColorIndex(index);
}

void VXColorSelectionMenuRepresentable::notifySelectionOfItem(const std::shared_ptr<VXColorSelectionMenuItem>& item,
                                                              int64_t index)
{
    auto delegate = selectionDelegate();
    if (item && delegate)
        delegate->colorSelectionMenuDidSelectItem(*this, item, index);
}
