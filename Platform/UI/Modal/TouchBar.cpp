#include "TouchBar.h"

namespace ui {

namespace {

bool& automaticCustomizeFlag()
{
    static bool enabled = false;
    return enabled;
}

} // namespace

void TouchBar::addTemplateItem(const TouchBarItemPtr& item)
{
    if (!item)
        return;
    for (auto& existing : m_templateItems) {
        if (existing->identifier() == item->identifier()) {
            existing = item;
            return;
        }
    }
    m_templateItems.push_back(item);
}

TouchBarItemPtr TouchBar::itemForIdentifier(const std::string& identifier)
{
    if (TouchBarItem::isSpaceIdentifier(identifier) || identifier == TouchBarItemIdentifierOtherItemsProxy)
        return nullptr;
    for (auto& item : m_templateItems) {
        if (item->identifier() == identifier)
            return item;
    }
    if (auto it = m_madeItems.find(identifier); it != m_madeItems.end())
        return it->second;
    auto d = delegate();
    if (!d)
        return nullptr;
    auto item = d->touchBarMakeItemForIdentifier(*this, identifier);
    if (item)
        m_madeItems[identifier] = item;
    return item;
}

std::vector<TouchBarItemPtr> TouchBar::items()
{
    std::vector<TouchBarItemPtr> result;
    for (auto& identifier : m_defaultIdentifiers) {
        if (auto item = itemForIdentifier(identifier))
            result.push_back(item);
    }
    return result;
}

bool TouchBar::isAutomaticCustomizeTouchBarMenuItemEnabled()
{
    return automaticCustomizeFlag();
}

void TouchBar::setAutomaticCustomizeTouchBarMenuItemEnabled(bool enabled)
{
    automaticCustomizeFlag() = enabled;
}

TouchBarPtr TouchBarProvider::touchBar()
{
    if (!m_made) {
        m_touchBar = makeTouchBar();
        m_made = true;
    }
    return m_touchBar;
}

void TouchBarProvider::setTouchBar(const TouchBarPtr& bar)
{
    m_touchBar = bar;
    m_made = bar != nullptr;
}

} // namespace ui
