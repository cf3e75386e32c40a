#pragma once

#include "Object.h"
#include "UIGeometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class Window;
class TrackingArea;

enum class EventType : int {
    LeftMouseDown = 1,
    LeftMouseUp = 2,
    RightMouseDown = 3,
    RightMouseUp = 4,
    MouseMoved = 5,
    LeftMouseDragged = 6,
    RightMouseDragged = 7,
    MouseEntered = 8,
    MouseExited = 9,
    KeyDown = 10,
    KeyUp = 11,
    FlagsChanged = 12,
    CursorUpdate = 17,
    Rotate = 18,
    BeginGesture = 19,
    EndGesture = 20,
    TabletPoint = 22,
    ScrollWheel = 23,
    TabletProximity = 24,
    OtherMouseDown = 25,
    OtherMouseUp = 26,
    OtherMouseDragged = 27,
    Gesture = 29,
    Magnify = 30,
    Swipe = 31,
    SmartMagnify = 32,
    Pressure = 34,
};

// Event masks: bit (1 << type) for each event type.
using EventMask = uint64_t;
constexpr EventMask eventMaskFor(EventType type) { return EventMask(1) << static_cast<int>(type); }
constexpr EventMask EventMaskAny = ~EventMask(0);

// Modifier flags. Only the device-independent bits (the top half) carry meaning here.
namespace ModifierFlags {
constexpr uint64_t CapsLock = 0x10000;
constexpr uint64_t Shift = 0x20000;
constexpr uint64_t Control = 0x40000;
constexpr uint64_t Option = 0x80000;
constexpr uint64_t Command = 0x100000;
constexpr uint64_t NumericPad = 0x200000;
constexpr uint64_t Help = 0x400000;
constexpr uint64_t Function = 0x800000;
constexpr uint64_t DeviceIndependentMask = 0xffff0000;
} // namespace ModifierFlags

// Phases of scroll and gesture events (phase and momentum phase); bit values.
namespace EventPhase {
constexpr uint32_t None = 0;
constexpr uint32_t Began = 0x1;
constexpr uint32_t Stationary = 0x2;
constexpr uint32_t Changed = 0x4;
constexpr uint32_t Ended = 0x8;
constexpr uint32_t Cancelled = 0x10;
constexpr uint32_t MayBegin = 0x20;
} // namespace EventPhase

// Everything an event carries. Fields a type does not use stay at their defaults.
struct EventData {
    EventType type = EventType::MouseMoved;
    Point locationInWindow;            // y-up window coordinates
    uint64_t modifierFlags = 0;
    double timestamp = 0;              // seconds on base::Clock
    std::weak_ptr<Window> window;
    int windowNumber = 0;

    // Mouse
    int clickCount = 0;
    int buttonNumber = 0;              // 0 left, 1 right, 2 and up other
    float pressure = 0;                // 0..1; 1 while a mouse button is down
    int stage = 0;
    double deltaX = 0, deltaY = 0, deltaZ = 0;

    // Keys
    std::string characters;
    std::string charactersIgnoringModifiers;
    uint16_t keyCode = 0;
    bool isARepeat = false;

    // Scroll wheel and gestures
    double scrollingDeltaX = 0, scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    uint32_t phase = EventPhase::None;
    uint32_t momentumPhase = EventPhase::None;
    double magnification = 0;
    float rotation = 0;                // degrees, counter-clockwise positive

    // Tablet
    Point tilt;
    bool isEnteringProximity = false;
    int pointingDeviceType = 0;        // proximity events: 0 unknown, 1 pen, 2 cursor, 3 eraser

    // Entered / exited events name the tracking area that produced them.
    std::weak_ptr<TrackingArea> trackingArea;
};

class Event;
using EventPtr = std::shared_ptr<Event>;

// An input event. Immutable once made; a monitor that wants to change an event builds a
// new one from data().
class Event : public base::Object {
public:
    explicit Event(EventData data);
    static EventPtr create(EventData data);

