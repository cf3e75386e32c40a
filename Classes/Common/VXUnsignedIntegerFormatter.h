#pragma once

#include "Controls/Formatter.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

// Whole numbers that are not negative (export sizes and the like). Text above the maximum
// reads as the maximum, below the minimum as the minimum; decimal numbers are cut to their
// whole part first; anything negative is refused. While typing, only
// digits (with a sign) are let through.
class VXUnsignedIntegerFormatter : public ui::Formatter {
public:
    // The maximum used when maximumValue is 0.
    static constexpr int64_t kDefaultMaximum = 2147483647;

    int64_t minValue() const { return m_minValue; }
    void setMinValue(int64_t value) { m_minValue = value; }
    // 0 means kDefaultMaximum.
    int64_t maximumValue() const { return m_maximumValue; }
    void setMaximumValue(int64_t value) { m_maximumValue = value; }
    // The value of an empty text.
    int64_t defaultValue() const { return m_defaultValue; }
    void setDefaultValue(int64_t value) { m_defaultValue = value; }
    // Longest text accepted while typing (characters).
    uint64_t maxLength() const { return m_maxLength; }
    void setMaxLength(uint64_t length) { m_maxLength = length; }
    bool excludeZero() const { return m_excludeZero; }
    void setExcludeZero(bool exclude) { m_excludeZero = exclude; }

    // The system beep for refused typing; this platform has no sound of its own, so the
    // application (or a test) sets what it does.
    std::function<void()> onBeep;

    // getObjectValue:forString:errorDescription: — the result is an integer value.
    bool getObjectValue(base::Value& result, const std::string& text, std::string* error) const override;
    // The decimal text of what the value (a string, or a number's text) reads as; empty
    // when it reads as nothing.
    std::string stringForObjectValue(const base::Value& value) const override;
    // isPartialStringValid:newEditingString:errorDescription:
    bool isPartialStringValid(const std::string& partial, std::string* error) const override;

    // The whole text as an integer (a sign, then digits; outside spaces allowed when
    // skipSpaces); values beyond 64 bits saturate.
    static std::optional<int64_t> readInteger(const std::string& text, bool skipSpaces);
    // The whole text as a single-precision decimal number (sign, digits, point, exponent).
    static std::optional<float> readDecimal(const std::string& text);

private:
    int64_t effectiveMaximum() const { return m_maximumValue == 0 ? kDefaultMaximum : m_maximumValue; }

    int64_t m_minValue = 0;
    int64_t m_maximumValue = 0;
    int64_t m_defaultValue = 0;
    uint64_t m_maxLength = std::numeric_limits<uint64_t>::max();
    bool m_excludeZero = false;
};
