#include "KeyInput.h"

namespace ui::Key {

uint16_t keyCodeFor(char32_t key)
{
    switch (key) {
    case Return: return 36;
    case Tab: return 48;
    case Space: return 49;
    case Backspace: return 51;
    case Escape: return 53;
    case Enter: return 76;
    case Home: return 115;
    case PageUp: return 116;
    case ForwardDelete: return 117;
    case End: return 119;
    case PageDown: return 121;
    case LeftArrow: return 123;
    case RightArrow: return 124;
    case DownArrow: return 125;
    case UpArrow: return 126;
    case BackTab: return 48;
    default: return 0;
    }
}

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

char32_t decodeFirst(const std::string& s)
{
    if (s.empty())
        return 0;
    auto b = static_cast<unsigned char>(s[0]);
    auto cont = [&](size_t i) -> char32_t { return i < s.size() ? (static_cast<unsigned char>(s[i]) & 0x3F) : 0; };
    if (b < 0x80)
        return b;
    if ((b & 0xE0) == 0xC0)
        return ((b & 0x1F) << 6) | cont(1);
    if ((b & 0xF0) == 0xE0)
        return ((b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    return ((b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

} // namespace

char32_t firstCharacter(const Event& event)
{
    if (!event.charactersIgnoringModifiers().empty())
        return decodeFirst(event.charactersIgnoringModifiers());
    return decodeFirst(event.characters());
}

EventPtr down(char32_t key, uint64_t modifierFlags, const std::shared_ptr<Window>& window)
{
    std::string text = utf8(key);
    if (key >= UpArrow && key <= 0xF8FF)
        modifierFlags |= ModifierFlags::Function;
    return Event::key(EventType::KeyDown, text, text, keyCodeFor(key), modifierFlags, window);
}

EventPtr typing(const std::string& text, const std::shared_ptr<Window>& window)
{
    return Event::key(EventType::KeyDown, text, text, 0, 0, window);
}

} // namespace ui::Key
