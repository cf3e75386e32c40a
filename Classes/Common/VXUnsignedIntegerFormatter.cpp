#include "VXUnsignedIntegerFormatter.h"

#include "VXSLocalization.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text between leading and trailing white space.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

size_t characterCount(const std::string& text)
{
    size_t count = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace

std::optional<int64_t> VXUnsignedIntegerFormatter::readInteger(const std::string& text, bool skipSpaces)
{
    std::string_view s = skipSpaces ? trimmed(text) : std::string_view(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    for (char c : s) {
        if (!isDigit(c))
            return std::nullopt;
    }
    // Saturates at the 64-bit limits, as a scanner reading an overlong number does.
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (char c : s) {
        unsigned digit = unsigned(c - '0');
        if (magnitude > (limit - digit) / 10) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative)
        return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    return int64_t(magnitude);
}

std::optional<float> VXUnsignedIntegerFormatter::readDecimal(const std::string& text)
{
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Digits with an optional point and fraction, then an optional exponent. Nothing else
    // (no "inf", "nan" or hexadecimal forms).
    size_t i = 0, digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    bool positiveExponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        positiveExponent = true;
        if (j < s.size() && (s[j] == '-' || s[j] == '+'))
            positiveExponent = s[j++] == '+';
        size_t start = j;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        if (j == start)
            return std::nullopt;
        i = j;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range)
        value = positiveExponent ? HUGE_VAL : 0.0;
    else if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return float(value);
}

bool VXUnsignedIntegerFormatter::getObjectValue(base::Value& result, const std::string& input, std::string* error) const
{
    std::string text = input;
    if (text.empty()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%ld", long(m_defaultValue));
        text = buffer;
    }
    const int64_t maximum = effectiveMaximum();

    if (auto integer = readInteger(text, true)) {
        int64_t value = *integer;
        if (value > maximum)
            value = maximum;
        else if (value < m_minValue)
            value = m_minValue;
        if (value < 0)
            return false;
        result = value;
        return true;
    }

    if (auto decimal = readDecimal(text)) {
        float number = *decimal;
        if (std::floor(double(number)) > double(maximum)) {
            result = maximum;
            return true;
        }
        if (std::ceil(double(number)) < 0)
            return false;
        // The minimum holds for decimals as it does for whole numbers ("0.5" with a
        // minimum of 1 reads as 1, like "0" does).
        int64_t value = std::max(int64_t(std::trunc(double(number))), m_minValue);
        if (value < 0)
            return false;
        result = value;
        return true;
    }

    if (error)
        *error = VXSLocalization::localizedStringForKey("Couldn\u2019t convert to float", "Error converting");
    return false;
}

std::string VXUnsignedIntegerFormatter::stringForObjectValue(const base::Value& value) const
{
    std::string text;
    if (value.isString()) {
        text = value.asString();
    } else if (value.isInteger() || value.isBool()) {
        text = std::to_string(value.asInt());
    } else if (value.isDouble()) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", value.asDouble());
        text = buffer;
    } else {
        return {};
    }
    base::Value parsed;
    if (!getObjectValue(parsed, text, nullptr))
        return {};
    return std::to_string(parsed.asInt());
}

bool VXUnsignedIntegerFormatter::isPartialStringValid(const std::string& partial, std::string*) const
{
    if (partial.empty())
        return true;
    if (characterCount(partial) > m_maxLength)
        return false;
    if (partial == "-" || (m_excludeZero && partial == "0"))
        return false;
    if (readInteger(partial, false))
        return true;
    if (auto beep = onBeep)
        beep();
    return false;
}
