#pragma once

#include "Modal/TouchBar.h"
#include "Modal/TouchBarItem.h"

#include <memory>
#include <string>

namespace solvane_test {

// A button in one of the groups of a touch bar, or null where the bar has no such group or
// the group no such button.
inline std::shared_ptr<ui::ButtonTouchBarItem> touchBarGroupButton(const ui::TouchBarPtr& bar, const std::string& group,
                                                                   const std::string& identifier)
{
    auto found = bar ? std::dynamic_pointer_cast<ui::GroupTouchBarItem>(bar->itemForIdentifier(group)) : nullptr;
    auto items = found ? found->groupTouchBar() : nullptr;
    return items ? std::dynamic_pointer_cast<ui::ButtonTouchBarItem>(items->itemForIdentifier(identifier)) : nullptr;
}

} // namespace solvane_test
