#pragma once

#include "Controls/NumberFormatter.h"

// The decimal formatter of the custom ratio fields: 0.001 to 99999 with at most three
// fraction digits. Commas are ignored when reading; a number outside the range is pulled
// into it and reported as not valid, so the field shows the corrected value.
class VXCropRatioFormatter : public ui::NumberFormatter {
public:
    static constexpr double kMinimum = 0.001;
    static constexpr double kMaximum = 99999;

    VXCropRatioFormatter();

    // At most three fraction digits, no trailing zeros ("4.5", "16").
    std::string stringForObjectValue(const base::Value& value) const override;
    static std::string stringForNumber(double value);
    // Empty: the minimum, false. A decimal number: clamped, true only when unchanged.
    // Anything else: error "Couldn’t convert to float", false.
    bool getObjectValue(base::Value& result, const std::string& text, std::string* error) const override;
    // Empty, or a decimal number of 0 or more.
    bool isPartialStringValid(const std::string& partial, std::string* error) const override;
};
