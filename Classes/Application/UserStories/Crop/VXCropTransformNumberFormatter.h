#pragma once

#include "Controls/NumberFormatter.h"

// The integer formatter of the crop and transform size fields: whole pixels from 1 to
// 99999 unless the field narrows the range. Reading is forgiving (a fraction or an
// out-of-range number still gives the nearest whole value in range) but answers true only
// for a whole number already in range; typing accepts digits only.
class VXCropTransformNumberFormatter : public ui::NumberFormatter {
public:
    VXCropTransformNumberFormatter();

    // Whole number, rounded half up.
    std::string stringForObjectValue(const base::Value& value) const override;
    // Leading white space skipped. Empty: the minimum, false. A whole integer: clamped into
    // range, true only when unchanged. A decimal number: clamped, then truncated, false.
    // Anything else: result untouched, error "Couldn’t convert to float", false.
    bool getObjectValue(base::Value& result, const std::string& text, std::string* error) const override;
    // Empty text or a whole integer of 0 or more.
    bool isPartialStringValid(const std::string& partial, std::string* error) const override;

    double minimumValue() const { return minimum().value_or(1); }
    double maximumValue() const { return maximum().value_or(99999); }
};
