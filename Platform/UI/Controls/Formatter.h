#pragma once

#include "Object.h"
#include "Value.h"

#include <string>

namespace ui {

// Turns a control's value into text and text back into a value, and judges text while it
// is typed. The base class passes strings through unchanged.
class Formatter : public base::Object {
public:
    // The text shown for value.
    virtual std::string stringForObjectValue(const base::Value& value) const;
    // Reads text into result. On refusal returns false and, when error is given, a reason.
    virtual bool getObjectValue(base::Value& result, const std::string& text, std::string* error) const;
    // Whether a text being typed may stand; a refused edit is not applied.
    virtual bool isPartialStringValid(const std::string& partial, std::string* error) const;
};

} // namespace ui
