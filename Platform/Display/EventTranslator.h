#pragma once

#include "Event.h"
#include "Window.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace display {

// Where an SDL window's input goes: its ui::Window and how many SDL units make a point.
struct InputTarget {
    ui::WindowPtr window;
    double unitsPerPoint = 1.0;
};

// Turns SDL input events into the UI layer's events: y-up window locations in points,
// click counts, drags (also outside the window while a button is held), wheel deltas,
// keys with their characters and virtual key codes, and modifiers (Ctrl as Command, Alt
// as Option, Super as Control, Shift as Shift).
//
// A press counts as a further click of the one before only while the pointer stayed
// where that one pressed: once the button held moved the pointer away (a drag), or let go
// of it away, the next press starts a new count, however soon it comes.
//
// A key that types text arrives from SDL as a key press followed by a text event; the two
// become one key down carrying the text. So a press waits for the next event; call
// flush() once the queue is empty. Text that comes alone (compose sequences, dead keys,
// input methods) becomes a key down of its own with key code 0. A shortcut (a key with
// Ctrl or Super) goes out at once, and the text SDL may still send for it is dropped.
class EventTranslator {
public:
    using Lookup = std::function<InputTarget(uint32_t sdlWindowID)>;
    explicit EventTranslator(Lookup lookup);

    // The UI events the SDL event completes, in order (often none or one).
    std::vector<ui::EventPtr> translate(const SDL_Event& event);
    // The key press still waiting for its text, if any.
    std::vector<ui::EventPtr> flush();

    // The modifier state mouse and wheel events carry; SDL's own by default.
    std::function<uint16_t()> modifierState;

    // Input that came faster than it was handled: each run of consecutive pointer motion
    // (one pointer, one window, the same buttons held) becomes its newest event, carrying
    // the whole way moved. Presses, releases, keys and everything else keep their places.
    static void coalescePointerMotion(std::deque<SDL_Event>& events);

    static uint64_t modifierFlags(uint16_t sdlModifiers);
    // The virtual key number of a key position (0 for keys without one).
    static uint16_t keyCodeForScancode(SDL_Scancode scancode);
    // The characters a key that types no text stands for (arrows, Return, function keys,
    // ...); empty for keys that type text.
    static std::string functionKeyCharacters(SDL_Keycode key);

private:
    std::vector<ui::EventPtr> mouseButton(const SDL_MouseButtonEvent& e);
    std::vector<ui::EventPtr> mouseMotion(const SDL_MouseMotionEvent& e);
    std::vector<ui::EventPtr> wheel(const SDL_MouseWheelEvent& e);
    std::vector<ui::EventPtr> key(const SDL_KeyboardEvent& e);
    ui::EventPtr keyEvent(const SDL_KeyboardEvent& e, const std::string& characters, const std::string& ignoringModifiers);
    ui::Point location(const InputTarget& target, double x, double y) const;
    // Notes how far the pointer went with the buttons held from where they were pressed.
    void notePointerAt(uint32_t windowID, int x, int y);

    Lookup m_lookup;
    std::optional<SDL_KeyboardEvent> m_pendingKey;
    // A shortcut's press went out; the text event SDL sends for the same press is its own.
    bool m_shortcutTextExpected = false;
    // The pressure of the touch (or pen reported as touch) SDL turns into mouse events.
    std::optional<float> m_touchPressure;
    // The last press of each button (SDL's button numbers): where it was, whether the
    // pointer has left that place since, and how many of SDL's clicks came before it.
    struct LastPress {
        uint32_t windowID = 0;
        int x = 0, y = 0;
        bool movedAway = false;
        int clicksBefore = 0;
    };
    std::array<LastPress, 8> m_lastPress {};
};

} // namespace display
