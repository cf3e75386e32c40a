#pragma once

#include "Event.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

class Window;

// The characters key events carry for keys that type nothing: the function keys use the
// private-use code points U+F700 and up, the control keys their ASCII codes. Key codes are
// the hardware-independent virtual key numbers the modifier masks go with.
namespace Key {

constexpr char32_t UpArrow = 0xF700;
constexpr char32_t DownArrow = 0xF701;
constexpr char32_t LeftArrow = 0xF702;
constexpr char32_t RightArrow = 0xF703;
constexpr char32_t Insert = 0xF727;
constexpr char32_t ForwardDelete = 0xF728;
constexpr char32_t Home = 0xF729;
constexpr char32_t End = 0xF72B;
constexpr char32_t PageUp = 0xF72C;
constexpr char32_t PageDown = 0xF72D;
constexpr char32_t Enter = 0x03;
constexpr char32_t Backspace = 0x7F;
constexpr char32_t Return = '\r';
constexpr char32_t Tab = '\t';
constexpr char32_t BackTab = 0x19;
constexpr char32_t Escape = 0x1B;
constexpr char32_t Space = ' ';

// The virtual key code of a key character (0 for ordinary characters).
uint16_t keyCodeFor(char32_t key);
// The code point as UTF-8.
std::string utf8(char32_t codePoint);
// The first code point of the event's characters ignoring modifiers (else its characters);
// 0 for an empty string.
char32_t firstCharacter(const Event& event);
// A key down for one key or one typed string, as the display backend makes them.
EventPtr down(char32_t key, uint64_t modifierFlags = 0, const std::shared_ptr<Window>& window = nullptr);
EventPtr typing(const std::string& text, const std::shared_ptr<Window>& window = nullptr);

} // namespace Key

} // namespace ui
