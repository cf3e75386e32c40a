#pragma once

#include "Object.h"
#include "Value.h"

// Between booleans and button states: true is the state on (1), anything else off (0);
// back, only the state on reads as true (off and mixed are false).
class VXBoolToButtonStateTransformer : public base::Object {
public:
    // transformedValueClass: the results are integers.
    static base::Value::Type transformedValueClass() { return base::Value::Type::Integer; }
    static bool allowsReverseTransformation() { return true; }

    // 1 when the value reads as true, else 0.
    base::Value transformedValue(const base::Value& value) const;
    // true for the state 1, false for any other.
    base::Value reverseTransformedValue(const base::Value& value) const;

    // A value's boolean reading: numbers other than 0, true, and texts that begin (after
    // spaces, a sign and zeros) with Y, y, T, t or a digit 1 to 9.
    static bool boolReading(const base::Value& value);
};
