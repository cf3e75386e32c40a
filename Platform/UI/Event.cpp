#include "Event.h"

#include "Clock.h"
#include "Window.h"

namespace ui {

namespace {

Point s_mouseLocation;
uint64_t s_modifierFlags = 0;
uint32_t s_pressedButtons = 0;

double now()
{
    auto clock = base::Clock::shared();
    return clock ? clock->now() : 0.0;
}

// The fields every factory fills: type, place, modifiers, time and window.
EventData eventData(EventType type, Point location, uint64_t flags, const std::shared_ptr<Window>& window)
{
    EventData d;
    d.type = type;
    d.locationInWindow = location;
    d.modifierFlags = flags;
    d.timestamp = now();
    d.window = window;
    d.windowNumber = window ? window->windowNumber() : 0;
    return d;
}

int buttonFor(EventType type)
{
    switch (type) {
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::RightMouseDragged:
        return 1;
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
        return 2;
    default:
        return 0;
    }
}

bool isButtonHeld(EventType type)
{
    switch (type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDown:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseDragged:
        return true;
    default:
        return false;
    }
}

} // namespace

Event::Event(EventData data)
    : m_data(std::move(data))
{
}

EventPtr Event::create(EventData data)
{
    return std::make_shared<Event>(std::move(data));
}

EventPtr Event::ptr() const
{
    if (auto owned = weak_from_this().lock())
        return std::const_pointer_cast<Event>(std::static_pointer_cast<const Event>(owned));
    return create(m_data); // an event made on the stack: hand out a shared copy
}

EventPtr Event::mouse(EventType type, Point location, const std::shared_ptr<Window>& window, uint64_t flags,
                      int clickCount, float pressure)
{
    EventData d = eventData(type, location, flags, window);
    d.buttonNumber = buttonFor(type);
    bool moveOnly = type == EventType::MouseMoved || type == EventType::MouseEntered || type == EventType::MouseExited;
    d.clickCount = moveOnly ? 0 : clickCount;
    d.pressure = pressure >= 0 ? pressure : (isButtonHeld(type) ? 1.0f : 0.0f);
    d.stage = isButtonHeld(type) ? 1 : 0;
    return create(std::move(d));
}

EventPtr Event::key(EventType type, const std::string& characters, const std::string& charactersIgnoringModifiers,
                    uint16_t keyCode, uint64_t flags, const std::shared_ptr<Window>& window, bool isARepeat)
{
    EventData d = eventData(type, Point(), flags, window);
    d.characters = characters;
    d.charactersIgnoringModifiers = charactersIgnoringModifiers;
    d.keyCode = keyCode;
    d.isARepeat = isARepeat;
    return create(std::move(d));
}

EventPtr Event::flagsChanged(uint64_t flags, const std::shared_ptr<Window>& window)
{
    EventData d = eventData(EventType::FlagsChanged, Point(), flags, window);
    return create(std::move(d));
}

EventPtr Event::scrollWheel(Point location, double deltaX, double deltaY, bool precise, uint32_t phase,
                            uint32_t momentumPhase, const std::shared_ptr<Window>& window, uint64_t flags)
{
    EventData d = eventData(EventType::ScrollWheel, location, flags, window);
    d.scrollingDeltaX = deltaX;
    d.scrollingDeltaY = deltaY;
    // Line-based deltas for a classic wheel; precise devices report points, roughly ten
    // of which make a line.
    d.deltaX = precise ? deltaX / 10.0 : deltaX;
    d.deltaY = precise ? deltaY / 10.0 : deltaY;
    d.hasPreciseScrollingDeltas = precise;
    d.phase = phase;
    d.momentumPhase = momentumPhase;
    return create(std::move(d));
}

EventPtr Event::magnify(Point location, double magnification, uint32_t phase, const std::shared_ptr<Window>& window)
{
    EventData d = eventData(EventType::Magnify, location, 0, window);
    d.magnification = magnification;
    d.phase = phase;
    return create(std::move(d));
}

EventPtr Event::rotate(Point location, float degrees, uint32_t phase, const std::shared_ptr<Window>& window)
{
    EventData d = eventData(EventType::Rotate, location, 0, window);
    d.rotation = degrees;
    d.phase = phase;
    return create(std::move(d));
}

EventPtr Event::pressureChange(Point location, float pressure, int stage, const std::shared_ptr<Window>& window)
{
    EventData d = eventData(EventType::Pressure, location, 0, window);
    d.pressure = pressure;
    d.stage = stage;
    return create(std::move(d));
}

EventPtr Event::tabletPoint(Point location, float pressure, const std::shared_ptr<Window>& window)
{
    EventData d = eventData(EventType::TabletPoint, location, 0, window);
    d.pressure = pressure;
    return create(std::move(d));
}

bool Event::isMouseEvent() const
{
    switch (type()) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::MouseEntered:
    case EventType::MouseExited:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
        return true;
    default:
        return false;
    }
}

bool Event::isKeyEvent() const
{
    return type() == EventType::KeyDown || type() == EventType::KeyUp || type() == EventType::FlagsChanged;
}

Point Event::mouseLocation() { return s_mouseLocation; }
void Event::setMouseLocation(Point screenLocation) { s_mouseLocation = screenLocation; }
uint64_t Event::currentModifierFlags() { return s_modifierFlags; }
void Event::setCurrentModifierFlags(uint64_t flags) { s_modifierFlags = flags; }
uint32_t Event::pressedMouseButtons() { return s_pressedButtons; }
void Event::setPressedMouseButtons(uint32_t buttons) { s_pressedButtons = buttons; }

} // namespace ui
