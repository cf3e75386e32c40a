#include "TrackingArea.h"

#include "View.h"

namespace ui {

TrackingArea::TrackingArea(Rect rect, uint32_t options, const std::shared_ptr<Responder>& owner)
    : m_rect(rect)
    , m_options(options)
    , m_owner(owner)
    , m_hasOwner(owner != nullptr)
    , m_inside((options & AssumeInside) != 0)
{
}

std::shared_ptr<Responder> TrackingArea::owner() const
{
    if (m_hasOwner)
        return m_owner.lock();
    return m_view.lock();
}

} // namespace ui
