#include "TouchBarItem.h"

#include "TouchBar.h"

#include <algorithm>

namespace ui {

const std::string TouchBarItemIdentifierFixedSpaceSmall = "TouchBarItemIdentifierFixedSpaceSmall";
const std::string TouchBarItemIdentifierFixedSpaceLarge = "TouchBarItemIdentifierFixedSpaceLarge";
const std::string TouchBarItemIdentifierFlexibleSpace = "TouchBarItemIdentifierFlexibleSpace";
const std::string TouchBarItemIdentifierOtherItemsProxy = "TouchBarItemIdentifierOtherItemsProxy";

TouchBarItem::TouchBarItem(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

bool TouchBarItem::isSpaceIdentifier(const std::string& identifier)
{
    return identifier == TouchBarItemIdentifierFixedSpaceSmall || identifier == TouchBarItemIdentifierFixedSpaceLarge
        || identifier == TouchBarItemIdentifierFlexibleSpace;
}

GroupTouchBarItem::GroupTouchBarItem(std::string identifier)
    : TouchBarItem(std::move(identifier))
    , m_bar(std::make_shared<TouchBar>())
{
}

std::shared_ptr<GroupTouchBarItem> GroupTouchBarItem::groupItemWithIdentifier(std::string identifier,
                                                                              const std::vector<TouchBarItemPtr>& items)
{
    auto group = std::make_shared<GroupTouchBarItem>(std::move(identifier));
    std::vector<std::string> ids;
    for (auto& item : items) {
        if (!item)
            continue;
        group->m_bar->addTemplateItem(item);
        ids.push_back(item->identifier());
    }
    group->m_bar->setDefaultItemIdentifiers(ids);
    return group;
}

void ButtonTouchBarItem::press()
{
    if (!enabled)
        return;
    auto keep = self<ButtonTouchBarItem>();
    if (buttonType == TouchBarButtonType::PushOnPushOff || buttonType == TouchBarButtonType::Toggle)
        state = state == ControlState::On ? ControlState::Off : ControlState::On;
    if (onPress) {
        auto press = onPress;
        press(*this);
    }
}

void ButtonTouchBarItem::touchDown()
{
    if (!enabled || !sendsActionOnPressAndRelease)
        return;
    auto keep = self<ButtonTouchBarItem>();
    state = ControlState::On;
    if (onPress) {
        auto press = onPress;
        press(*this);
    }
}

void ButtonTouchBarItem::touchUp()
{
    if (!enabled)
        return;
    if (!sendsActionOnPressAndRelease) {
        press();
        return;
    }
    auto keep = self<ButtonTouchBarItem>();
    state = ControlState::Off;
    if (onPress) {
        auto press = onPress;
        press(*this);
    }
}

void SliderTouchBarItem::setDoubleValue(double value)
{
    m_value = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

void SliderTouchBarItem::slide(double value)
{
    auto keep = self<SliderTouchBarItem>();
    setDoubleValue(value);
    if (onValueChange) {
        auto report = onValueChange;
        report(*this);
    }
}

long SegmentedControlTouchBarItem::selectedSegment() const
{
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].selected)
            return static_cast<long>(i);
    }
    return -1;
}

void SegmentedControlTouchBarItem::tapSegment(size_t index)
{
    if (index >= segments.size() || !segments[index].enabled)
        return;
    auto keep = self<SegmentedControlTouchBarItem>();
    switch (tracking) {
    case Tracking::SelectOne:
        for (size_t i = 0; i < segments.size(); ++i)
            segments[i].selected = i == index;
        break;
    case Tracking::SelectAny:
        segments[index].selected = !segments[index].selected;
        break;
    case Tracking::Momentary:
        break;
    }
    if (onSelect) {
        auto report = onSelect;
        report(*this, index);
    }
}

void ScrubberTouchBarItem::setSelectedIndex(long index)
{
    m_selected = index >= 0 && static_cast<size_t>(index) < count() ? index : -1;
}

void ScrubberTouchBarItem::tapItem(size_t index)
{
    if (index >= count())
        return;
    auto keep = self<ScrubberTouchBarItem>();
    m_selected = static_cast<long>(index);
    if (onSelect) {
        auto report = onSelect;
        report(*this, index);
    }
}

} // namespace ui
