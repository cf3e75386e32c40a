#include "EventTranslator.h"

#include "Controls/KeyInput.h"

#include <cmath>

namespace display {

namespace {

using ui::EventType;

// Points one wheel notch scrolls when the device reports fractions of notches.
constexpr double kPointsPerNotch = 10.0;
// How far, in points, the pointer may go with a button held for the press to stay a click.
constexpr double kClickWander = 4.0;

bool isModifierKey(SDL_Keycode key)
{
    switch (key) {
    case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_CAPSLOCK: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// What a key that types text stands for when no text came with it (shortcuts with
// Command or Control, key releases): its character, upper case with Shift for letters.
// The character a key of the numeric keypad stands for; 0 for other keys.
char keypadCharacter(SDL_Keycode key)
{
    switch (key) {
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_EQUALS: return '=';
    case SDLK_KP_0: return '0';
    default:
        return key >= SDLK_KP_1 && key <= SDLK_KP_9 ? static_cast<char>('1' + (key - SDLK_KP_1)) : 0;
    }
}

std::string keyCharacter(SDL_Keycode key, uint16_t modifiers)
{
    // Shortcuts typed on the keypad ("Ctrl" and keypad "+") carry the character the key shows.
    if (char keypad = keypadCharacter(key))
        return std::string(1, keypad);
    if (key <= 0 || (key & SDLK_SCANCODE_MASK))
        return {};
    if (key >= 'a' && key <= 'z' && (modifiers & (KMOD_SHIFT | KMOD_CAPS)))
        return std::string(1, char(key - 'a' + 'A'));
    if (key < 0x20 || key == 0x7F)
        return {};
    return ui::Key::utf8(char32_t(key));
}

} // namespace

EventTranslator::EventTranslator(Lookup lookup)
    : modifierState([] { return uint16_t(SDL_GetModState()); })
    , m_lookup(std::move(lookup))
{
}

void EventTranslator::coalescePointerMotion(std::deque<SDL_Event>& events)
{
    auto sameRun = [](const SDL_MouseMotionEvent& a, const SDL_MouseMotionEvent& b) {
        return a.windowID == b.windowID && a.which == b.which && a.state == b.state;
    };
    size_t kept = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        SDL_Event& event = events[i];
        if (kept > 0 && event.type == SDL_MOUSEMOTION && events[kept - 1].type == SDL_MOUSEMOTION
            && sameRun(events[kept - 1].motion, event.motion)) {
            SDL_MouseMotionEvent& newest = events[kept - 1].motion;
            const int xrel = newest.xrel + event.motion.xrel, yrel = newest.yrel + event.motion.yrel;
            newest = event.motion;
            newest.xrel = xrel;
            newest.yrel = yrel;
            continue;
        }
        if (kept != i)
            events[kept] = event;
        ++kept;
    }
    events.resize(kept);
}

uint64_t EventTranslator::modifierFlags(uint16_t mod)
{
    uint64_t flags = 0;
    if (mod & KMOD_CTRL)
        flags |= ui::ModifierFlags::Command;
    if (mod & KMOD_ALT)
        flags |= ui::ModifierFlags::Option;
    if (mod & KMOD_GUI)
        flags |= ui::ModifierFlags::Control;
    if (mod & KMOD_SHIFT)
        flags |= ui::ModifierFlags::Shift;
    if (mod & KMOD_CAPS)
        flags |= ui::ModifierFlags::CapsLock;
    return flags;
}

uint16_t EventTranslator::keyCodeForScancode(SDL_Scancode sc)
{
    switch (sc) {
    case SDL_SCANCODE_A: return 0;
    case SDL_SCANCODE_S: return 1;
    case SDL_SCANCODE_D: return 2;
    case SDL_SCANCODE_F: return 3;
    case SDL_SCANCODE_H: return 4;
    case SDL_SCANCODE_G: return 5;
    case SDL_SCANCODE_Z: return 6;
    case SDL_SCANCODE_X: return 7;
    case SDL_SCANCODE_C: return 8;
    case SDL_SCANCODE_V: return 9;
    case SDL_SCANCODE_B: return 11;
    case SDL_SCANCODE_Q: return 12;
    case SDL_SCANCODE_W: return 13;
    case SDL_SCANCODE_E: return 14;
    case SDL_SCANCODE_R: return 15;
    case SDL_SCANCODE_Y: return 16;
    case SDL_SCANCODE_T: return 17;
    case SDL_SCANCODE_1: return 18;
    case SDL_SCANCODE_2: return 19;
    case SDL_SCANCODE_3: return 20;
    case SDL_SCANCODE_4: return 21;
    case SDL_SCANCODE_6: return 22;
    case SDL_SCANCODE_5: return 23;
    case SDL_SCANCODE_EQUALS: return 24;
    case SDL_SCANCODE_9: return 25;
    case SDL_SCANCODE_7: return 26;
    case SDL_SCANCODE_MINUS: return 27;
    case SDL_SCANCODE_8: return 28;
    case SDL_SCANCODE_0: return 29;
    case SDL_SCANCODE_RIGHTBRACKET: return 30;
    case SDL_SCANCODE_O: return 31;
    case SDL_SCANCODE_U: return 32;
    case SDL_SCANCODE_LEFTBRACKET: return 33;
    case SDL_SCANCODE_I: return 34;
    case SDL_SCANCODE_P: return 35;
    case SDL_SCANCODE_RETURN: return 36;
    case SDL_SCANCODE_L: return 37;
    case SDL_SCANCODE_J: return 38;
    case SDL_SCANCODE_APOSTROPHE: return 39;
    case SDL_SCANCODE_K: return 40;
    case SDL_SCANCODE_SEMICOLON: return 41;
    case SDL_SCANCODE_BACKSLASH: return 42;
    case SDL_SCANCODE_COMMA: return 43;
    case SDL_SCANCODE_SLASH: return 44;
    case SDL_SCANCODE_N: return 45;
    case SDL_SCANCODE_M: return 46;
    case SDL_SCANCODE_PERIOD: return 47;
    case SDL_SCANCODE_TAB: return 48;
    case SDL_SCANCODE_SPACE: return 49;
    case SDL_SCANCODE_GRAVE: return 50;
    case SDL_SCANCODE_BACKSPACE: return 51;
    case SDL_SCANCODE_ESCAPE: return 53;
    case SDL_SCANCODE_RGUI: return 54;
    case SDL_SCANCODE_LGUI: return 55;
    case SDL_SCANCODE_LSHIFT: return 56;
    case SDL_SCANCODE_CAPSLOCK: return 57;
    case SDL_SCANCODE_LALT: return 58;
    case SDL_SCANCODE_LCTRL: return 59;
    case SDL_SCANCODE_RSHIFT: return 60;
    case SDL_SCANCODE_RALT: return 61;
    case SDL_SCANCODE_RCTRL: return 62;
    case SDL_SCANCODE_KP_PERIOD: return 65;
    case SDL_SCANCODE_KP_MULTIPLY: return 67;
    case SDL_SCANCODE_KP_PLUS: return 69;
    case SDL_SCANCODE_KP_DIVIDE: return 75;
    case SDL_SCANCODE_KP_ENTER: return 76;
    case SDL_SCANCODE_KP_MINUS: return 78;
    case SDL_SCANCODE_KP_EQUALS: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_1: return 83;
    case SDL_SCANCODE_KP_2: return 84;
    case SDL_SCANCODE_KP_3: return 85;
    case SDL_SCANCODE_KP_4: return 86;
    case SDL_SCANCODE_KP_5: return 87;
    case SDL_SCANCODE_KP_6: return 88;
    case SDL_SCANCODE_KP_7: return 89;
    case SDL_SCANCODE_KP_8: return 91;
    case SDL_SCANCODE_KP_9: return 92;
    case SDL_SCANCODE_F5: return 96;
    case SDL_SCANCODE_F6: return 97;
    case SDL_SCANCODE_F7: return 98;
    case SDL_SCANCODE_F3: return 99;
    case SDL_SCANCODE_F8: return 100;
    case SDL_SCANCODE_F9: return 101;
    case SDL_SCANCODE_F11: return 103;
    case SDL_SCANCODE_F10: return 109;
    case SDL_SCANCODE_F12: return 111;
    case SDL_SCANCODE_INSERT: return 114;
    case SDL_SCANCODE_HOME: return 115;
    case SDL_SCANCODE_PAGEUP: return 116;
    case SDL_SCANCODE_DELETE: return 117;
    case SDL_SCANCODE_F4: return 118;
    case SDL_SCANCODE_END: return 119;
    case SDL_SCANCODE_F2: return 120;
    case SDL_SCANCODE_PAGEDOWN: return 121;
    case SDL_SCANCODE_F1: return 122;
    case SDL_SCANCODE_LEFT: return 123;
    case SDL_SCANCODE_RIGHT: return 124;
    case SDL_SCANCODE_DOWN: return 125;
    case SDL_SCANCODE_UP: return 126;
    default: return 0;
    }
}

std::string EventTranslator::functionKeyCharacters(SDL_Keycode key)
{
    using namespace ui::Key;
    switch (key) {
    case SDLK_RETURN: return utf8(Return);
    case SDLK_KP_ENTER: return utf8(Enter);
    case SDLK_ESCAPE: return utf8(Escape);
    case SDLK_BACKSPACE: return utf8(Backspace);
    case SDLK_TAB: return utf8(Tab);
    case SDLK_DELETE: return utf8(ForwardDelete);
    case SDLK_UP: return utf8(UpArrow);
    case SDLK_DOWN: return utf8(DownArrow);
    case SDLK_LEFT: return utf8(LeftArrow);
    case SDLK_RIGHT: return utf8(RightArrow);
    case SDLK_HOME: return utf8(Home);
    case SDLK_END: return utf8(End);
    case SDLK_PAGEUP: return utf8(PageUp);
    case SDLK_PAGEDOWN: return utf8(PageDown);
    case SDLK_INSERT: return utf8(0xF727);
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return utf8(char32_t(0xF704 + (key - SDLK_F1)));
    return {};
}

ui::Point EventTranslator::location(const InputTarget& target, double x, double y) const
{
    double scale = target.unitsPerPoint > 0 ? target.unitsPerPoint : 1.0;
    double height = target.window ? target.window->frame().height() : 0.0;
    return { x / scale, height - y / scale };
}

std::vector<ui::EventPtr> EventTranslator::translate(const SDL_Event& event)
{
    std::vector<ui::EventPtr> out;
    // A waiting key press ends with anything but its text; so does the wait for the text of
    // a shortcut already delivered.
    if (event.type != SDL_TEXTINPUT) {
        out = flush();
        m_shortcutTextExpected = false;
    }
    std::vector<ui::EventPtr> more;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        more = mouseButton(event.button);
        break;
    case SDL_MOUSEMOTION:
        more = mouseMotion(event.motion);
        break;
    case SDL_MOUSEWHEEL:
        more = wheel(event.wheel);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        more = key(event.key);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
        m_touchPressure = event.tfinger.pressure;
        break;
    case SDL_FINGERUP:
        m_touchPressure.reset();
        break;
    case SDL_TEXTINPUT: {
        std::string text = event.text.text;
        // Ctrl with a symbol key ("=", "-", "0", ...) still types its symbol as text: the
        // press went out as the shortcut, and its text must not come again as a second key.
        if (m_shortcutTextExpected) {
            m_shortcutTextExpected = false;
            break;
        }
        if (text.empty())
            break;
        if (m_pendingKey) {
            SDL_KeyboardEvent press = *m_pendingKey;
            m_pendingKey.reset();
            out.push_back(keyEvent(press, text, text));
        } else {
            InputTarget target = m_lookup(event.text.windowID);
            out.push_back(ui::Event::key(EventType::KeyDown, text, text, 0, modifierFlags(modifierState()), target.window));
        }
        break;
    }
    default:
        break;
    }
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

std::vector<ui::EventPtr> EventTranslator::flush()
{
    std::vector<ui::EventPtr> out;
    if (!m_pendingKey)
        return out;
    SDL_KeyboardEvent press = *m_pendingKey;
    m_pendingKey.reset();
    // With text input on, a press without text typed nothing (a dead key, say).
    std::string text = SDL_IsTextInputActive() ? std::string() : keyCharacter(press.keysym.sym, press.keysym.mod);
    out.push_back(keyEvent(press, text, keyCharacter(press.keysym.sym, press.keysym.mod)));
    return out;
}

std::vector<ui::EventPtr> EventTranslator::mouseButton(const SDL_MouseButtonEvent& e)
{
    InputTarget target = m_lookup(e.windowID);
    if (!target.window)
        return {};
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    EventType type;
    int button = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        type = down ? EventType::LeftMouseDown : EventType::LeftMouseUp;
        break;
    case SDL_BUTTON_RIGHT:
        type = down ? EventType::RightMouseDown : EventType::RightMouseUp;
        button = 1;
        break;
    default:
        type = down ? EventType::OtherMouseDown : EventType::OtherMouseUp;
        button = e.button == SDL_BUTTON_MIDDLE ? 2 : int(e.button) - 1;
        break;
    }
    float pressure = down ? 1.0f : 0.0f;
    if (down && e.which == SDL_TOUCH_MOUSEID && m_touchPressure)
        pressure = *m_touchPressure;
    // SDL counts presses close in time and place as one series even when the pointer went
    // away between them with the button held: a press after a drag starts a new series.
    if (!down)
        notePointerAt(e.windowID, e.x, e.y);
    int clicks = std::max<int>(1, e.clicks);
    LastPress& last = m_lastPress[std::min<size_t>(e.button, m_lastPress.size() - 1)];
    if (down) {
        if (clicks == 1 || last.movedAway)
            last.clicksBefore = clicks - 1;
        last.windowID = e.windowID;
        last.x = e.x;
        last.y = e.y;
        last.movedAway = false;
    }
    clicks = std::max(1, clicks - last.clicksBefore);
    auto event = ui::Event::mouse(type, location(target, e.x, e.y), target.window, modifierFlags(modifierState()),
                                  clicks, pressure);
    if (button >= 2)
        event = event->with([&](ui::EventData& d) { d.buttonNumber = button; });
    return { event };
}

void EventTranslator::notePointerAt(uint32_t windowID, int x, int y)
{
    InputTarget target = m_lookup(windowID);
    const double scale = target.unitsPerPoint > 0 ? target.unitsPerPoint : 1.0;
    const double reach = kClickWander * scale;
    for (LastPress& last : m_lastPress)
        if (last.windowID == windowID && !last.movedAway)
            last.movedAway = std::hypot(double(x - last.x), double(y - last.y)) > reach;
}

std::vector<ui::EventPtr> EventTranslator::mouseMotion(const SDL_MouseMotionEvent& e)
{
    InputTarget target = m_lookup(e.windowID);
    if (!target.window)
        return {};
    if (e.state)
        notePointerAt(e.windowID, e.x, e.y);
    EventType type = EventType::MouseMoved;
    int button = 0;
    if (e.state & SDL_BUTTON_LMASK) {
        type = EventType::LeftMouseDragged;
    } else if (e.state & SDL_BUTTON_RMASK) {
        type = EventType::RightMouseDragged;
        button = 1;
    } else if (e.state) {
        type = EventType::OtherMouseDragged;
        button = 2;
    }
    float pressure = -1;
    if (type != EventType::MouseMoved && e.which == SDL_TOUCH_MOUSEID && m_touchPressure)
        pressure = *m_touchPressure;
    double scale = target.unitsPerPoint > 0 ? target.unitsPerPoint : 1.0;
    auto event = ui::Event::mouse(type, location(target, e.x, e.y), target.window, modifierFlags(modifierState()), 1,
                                  pressure);
    event = event->with([&](ui::EventData& d) {
        // Moving down gives a positive deltaY, as the pointer's own motion reads.
        d.deltaX = e.xrel / scale;
        d.deltaY = e.yrel / scale;
        if (button >= 2)
            d.buttonNumber = button;
    });
    return { event };
}

std::vector<ui::EventPtr> EventTranslator::wheel(const SDL_MouseWheelEvent& e)
{
    InputTarget target = m_lookup(e.windowID);
    if (!target.window)
        return {};
    double x = e.preciseX, y = e.preciseY;
    if (x == 0 && y == 0) {
        x = e.x;
        y = e.y;
    }
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) {
        x = -x;
        y = -y;
    }
    // Whole notches come from a wheel; fractions from a device that scrolls smoothly,
    // whose deltas are given in points.
    bool precise = x != std::round(x) || y != std::round(y);
    double factor = precise ? kPointsPerNotch : 1.0;
    // SDL's x grows to the right; a positive deltaX scrolls towards the left edge.
    return { ui::Event::scrollWheel(location(target, e.mouseX, e.mouseY), -x * factor, y * factor, precise,
                                    ui::EventPhase::None, ui::EventPhase::None, target.window,
                                    modifierFlags(modifierState())) };
}

ui::EventPtr EventTranslator::keyEvent(const SDL_KeyboardEvent& e, const std::string& characters,
                                       const std::string& ignoringModifiers)
{
    InputTarget target = m_lookup(e.windowID);
    uint64_t flags = modifierFlags(e.keysym.mod);
    if (!functionKeyCharacters(e.keysym.sym).empty() && e.keysym.sym != SDLK_RETURN && e.keysym.sym != SDLK_ESCAPE
        && e.keysym.sym != SDLK_TAB && e.keysym.sym != SDLK_BACKSPACE)
        flags |= ui::ModifierFlags::Function;
    if (e.keysym.scancode >= SDL_SCANCODE_KP_DIVIDE && e.keysym.scancode <= SDL_SCANCODE_KP_PERIOD)
        flags |= ui::ModifierFlags::NumericPad;
    EventType type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
    return ui::Event::key(type, characters, ignoringModifiers, keyCodeForScancode(e.keysym.scancode), flags,
                          target.window, e.repeat != 0);
}

std::vector<ui::EventPtr> EventTranslator::key(const SDL_KeyboardEvent& e)
{
    SDL_Keycode sym = e.keysym.sym;
    if (isModifierKey(sym)) {
        InputTarget target = m_lookup(e.windowID);
        auto event = ui::Event::flagsChanged(modifierFlags(e.keysym.mod), target.window);
        uint16_t code = keyCodeForScancode(e.keysym.scancode);
        return { event->with([&](ui::EventData& d) { d.keyCode = code; }) };
    }
    std::string function = functionKeyCharacters(sym);
    if (!function.empty())
        return { keyEvent(e, function, function) };
    std::string plain = keyCharacter(sym, e.keysym.mod);
    if (e.type == SDL_KEYUP)
        return { keyEvent(e, plain, plain) };
    // Shortcuts type no text: they carry the key's own character.
    if (e.keysym.mod & (KMOD_CTRL | KMOD_GUI)) {
        m_shortcutTextExpected = true;
        return { keyEvent(e, plain, plain) };
    }
    m_pendingKey = e;
    return {};
}

} // namespace display