    // Builders for the common kinds (tests and the display backend use them).
    static EventPtr mouse(EventType type, Point locationInWindow, const std::shared_ptr<Window>& window = nullptr,
                          uint64_t modifierFlags = 0, int clickCount = 1, float pressure = -1);
    static EventPtr key(EventType type, const std::string& characters, const std::string& charactersIgnoringModifiers,
                        uint16_t keyCode, uint64_t modifierFlags = 0, const std::shared_ptr<Window>& window = nullptr,
                        bool isARepeat = false);
    static EventPtr flagsChanged(uint64_t modifierFlags, const std::shared_ptr<Window>& window = nullptr);
    static EventPtr scrollWheel(Point locationInWindow, double deltaX, double deltaY, bool precise,
                                uint32_t phase = EventPhase::None, uint32_t momentumPhase = EventPhase::None,
                                const std::shared_ptr<Window>& window = nullptr, uint64_t modifierFlags = 0);
    static EventPtr magnify(Point locationInWindow, double magnification, uint32_t phase = EventPhase::Changed,
                            const std::shared_ptr<Window>& window = nullptr);
    static EventPtr rotate(Point locationInWindow, float degrees, uint32_t phase = EventPhase::Changed,
                           const std::shared_ptr<Window>& window = nullptr);
    static EventPtr pressureChange(Point locationInWindow, float pressure, int stage = 1,
                                   const std::shared_ptr<Window>& window = nullptr);
    static EventPtr tabletPoint(Point locationInWindow, float pressure, const std::shared_ptr<Window>& window = nullptr);

    const EventData& data() const { return m_data; }
    // This event as a shared pointer (to keep or pass on).
    EventPtr ptr() const;
    // A copy of this event, changed by edit.
    template <typename Edit>
    EventPtr with(Edit&& edit) const
    {
        EventData d = m_data;
        edit(d);
        return create(std::move(d));
    }

    EventType type() const { return m_data.type; }
    Point locationInWindow() const { return m_data.locationInWindow; }
    uint64_t modifierFlags() const { return m_data.modifierFlags; }
    double timestamp() const { return m_data.timestamp; }
    std::shared_ptr<Window> window() const { return m_data.window.lock(); }
    int windowNumber() const { return m_data.windowNumber; }
    int clickCount() const { return m_data.clickCount; }
    int buttonNumber() const { return m_data.buttonNumber; }
    float pressure() const { return m_data.pressure; }
    int stage() const { return m_data.stage; }
    double deltaX() const { return m_data.deltaX; }
    double deltaY() const { return m_data.deltaY; }
    double deltaZ() const { return m_data.deltaZ; }
    const std::string& characters() const { return m_data.characters; }
    const std::string& charactersIgnoringModifiers() const { return m_data.charactersIgnoringModifiers; }
    uint16_t keyCode() const { return m_data.keyCode; }
    bool isARepeat() const { return m_data.isARepeat; }
    double scrollingDeltaX() const { return m_data.scrollingDeltaX; }
    double scrollingDeltaY() const { return m_data.scrollingDeltaY; }
    bool hasPreciseScrollingDeltas() const { return m_data.hasPreciseScrollingDeltas; }
    uint32_t phase() const { return m_data.phase; }
    uint32_t momentumPhase() const { return m_data.momentumPhase; }
    double magnification() const { return m_data.magnification; }
    float rotation() const { return m_data.rotation; }
    int pointingDeviceType() const { return m_data.pointingDeviceType; }
    Point tilt() const { return m_data.tilt; }
    bool isEnteringProximity() const { return m_data.isEnteringProximity; }
    std::shared_ptr<TrackingArea> trackingArea() const { return m_data.trackingArea.lock(); }

    bool isMouseEvent() const;
    bool isKeyEvent() const;
    bool matches(EventMask mask) const { return (mask & eventMaskFor(type())) != 0; }

    // The pointer position in y-up screen coordinates, as last reported by the display
    // (or set by a test). Windows update it for every pointer event they receive.
    static Point mouseLocation();
    static void setMouseLocation(Point screenLocation);
    // The modifier flags held right now (updated from every event windows receive).
    static uint64_t currentModifierFlags();
    static void setCurrentModifierFlags(uint64_t flags);
    // Bit mask of mouse buttons held now (bit 0 left, 1 right, 2.. other).
    static uint32_t pressedMouseButtons();
    static void setPressedMouseButtons(uint32_t buttons);

private:
    EventData m_data;
};

} // namespace ui
