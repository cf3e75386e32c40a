#pragma once

#include <cstdint>

// A key as the shortcut dispatcher sees it: one UTF-16 unit and the device-independent
// modifiers that matter for shortcuts.
struct VXUnicodeValues {
    uint16_t character = 0;
    uint64_t modifiers = 0;

    bool operator==(const VXUnicodeValues&) const = default;
};

// The modifier bits kept in a pair: Shift, Control, Option, Command, Help and Function.
// The device-dependent low bits, Caps Lock and the numeric-pad bit are dropped.
constexpr uint64_t kVXUnicodeModifierMask = 0xffde0000;

constexpr uint64_t kVXShiftKeyMask = 0x20000;
constexpr uint64_t kVXControlKeyMask = 0x40000;
constexpr uint64_t kVXOptionKeyMask = 0x80000;
constexpr uint64_t kVXCommandKeyMask = 0x100000;
constexpr uint64_t kVXFunctionKeyMask = 0x800000;

// The display characters of the arrow keys.
constexpr uint16_t kVXLeftArrowCharacter = 28;
constexpr uint16_t kVXRightArrowCharacter = 29;
constexpr uint16_t kVXUpArrowCharacter = 30;
constexpr uint16_t kVXDownArrowCharacter = 31;

inline VXUnicodeValues VXMakeUnicodeValues(uint16_t character, uint64_t modifiers)
{
    return { character, modifiers & kVXUnicodeModifierMask };
}
