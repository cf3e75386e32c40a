#pragma once

#include "Color.h"
#include "Object.h"
#include "Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One colour the canvas can be painted behind the picture with: its title and an opaque
// calibrated colour, or no colour when the list gave none that could be read.
class VXColorSelectionMenuItem : public base::Object {
public:
    VXColorSelectionMenuItem() = default;
    // initWithDic: — "name" is the title; "color" is "red,green,blue" with numbers from 0
    // to 255. Anything but exactly three parts leaves the entry without a colour.
    explicit VXColorSelectionMenuItem(const base::Value& dictionary);

    const std::string& name() const { return m_name; }
    const std::optional<gfx::Color>& color() const { return m_color; }

private:
    std::string m_name;
    std::optional<gfx::Color> m_color;
};

// The canvas background colours and the user's remembered choice. The list comes from the
// application's "BGMenuColors.plist" (an array of {name, color} dictionaries), read once per
// process; an entry's position in it is the colour's identity in menus, app state and
// defaults.
class VXBackgroundColors {
public:
    using Item = std::shared_ptr<VXColorSelectionMenuItem>;
    static constexpr const char* kSavedIndexKey = "kVXSavedBackgroundColorIndexKey";

    // The entries, loaded on first use; empty when the resource is missing or unreadable.
    static const std::vector<Item>& colorItems();
    // The entries of one colour-list file (the parsing behind colorItems); empty when the
    // file cannot be read or is not an array. Elements that are not dictionaries are skipped.
    static std::vector<Item> colorItemsFromFile(const std::string& path);
    // The entry at the index; an index outside the list gives the first entry (the default
    // colour), an empty list gives null.
    static Item itemAtIndex(int64_t index);
    // The remembered index; 0 when none was stored or when the stored one names no entry
    // of the list (a list shortened since, a hand-edited settings file).
    static int64_t savedSelectedColorIndex();
    // Stores the index and writes the defaults at once.
    static void saveSelectedColorIndex(int64_t index);

    // Tests point the list at another file (an empty path goes back to the bundle's); the
    // next colorItems reads it.
    static void setColorListPathForTesting(const std::string& path);
};
