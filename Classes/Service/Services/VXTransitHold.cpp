#include "Service/Services/VXTransitHold.h"

#include "Log.h"
#include "Service/Services/VXAppStateProtocol.h"

std::shared_ptr<VXTransitHold> VXTransitHold::take(const std::shared_ptr<VXAppStateProtocol>& state, std::string tag)
{
    return std::shared_ptr<VXTransitHold>(new VXTransitHold(state, std::move(tag)));
}

VXTransitHold::VXTransitHold(const std::shared_ptr<VXAppStateProtocol>& state, std::string tag)
    : m_state(state)
    , m_tag(std::move(tag))
{
    if (state && state->currentMode() == kVXModeTransit) {
        state->transitRetain(m_tag);
        m_held = true;
    }
}

VXTransitHold::~VXTransitHold()
{
    if (m_held) {
        VXLogWarning("a transit hold was dropped without its release; releasing it now ", m_tag);
        release();
    }
}

void VXTransitHold::release()
{
    if (!m_held)
        return;
    m_held = false;
    if (auto state = m_state.lock())
        state->transitRelease(m_tag);
}
