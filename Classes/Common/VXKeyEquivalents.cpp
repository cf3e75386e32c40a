#include "VXKeyEquivalents.h"

#include "Locale.h"
#include "Modal/MenuItem.h"
#include "VXSString.h"

const std::string semicolonEquivalentDE = "ö";
const std::string leftBracketEquivalentDE = "ü";
const std::string rightBracketEquivalentDE = "+";

std::string localizedKeyEquivalent(const ui::MenuItem& item, const std::string& key)
{
    if (base::Locale::languageCode() != "de")
        return key;
    switch (VXSString::unicode(key)) {
    case ';':
        return semicolonEquivalentDE;
    case '[':
        return item.action() == "onRotateLeft:" ? "," : leftBracketEquivalentDE;
    case ']':
        return item.action() == "onRotateRight:" ? "." : rightBracketEquivalentDE;
    default:
        return key;
    }
}
