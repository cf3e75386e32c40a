#include "VXPopUpButton.h"

#include <algorithm>

const std::string VXPopUpButton::kOnPopUpMenuItemAction = "onPopUpMenuItem:";

VXPopUpButton::VXPopUpButton(ui::Rect frame, std::string title)
    : VXButton(frame, std::move(title))
{
}

void VXPopUpButton::awakeFromNib()
{
    m_additionalSize = { 10, 0 };
    adoptMenu();
    if (m_popUpMenu && m_popUpMenu->numberOfItems() > 0)
        setSelectedItem(m_popUpMenu->itemAtIndex(0));
    setAlignment(gfx::TextAlignment::Left);
    updateSize();
}

void VXPopUpButton::setPopUpMenu(const ui::MenuPtr& menu)
{
    if (menu == m_popUpMenu)
        return;
    m_popUpMenu = menu;
    adoptMenu();
    updateSize();
}

void VXPopUpButton::adoptMenu()
{
    if (!m_popUpMenu)
        return;
    auto self = std::dynamic_pointer_cast<VXPopUpButton>(weak_from_this().lock());
    if (!self)
        return; // not owned by a shared pointer yet: nothing can refer to it
    m_popUpMenu->setDelegate(std::static_pointer_cast<ui::MenuDelegate>(self));
    for (auto& item : m_popUpMenu->items()) {
        item->setTarget(self);
        item->setAction(kOnPopUpMenuItemAction);
    }
}

void VXPopUpButton::setSelectedItem(const ui::MenuItemPtr& item)
{
    if (!item || item == m_selectedItem)
        return;
    if (m_selectedItem)
        m_selectedItem->setState(ui::ControlState::Off);
    m_selectedItem = item;
    item->setState(ui::ControlState::On);
    m_selectedTag = item->tag();
    setTitle(item->title());
}

void VXPopUpButton::selectItemWithTag(int64_t tag)
{
    if (!m_popUpMenu)
        return;
    if (auto item = m_popUpMenu->itemWithTag(tag))
        setSelectedItem(item);
}

void VXPopUpButton::updateSize()
{
    // Each item's title is measured on the button itself; the title shown before is put
    // back afterwards, so measuring never changes what is selected.
    const std::string shownTitle = title();
    double width = 0, height = 0;
    if (m_popUpMenu) {
        for (auto& item : m_popUpMenu->items()) {
            setTitle(item->title());
            ui::Size measured = VXButton::intrinsicContentSize();
            width = std::max(width, measured.width);
            height = std::max(height, measured.height);
        }
    }
    setTitle(shownTitle);
    m_size = { width + m_additionalSize.width, height + m_additionalSize.height };
    invalidateIntrinsicContentSize();
}

void VXPopUpButton::onPopUpMenuItem(ui::MenuItem& sender)
{
    if (!m_popUpMenu || sender.menu() != m_popUpMenu)
        return;
    auto item = std::static_pointer_cast<ui::MenuItem>(sender.shared_from_this());
    setSelectedItem(item);
    sendAction();
}

void VXPopUpButton::mouseDown(const ui::Event& event)
{
    ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (!buttonEnabled() || !bounds().contains(p))
        return;
    VXButton::mouseDown(event);
    if (!m_popUpMenu)
        return;
    m_menuShownByPress = true;
    ui::Rect b = bounds();
    ui::Point corner { b.x(), isFlipped() ? b.y() : b.y() + b.height() };
    m_popUpMenu->popUpMenuPositioningItem(m_popUpMenu->itemWithTag(m_selectedTag), corner, self<ui::View>());
}

void VXPopUpButton::mouseDragged(const ui::Event& event)
{
    // The open menu follows the pointer; the button keeps its pushed look meanwhile.
    if (!m_menuShownByPress)
        VXButton::mouseDragged(event);
}

void VXPopUpButton::mouseUp(const ui::Event& event)
{
    // Releasing the press that opened the menu chooses nothing here: the menu does.
    if (m_menuShownByPress) {
        m_menuShownByPress = false;
        return;
    }
    VXButton::mouseUp(event);
}

void VXPopUpButton::menuDidClose(ui::Menu&)
{
    setPushed(false);
}

bool VXPopUpButton::respondsToMenuAction(const std::string& action) const
{
    return action == kOnPopUpMenuItemAction;
}

void VXPopUpButton::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == kOnPopUpMenuItemAction)
        onPopUpMenuItem(sender);
}
