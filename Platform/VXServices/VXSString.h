#pragma once

#include <cstdint>
#include <functional>
#include <string>

// String additions. Texts are UTF-8; character sets work on Unicode code points.
class VXSString {
public:
    using CharacterSet = std::function<bool(char32_t)>;

    // Blanks and line ends (ASCII and the Unicode space and line separators).
    static bool isWhitespaceOrNewline(char32_t c);

    // The text without leading and trailing blanks and line ends.
    static std::string trim(const std::string& text);
    // True for a text of length zero.
    static bool isEmpty(const std::string& text);
    // The first UTF-16 unit of the text (a high surrogate for characters beyond the basic
    // plane); 0 for an empty or invalid text.
    static uint16_t unicode(const std::string& text);
    // The text without the trailing characters that belong to the set.
    static std::string stringByTrimmingTrailingCharactersInSet(const std::string& text, const CharacterSet& set);
    // A plausible e-mail address: local part, "@", a domain with a dot and a top-level name of
    // two or more letters.
    static bool validateEmail(const std::string& text);
};
