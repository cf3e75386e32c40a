#include "Cursor.h"

#include <vector>

namespace ui {

namespace {

struct CursorState {
    CursorPtr current;
    std::vector<CursorPtr> stack;
    uint64_t changeCount = 0;
    int hideCount = 0;
    std::function<void(const CursorPtr&)> handler;
};

CursorState& state()
{
    static CursorState s;
    return s;
}

CursorPtr systemCursor(Cursor::Kind kind)
{
    static std::shared_ptr<Cursor> cursors[static_cast<int>(Cursor::Kind::Image)];
    auto& slot = cursors[static_cast<int>(kind)];
    if (!slot)
        slot = std::make_shared<Cursor>(kind);
    return slot;
}

void makeCurrent(const CursorPtr& cursor)
{
    auto& s = state();
    s.current = cursor;
    ++s.changeCount;
    if (s.handler)
        s.handler(cursor);
}

} // namespace

Cursor::Cursor(gfx::Image image, Point hotSpot)
    : m_kind(Kind::Image)
    , m_image(std::move(image))
    , m_hotSpot(hotSpot)
{
}

Cursor::Cursor(Kind kind)
    : m_kind(kind)
{
}

CursorPtr Cursor::arrowCursor() { return systemCursor(Kind::Arrow); }
CursorPtr Cursor::IBeamCursor() { return systemCursor(Kind::IBeam); }
CursorPtr Cursor::crosshairCursor() { return systemCursor(Kind::Crosshair); }
CursorPtr Cursor::openHandCursor() { return systemCursor(Kind::OpenHand); }
CursorPtr Cursor::closedHandCursor() { return systemCursor(Kind::ClosedHand); }
CursorPtr Cursor::pointingHandCursor() { return systemCursor(Kind::PointingHand); }
CursorPtr Cursor::resizeLeftRightCursor() { return systemCursor(Kind::ResizeLeftRight); }
CursorPtr Cursor::resizeUpDownCursor() { return systemCursor(Kind::ResizeUpDown); }
CursorPtr Cursor::operationNotAllowedCursor() { return systemCursor(Kind::OperationNotAllowed); }

void Cursor::set()
{
    makeCurrent(self<Cursor>());
}

void Cursor::push()
{
    state().stack.push_back(current());
    set();
}

void Cursor::pop()
{
    auto& s = state();
    if (s.stack.empty()) {
        makeCurrent(arrowCursor());
        return;
    }
    auto previous = s.stack.back();
    s.stack.pop_back();
    makeCurrent(previous ? previous : arrowCursor());
}

CursorPtr Cursor::current()
{
    auto& s = state();
    return s.current ? s.current : arrowCursor();
}

uint64_t Cursor::changeCount() { return state().changeCount; }

void Cursor::setChangeHandler(std::function<void(const CursorPtr&)> handler)
{
    state().handler = std::move(handler);
}

void Cursor::hide() { ++state().hideCount; }

void Cursor::unhide()
{
    if (state().hideCount > 0)
        --state().hideCount;
}

bool Cursor::isHidden() { return state().hideCount > 0; }

void Cursor::reset()
{
    auto& s = state();
    s.current = nullptr;
    s.stack.clear();
    s.hideCount = 0;
}

} // namespace ui
