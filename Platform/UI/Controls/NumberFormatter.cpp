#include "NumberFormatter.h"

#include "Locale.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ui {

namespace {

// The text with the locale's separator turned into "." and surrounding blanks removed.
std::string normalized(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    std::string s = text.substr(b, e - b + 1);
    std::string sep = base::Locale::decimalSeparator();
    if (sep != "." && !sep.empty()) {
        for (size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, at + 1))
            s.replace(at, sep.size(), ".");
    }
    return s;
}

// Digits with at most one "." and an optional leading "-" (no exponent, no hex, no inf).
bool isPlainNumber(const std::string& s, bool allowPoint, bool allowIncomplete)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && allowPoint && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits || allowIncomplete;
}

} // namespace

std::optional<double> NumberFormatter::parse(const std::string& text)
{
    std::string s = normalized(text);
    if (!isPlainNumber(s, true, false))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || errno == ERANGE || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::string NumberFormatter::stringForObjectValue(const base::Value& value) const
{
    double v;
    if (value.isNumber()) {
        v = value.asDouble();
    } else if (value.isString()) {
        auto parsed = parse(value.asString());
        if (!parsed)
            return value.asString();
        v = *parsed;
    } else {
        return {};
    }
    char buffer[64];
    if (!m_allowsFloats) {
        std::snprintf(buffer, sizeof buffer, "%.0f", std::round(v));
        std::string s = buffer;
        return s == "-0" ? "0" : s;
    }
    int maxDigits = std::max(m_maxFractionDigits, m_minFractionDigits);
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(maxDigits, 0, 15), v);
    std::string s = buffer;
    size_t point = s.find('.');
    if (point != std::string::npos) {
        size_t keep = point + 1 + static_cast<size_t>(std::max(m_minFractionDigits, 0));
        while (s.size() > keep && s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    std::string sep = base::Locale::decimalSeparator();
    if (sep != "." && (point = s.find('.')) != std::string::npos)
        s.replace(point, 1, sep);
    return s;
}

bool NumberFormatter::getObjectValue(base::Value& result, const std::string& text, std::string* error) const
{
    auto refuse = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    std::optional<double> value;
    if (normalized(text).empty()) {
        if (!m_emptyValue)
            return refuse("Enter a number.");
        value = m_emptyValue;
    } else {
        value = parse(text);
        if (!value)
            return refuse("Not a number.");
    }
    double v = *value;
    if (!m_allowsFloats && v != std::trunc(v))
        return refuse("Enter a whole number.");
    if (!m_allowsFloats && std::abs(v) >= 9.2e18)
        return refuse("The value is too large.");
    if (m_minimum && v < *m_minimum) {
        if (!m_clamps)
            return refuse("The value is too small.");
        v = *m_minimum;
    }
    if (m_maximum && v > *m_maximum) {
        if (!m_clamps)
            return refuse("The value is too large.");
        v = *m_maximum;
    }
    if (m_allowsFloats)
        result = v;
    else
        result = static_cast<int64_t>(v);
    return true;
}

bool NumberFormatter::isPartialStringValid(const std::string& partial, std::string* error) const
{
    auto refuse = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_maximumLength > 0 && partial.size() > m_maximumLength)
        return refuse("The text is too long.");
    std::string s = normalized(partial);
    if (s.empty())
        return true;
    if (!isPlainNumber(s, m_allowsFloats, true))
        return refuse("Not a number.");
    if ((s[0] == '-') && m_minimum && *m_minimum >= 0)
        return refuse("The value is too small.");
    // More typing only moves a number away from zero, so a value already beyond the
    // limit on its side of zero cannot come back.
    if (auto v = parse(s)) {
        if (m_maximum && *v > 0 && *v > *m_maximum && *m_maximum >= 0)
            return refuse("The value is too large.");
        if (m_minimum && *v < 0 && *v < *m_minimum && *m_minimum <= 0)
            return refuse("The value is too small.");
    }
    return true;
}

} // namespace ui
