#pragma once

#include <string>
#include <string_view>

namespace base {

// True when text is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates and nothing above U+10FFFF.
bool isValidUTF8(std::string_view text);

// Appends code point (at most U+10FFFF, not a surrogate) to out as UTF-8.
void appendUTF8(std::string& out, char32_t codePoint);

} // namespace base
