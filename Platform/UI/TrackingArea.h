#pragma once

#include "Object.h"
#include "UIGeometry.h"

#include <cstdint>
#include <memory>

namespace ui {

class Responder;
class View;

// A region of a view that reports the pointer entering, leaving and moving inside it.
class TrackingArea : public base::Object {
public:
    // Option bits.
    static constexpr uint32_t MouseEnteredAndExited = 0x01;
    static constexpr uint32_t MouseMoved = 0x02;
    static constexpr uint32_t CursorUpdate = 0x04;
    static constexpr uint32_t ActiveWhenFirstResponder = 0x10;
    static constexpr uint32_t ActiveInKeyWindow = 0x20;
    static constexpr uint32_t ActiveInActiveApp = 0x40;
    static constexpr uint32_t ActiveAlways = 0x80;
    static constexpr uint32_t AssumeInside = 0x100;
    static constexpr uint32_t InVisibleRect = 0x200;
    static constexpr uint32_t EnabledDuringMouseDrag = 0x400;

    // rect is in the view's coordinates (ignored with InVisibleRect); the owner receives
    // the events (the view itself when no owner is given).
    TrackingArea(Rect rect, uint32_t options, const std::shared_ptr<Responder>& owner = nullptr);

    Rect rect() const { return m_rect; }
    uint32_t options() const { return m_options; }
    std::shared_ptr<Responder> owner() const;
    std::shared_ptr<View> view() const { return m_view.lock(); }

    // Whether the pointer was inside at the last pointer event the window tracked.
    bool isInside() const { return m_inside; }

private:
    friend class View;
    friend class Window;

    Rect m_rect;
    uint32_t m_options = 0;
    std::weak_ptr<Responder> m_owner;
    bool m_hasOwner = false;
    std::weak_ptr<View> m_view;
    bool m_inside = false;
};

} // namespace ui
