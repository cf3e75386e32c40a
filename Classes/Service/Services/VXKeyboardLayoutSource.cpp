#include "Service/Services/VXKeyboardLayoutSource.h"

#include "Log.h"
#include "NotificationCenter.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

const std::string kVXKeyboardSelectionDidChangeNotification = "kVXKeyboardSelectionDidChangeNotification";

namespace {

// Virtual key codes (the positions on the keyboard) and the evdev key numbers of the same
// positions; the keymap's keycode is the evdev number plus 8.
struct KeyPosition {
    uint16_t keyCode;
    uint16_t evdev;
    char16_t us; // what the key types on the US layout
};

constexpr KeyPosition kKeyPositions[] = {
    { 0, 30, u'a' }, { 1, 31, u's' }, { 2, 32, u'd' }, { 3, 33, u'f' }, { 4, 35, u'h' }, { 5, 34, u'g' },
    { 6, 44, u'z' }, { 7, 45, u'x' }, { 8, 46, u'c' }, { 9, 47, u'v' }, { 10, 86, u'<' }, { 11, 48, u'b' },
    { 12, 16, u'q' }, { 13, 17, u'w' }, { 14, 18, u'e' }, { 15, 19, u'r' }, { 16, 21, u'y' }, { 17, 20, u't' },
    { 18, 2, u'1' }, { 19, 3, u'2' }, { 20, 4, u'3' }, { 21, 5, u'4' }, { 22, 7, u'6' }, { 23, 6, u'5' },
    { 24, 13, u'=' }, { 25, 10, u'9' }, { 26, 8, u'7' }, { 27, 12, u'-' }, { 28, 9, u'8' }, { 29, 11, u'0' },
    { 30, 27, u']' }, { 31, 24, u'o' }, { 32, 22, u'u' }, { 33, 26, u'[' }, { 34, 23, u'i' }, { 35, 25, u'p' },
    { 36, 28, u'\r' }, { 37, 38, u'l' }, { 38, 36, u'j' }, { 39, 40, u'\'' }, { 40, 37, u'k' }, { 41, 39, u';' },
    { 42, 43, u'\\' }, { 43, 51, u',' }, { 44, 53, u'/' }, { 45, 49, u'n' }, { 46, 50, u'm' }, { 47, 52, u'.' },
    { 48, 15, u'\t' }, { 49, 57, u' ' }, { 50, 41, u'`' }, { 51, 14, 8 }, { 53, 1, 27 },
    { 123, 105, 28 }, { 124, 106, 29 }, { 125, 108, 31 }, { 126, 103, 30 },
};

const KeyPosition* positionForKeyCode(uint16_t keyCode)
{
    for (const auto& p : kKeyPositions)
        if (p.keyCode == keyCode)
            return &p;
    return nullptr;
}

// Compiled keymaps by layout, made on first use and kept for the process.
class KeymapCache {
public:
    static KeymapCache& shared()
    {
        static KeymapCache cache;
        return cache;
    }

    // The keymap of the layout, or null when the keymap library cannot build it.
    xkb_keymap* keymap(const VXKeyboardLayoutName& name)
    {
        std::lock_guard lock(m_mutex);
        auto key = std::make_pair(name.layout, name.variant);
        if (auto it = m_keymaps.find(key); it != m_keymaps.end())
            return it->second.get();
        xkb_keymap* made = nullptr;
        if (m_context) {
            xkb_rule_names names {};
            names.layout = name.layout.empty() ? nullptr : name.layout.c_str();
            names.variant = name.variant.empty() ? nullptr : name.variant.c_str();
            made = xkb_keymap_new_from_names(m_context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        }
        if (!made)
            VXLogWarning("no keymap for layout \"", name.layout, "\" variant \"", name.variant,
                         "\"; the US layout stands in");
        m_keymaps.emplace(key, KeymapPtr(made, xkb_keymap_unref));
        return made;
    }

private:
    KeymapCache()
        : m_context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref)
    {
    }

    using KeymapPtr = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>;
    std::mutex m_mutex;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> m_context;
    std::map<std::pair<std::string, std::string>, KeymapPtr> m_keymaps;
};

uint16_t characterForKeysym(xkb_keysym_t sym)
{
    switch (sym) {
    case XKB_KEY_Left: return 28;
    case XKB_KEY_Right: return 29;
    case XKB_KEY_Up: return 30;
    case XKB_KEY_Down: return 31;
    default: break;
    }
    uint32_t c = xkb_keysym_to_utf32(sym);
    if (c == 0)
        return 0;
    // The first UTF-16 unit: a high surrogate beyond the basic plane.
    if (c > 0xffff)
        return static_cast<uint16_t>(0xd800 + ((c - 0x10000) >> 10));
    return static_cast<uint16_t>(c);
}

} // namespace

VXKeyboardLayoutSource& VXKeyboardLayoutSource::shared()
{
    static VXKeyboardLayoutSource source;
    return source;
}

void VXKeyboardLayoutSource::selectLayout(const VXKeyboardLayoutName& layout)
{
    if (layout == m_current)
        return;
    m_current = layout;
    if (isASCIICapable(layout))
        m_asciiCapable = layout;
    base::NotificationCenter::defaultCenter().post(kVXKeyboardSelectionDidChangeNotification);
}

uint16_t VXKeyboardLayoutSource::characterForKeyCode(const VXKeyboardLayoutName& layout, uint16_t keyCode)
{
    const KeyPosition* position = positionForKeyCode(keyCode);
    if (!position)
        return 0;
    xkb_keymap* keymap = KeymapCache::shared().keymap(layout);
    if (!keymap)
        return position->us;
    // Command types the key's first level: the character without Shift or Option.
    const xkb_keysym_t* syms = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, position->evdev + 8, 0, 0, &syms);
    if (count < 1 || !syms)
        return 0;
    return characterForKeysym(syms[0]);
}

bool VXKeyboardLayoutSource::isASCIICapable(const VXKeyboardLayoutName& layout)
{
    uint16_t c = characterForKeyCode(layout, 0);
    return c > 0 && c < 128;
}
