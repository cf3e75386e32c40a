#include "VXSString.h"

#include <regex>
#include <vector>

namespace {

// Decodes one UTF-8 sequence at position; false for a malformed one.
bool decode(const std::string& text, size_t& position, char32_t& out)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(position);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || position + length > text.size())
        return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(position + i);
        if ((next & 0xC0) != 0x80)
            return false;
        code = (code << 6) | (next & 0x3F);
    }
    position += length;
    out = code;
    return true;
}

// Code points with their byte offsets; the text's length closes the list.
struct Decoded {
    std::vector<char32_t> codes;
    std::vector<size_t> offsets;
};

Decoded decodeAll(const std::string& text)
{
    Decoded d;
    size_t position = 0;
    while (position < text.size()) {
        d.offsets.push_back(position);
        char32_t code;
        if (!decode(text, position, code)) {
            code = 0xFFFD; // a stray byte counts as one character
            ++position;
        }
        d.codes.push_back(code);
    }
    d.offsets.push_back(text.size());
    return d;
}

} // namespace

bool VXSString::isWhitespaceOrNewline(char32_t c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string VXSString::trim(const std::string& text)
{
    Decoded d = decodeAll(text);
    size_t first = 0, last = d.codes.size();
    while (first < last && isWhitespaceOrNewline(d.codes[first]))
        ++first;
    while (last > first && isWhitespaceOrNewline(d.codes[last - 1]))
        --last;
    return text.substr(d.offsets[first], d.offsets[last] - d.offsets[first]);
}

bool VXSString::isEmpty(const std::string& text)
{
    return text.empty();
}

uint16_t VXSString::unicode(const std::string& text)
{
    size_t position = 0;
    char32_t code;
    if (text.empty() || !decode(text, position, code) || code > 0x10FFFF)
        return 0;
    if (code > 0xFFFF)
        return static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10));
    return static_cast<uint16_t>(code);
}

std::string VXSString::stringByTrimmingTrailingCharactersInSet(const std::string& text, const CharacterSet& set)
{
    if (!set)
        return text;
    Decoded d = decodeAll(text);
    size_t last = d.codes.size();
    while (last > 0 && set(d.codes[last - 1]))
        --last;
    return text.substr(0, d.offsets[last]);
}

bool VXSString::validateEmail(const std::string& text)
{
    static const std::regex pattern(R"(^[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,}$)");
    return text.size() <= 254 && std::regex_match(text, pattern);
}
