#pragma once

#include <string>

namespace ui {
class MenuItem;
}

// Key equivalents that German keyboards reach in place of ';', '[' and ']'.
extern const std::string semicolonEquivalentDE;    // "ö" for ';'
extern const std::string leftBracketEquivalentDE;  // "ü" for '['
extern const std::string rightBracketEquivalentDE; // "+" for ']'

// The key equivalent item should show for key under the current locale. When the language
// is German ("de") and key's first character is ';', '[' or ']', it becomes
// semicolonEquivalentDE, leftBracketEquivalentDE ("," when the item's action is
// "onRotateLeft:") or rightBracketEquivalentDE ("." when the action is "onRotateRight:").
// Every other key comes back unchanged.
std::string localizedKeyEquivalent(const ui::MenuItem& item, const std::string& key);
