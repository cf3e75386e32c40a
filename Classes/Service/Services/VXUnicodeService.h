#pragma once

#include "Object.h"
#include "Service/Services/VXUnicodeValues.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Event;
class MenuItem;
}

// User default: whether command keys are translated through the current layout (true) or
// through the current Latin-typing layout (false).
extern const std::string kVXKbInputTypeCurrentKey; // "kVXKbInputTypeCurrentKey"

// Turns key events and menu key equivalents into the (character, modifiers) pairs the
// shortcut dispatcher works on. On layouts that type no Latin letters it translates the
// key's position instead, learning from the first Command key which layout the desktop
// uses for command keys; the learned choice is forgotten when the layout changes (and
// its last answer kept in the user defaults for the next launch). On a German system the
// keys that sit where the US keys of the shortcuts are count as those keys.
class VXUnicodeService : public base::Object {
public:
    static std::shared_ptr<VXUnicodeService> sharedInstance();

    VXUnicodeService();
    ~VXUnicodeService() override;

    VXUnicodeValues unicodeValuesForEvent(const ui::Event& event);
    VXUnicodeValues unicodeValuesForMenuItem(const ui::MenuItem& item);
    // The German remapping (only when the current language is "de"); modifiers stay.
    VXUnicodeValues localizedUnicodeValues(VXUnicodeValues values) const;

    // The keyboard layout changed: the command-key layout must be learned again.
    void keyboardSelectionDidChange();

    bool isKbInputDefined() const { return m_kbInputDefined; }
    void setKbInputDefined(bool defined) { m_kbInputDefined = defined; }
    bool isKbInputTypeCurrent() const { return m_kbInputTypeCurrent; }
    void setKbInputTypeCurrent(bool current) { m_kbInputTypeCurrent = current; }

    // Forgets what was learned and reads the stored layout choice again (tests).
    void reset();

private:
    bool m_kbInputDefined = false;
    bool m_kbInputTypeCurrent = false;
};

// What the key (a virtual key code) types on the current layout (useCurrent) or on the
// current Latin-typing layout, with Command held: at most one UTF-16 unit; empty when the
// key types nothing there.
std::u16string createStringForKey(uint16_t keyCode, bool useCurrent);

// The first UTF-16 unit of a UTF-8 text after lower-casing (Latin, Greek and Cyrillic
// capitals), 0 for an empty text.
uint16_t VXLowercaseFirstUnit(const std::string& text);
