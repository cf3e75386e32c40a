#pragma once

#include "Formatter.h"

#include <optional>

namespace ui {

// Numbers as decimal text. Reads "." and the locale's decimal separator; writes the
// locale's. Values outside the minimum and maximum are refused (or pulled to the limit
// when clampsToRange); integer-only refuses fractions. The results are doubles, or
// integers when integer-only.
class NumberFormatter : public Formatter {
public:
    std::optional<double> minimum() const { return m_minimum; }
    void setMinimum(std::optional<double> minimum) { m_minimum = minimum; }
    std::optional<double> maximum() const { return m_maximum; }
    void setMaximum(std::optional<double> maximum) { m_maximum = maximum; }
    bool allowsFloats() const { return m_allowsFloats; }
    void setAllowsFloats(bool allows) { m_allowsFloats = allows; }
    bool clampsToRange() const { return m_clamps; }
    void setClampsToRange(bool clamps) { m_clamps = clamps; }
    int minimumFractionDigits() const { return m_minFractionDigits; }
    void setMinimumFractionDigits(int digits) { m_minFractionDigits = digits; }
    int maximumFractionDigits() const { return m_maxFractionDigits; }
    void setMaximumFractionDigits(int digits) { m_maxFractionDigits = digits; }
    // The value of an empty text; without one an empty text is refused.
    std::optional<double> emptyValue() const { return m_emptyValue; }
    void setEmptyValue(std::optional<double> value) { m_emptyValue = value; }
    // Longest text accepted while typing (0: no limit).
    size_t maximumLength() const { return m_maximumLength; }
    void setMaximumLength(size_t length) { m_maximumLength = length; }

    std::string stringForObjectValue(const base::Value& value) const override;
    bool getObjectValue(base::Value& result, const std::string& text, std::string* error) const override;
    bool isPartialStringValid(const std::string& partial, std::string* error) const override;

    // The number a whole text reads as ("." or the locale's separator), if it is one.
    static std::optional<double> parse(const std::string& text);

private:
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    bool m_allowsFloats = true;
    bool m_clamps = false;
    int m_minFractionDigits = 0;
    int m_maxFractionDigits = 3;
    std::optional<double> m_emptyValue;
    size_t m_maximumLength = 0;
};

} // namespace ui
