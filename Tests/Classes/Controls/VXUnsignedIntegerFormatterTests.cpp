#include "Common/VXUnsignedIntegerFormatter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct ParseCase {
    const char* text;
    std::optional<int64_t> expected; // none: refused
};

void expectParses(const VXUnsignedIntegerFormatter& formatter, const std::vector<ParseCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        base::Value result = "untouched";
        std::string error = "untouched";
        bool ok = formatter.getObjectValue(result, c.text, &error);
        ASSERT_EQ(ok, c.expected.has_value());
        if (ok) {
            EXPECT_TRUE(result.isInteger());
            EXPECT_EQ(result.asInt(), *c.expected);
        }
    }
}

} // namespace

TEST(VXUnsignedIntegerFormatterTest, ClampsWholeNumbersCutsDecimalsAndRefusesNegatives)
{
    VXUnsignedIntegerFormatter formatter;
    formatter.setMinValue(1);
    formatter.setMaximumValue(100);
    formatter.setDefaultValue(20);
    expectParses(formatter, {
        { "150", 100 },
        { "0", 1 },
        { "-5", 1 },   // below the minimum reads as the minimum before the sign check
        { "", 20 },    // the default value
        { " 42 ", 42 },
        { "+7", 7 },
        { "7.9", 7 },  // decimals are cut, not rounded
        { "0.5", 1 },  // the minimum holds for decimals too
        { "-0.5", 1 }, // its ceiling is not below zero
        { "-1.5", std::nullopt },
        { "250.5", 100 },
        { "1e3", 100 },
        { "99999999999999999999999", 100 }, // saturates, then clamps
        { "1e999", 100 },
        { "-1e999", std::nullopt },
    });
}

TEST(VXUnsignedIntegerFormatterTest, TextThatIsNoNumberIsRefusedWithTheConversionError)
{
    VXUnsignedIntegerFormatter formatter;
    for (const char* text : { "abc", "12abc", "1.2.3", "nan", "inf", "0x10", "-", ".", "1e" }) {
        SCOPED_TRACE(text);
        base::Value result;
        std::string error;
        EXPECT_FALSE(formatter.getObjectValue(result, text, &error));
        EXPECT_EQ(error, "Couldn\u2019t convert to float");
        EXPECT_FALSE(formatter.getObjectValue(result, text, nullptr));
    }
    // Negative results are refused without an error text.
    base::Value result;
    std::string error;
    formatter.setMinValue(-10);
    EXPECT_FALSE(formatter.getObjectValue(result, "-3", &error));
    EXPECT_EQ(error, "");
}

TEST(VXUnsignedIntegerFormatterTest, MaximumLeftAtZeroMeansTheLargest32BitValue)
{
    VXUnsignedIntegerFormatter formatter;
    expectParses(formatter, {
        { "0.5", 0 },
        { "-0.9", 0 },
        { "3000000000", 2147483647 },
        { "2147483647", 2147483647 },
        { "3000000000.7", 2147483647 },
        { "", 0 },
    });
}

TEST(VXUnsignedIntegerFormatterTest, StringForObjectValueReadsStringsAndNumbers)
{
    VXUnsignedIntegerFormatter formatter;
    formatter.setMaximumValue(500);
    EXPECT_EQ(formatter.stringForObjectValue(std::string("42")), "42");
    EXPECT_EQ(formatter.stringForObjectValue(int64_t(900)), "500");
    EXPECT_EQ(formatter.stringForObjectValue(7.9), "7");
    EXPECT_EQ(formatter.stringForObjectValue(std::string("x")), "");
    EXPECT_EQ(formatter.stringForObjectValue(base::Value()), "");
    EXPECT_EQ(formatter.stringForObjectValue(base::Value::Array {}), "");
}

TEST(VXUnsignedIntegerFormatterTest, PartialTextsAllowOnlyDigitsAndBeepForTheRest)
{
    VXUnsignedIntegerFormatter formatter;
    int beeps = 0;
    formatter.onBeep = [&] { ++beeps; };
    struct PartialCase {
        const char* text;
        bool excludeZero;
        uint64_t maxLength;
        bool valid;
        int beeps;
    };
    const uint64_t noLimit = UINT64_MAX;
    const std::vector<PartialCase> cases = {
        { "", false, noLimit, true, 0 },
        { "123", false, noLimit, true, 0 },
        { "-12", false, noLimit, true, 0 },
        { "-", false, noLimit, false, 0 },
        { "0", false, noLimit, true, 0 },
        { "0", true, noLimit, false, 0 },
        { "12a", false, noLimit, false, 1 },
        { "1.5", false, noLimit, false, 1 },
        { " 12", false, noLimit, false, 1 }, // no skipped characters while typing
        { "12345", false, 4, false, 0 },
        { "1234", false, 4, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        beeps = 0;
        formatter.setExcludeZero(c.excludeZero);
        formatter.setMaxLength(c.maxLength);
        std::string error = "kept";
        EXPECT_EQ(formatter.isPartialStringValid(c.text, &error), c.valid);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(error, "kept");
    }
}
