#pragma once

#include "Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A condition in the predicate-format language the effects catalogue writes (for example
// "Mode == 10 AND (Amount > 0 OR NOT Enabled == 0)"): comparisons of key paths with
// numbers, quoted strings, YES/NO and NIL, joined by AND/&&, OR/||, NOT/! and parentheses,
// plus TRUEPREDICATE and FALSEPREDICATE. Key paths are read through a resolver; an
// unknown key reads as NIL.
class VXConditionPredicate {
public:
    using Resolver = std::function<base::Value(const std::string& keyPath)>;

    // The parsed condition, or null with error set when the text is not a condition.
    static std::shared_ptr<VXConditionPredicate> parse(const std::string& text, std::string* error = nullptr);

    virtual ~VXConditionPredicate() = default;
    virtual bool evaluate(const Resolver& resolve) const = 0;
};
