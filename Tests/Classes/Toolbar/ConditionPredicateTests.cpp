#include "Application/UserStories/Toolbar/EffectControls/VXConditionPredicate.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct ConditionCase {
    std::string name;
    std::string text;
    std::optional<bool> expected; // none: malformed
};

void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }

class ConditionPredicateTest : public ::testing::TestWithParam<ConditionCase> {
};

// Mode = 10, Amount = 0.5, Label = "soft"; anything else is unknown.
base::Value resolve(const std::string& key)
{
    static const std::map<std::string, base::Value> values { { "Mode", base::Value(10.0) },
                                                             { "Amount", base::Value(0.5) },
                                                             { "Label", base::Value("soft") },
                                                             { "parameters.Mode", base::Value(10.0) } };
    auto found = values.find(key);
    return found == values.end() ? base::Value() : found->second;
}

TEST_P(ConditionPredicateTest, ParsesAndEvaluates)
{
    std::string error;
    auto predicate = VXConditionPredicate::parse(GetParam().text, &error);
    if (!GetParam().expected) {
        EXPECT_EQ(predicate, nullptr);
        EXPECT_FALSE(error.empty());
        return;
    }
    ASSERT_NE(predicate, nullptr) << error;
    EXPECT_EQ(predicate->evaluate(resolve), *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionPredicateTest,
    ::testing::Values(ConditionCase { "True", "TRUEPREDICATE", true },
                      ConditionCase { "False", "falsepredicate", false },
                      ConditionCase { "Equal", "Mode == 10", true },
                      ConditionCase { "SingleEqual", "Mode = 20", false },
                      ConditionCase { "NotEqual", "Mode != 10", false },
                      ConditionCase { "AngleNotEqual", "Mode <> 0", true },
                      ConditionCase { "LessEqualBothSpellings", "Amount <= 0.5 AND Amount =< 0.5", true },
                      ConditionCase { "Greater", "Amount > 0.25", true },
                      ConditionCase { "ConstantOnTheLeft", "5 < Mode", true },
                      ConditionCase { "AndOrPrecedence", "Mode == 0 AND Amount > 0 OR Mode == 10", true },
                      ConditionCase { "Parentheses", "Mode == 0 AND (Amount > 0 OR Mode == 10)", false },
                      ConditionCase { "NotAndBang", "NOT Mode == 0 && !(Amount < 0)", true },
                      ConditionCase { "String", "Label == 'soft' || Label == \"hard\"", true },
                      ConditionCase { "KeyPath", "parameters.Mode == 10", true },
                      ConditionCase { "UnknownKeyIsNil", "Missing == nil", true },
                      ConditionCase { "UnknownKeyIsNotZero", "Missing == 0", false },
                      ConditionCase { "UnknownKeyNeverOrders", "Missing < 5", false },
                      ConditionCase { "MismatchedTypesDiffer", "Label != 3", true },
                      ConditionCase { "BoolAsNumber", "Mode > YES", true },
                      ConditionCase { "Empty", "", std::nullopt },
                      ConditionCase { "Blank", "   ", std::nullopt },
                      ConditionCase { "MissingRightSide", "Mode ==", std::nullopt },
                      ConditionCase { "MissingOperator", "Mode 10", std::nullopt },
                      ConditionCase { "DanglingAnd", "Mode == 10 AND", std::nullopt },
                      ConditionCase { "UnbalancedOpen", "(Mode == 10", std::nullopt },
                      ConditionCase { "UnbalancedClose", "Mode == 10)", std::nullopt },
                      ConditionCase { "UnterminatedString", "Label == 'soft", std::nullopt },
                      ConditionCase { "StrayCharacter", "Mode == 10 ; drop", std::nullopt },
                      ConditionCase { "FormatSpecifier", "Mode == %@", std::nullopt },
                      ConditionCase { "BadKeyPath", "Mode. == 1", std::nullopt },
                      ConditionCase { "TooDeep", std::string(200, '(') + "Mode == 10" + std::string(200, ')'), std::nullopt }),
    [](const ::testing::TestParamInfo<ConditionCase>& info) { return info.param.name; });

} // namespace
