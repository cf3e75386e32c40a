#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"

void VXTopbarToggleButton::mouseDown(const ui::Event& event)
{
    if (!isEnabled())
        return;
    m_pushedBeforePress = isPushed();
    m_inPress = true;
    VXButton::mouseDown(event);
}

void VXTopbarToggleButton::mouseUp(const ui::Event& event)
{
    // The base clears the pushed look and clicks when released inside.
    VXButton::mouseUp(event);
    if (m_inPress) {
        m_inPress = false;
        setPushed(m_pushedBeforePress);
    }
}

void VXTopbarToggleButton::performClick()
{
    if (!isEnabled())
        return;
    const bool before = m_inPress ? m_pushedBeforePress : isPushed();
    m_inPress = false;
    setPushed(!before);
    sendAction();
}
