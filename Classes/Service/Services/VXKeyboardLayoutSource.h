#pragma once

#include <cstdint>
#include <string>

// Posted (no object) when the keyboard layout the desktop types with changes.
extern const std::string kVXKeyboardSelectionDidChangeNotification;

// A keyboard layout by its keymap names: "us", "de", "ru", ... with an optional variant.
// An empty layout stands for the keymap library's default (normally "us").
struct VXKeyboardLayoutName {
    std::string layout;
    std::string variant;

    bool operator==(const VXKeyboardLayoutName&) const = default;
};

// Which keyboard layouts are in use, and what a key types on them. Keys are the virtual key
// codes events carry (the position of the key, whatever it types). The display backend
// tells the current layout through selectLayout(); without a display the default layout
// stays selected. Main thread only.
class VXKeyboardLayoutSource {
public:
    static VXKeyboardLayoutSource& shared();

    // The layout keys type with now.
    VXKeyboardLayoutName currentLayout() const { return m_current; }
    // The layout that types Latin letters: the current one when it does, else the last such
    // layout selected, else the default.
    VXKeyboardLayoutName currentASCIICapableLayout() const { return m_asciiCapable; }

    // Selects the layout; when it differs from the current one, posts
    // kVXKeyboardSelectionDidChangeNotification.
    void selectLayout(const VXKeyboardLayoutName& layout);

    // The first UTF-16 unit the key types on the layout with Command held (the unshifted
    // character; arrows give their display characters 28 to 31), or 0 when it types none.
    static uint16_t characterForKeyCode(const VXKeyboardLayoutName& layout, uint16_t keyCode);
    // Whether the layout types Latin letters (its A key types one).
    static bool isASCIICapable(const VXKeyboardLayoutName& layout);

private:
    VXKeyboardLayoutName m_current;
    VXKeyboardLayoutName m_asciiCapable;
};
