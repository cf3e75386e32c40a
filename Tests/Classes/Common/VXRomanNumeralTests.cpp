#include "Common/VXRomanNumeral.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace {

TEST(VXRomanNumeral, WritesNumbersGreedily)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "0" },
        { 1, "I" },
        { 4, "IV" },
        { 9, "IX" },
        { 14, "XIV" },
        { 40, "XL" },
        { 90, "XC" },
        { 400, "CD" },
        { 944, "CMXLIV" },
        { 1994, "MCMXCIV" },
        { 3999, "MMMCMXCIX" },
        { 4000, "MMMM" },
        { 5009, "MMMMMIX" },
        { -4, "-IV" },
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(romanNumeral(number), text) << number;
}

TEST(VXRomanNumeral, ExtremesHaveNoUpperLimit)
{
    // One M per thousand, then the remainder.
    EXPECT_EQ(romanNumeral(INT_MAX), std::string(INT_MAX / 1000, 'M') + "DCXLVII");
    EXPECT_EQ(romanNumeral(INT_MIN), "-" + std::string(size_t(-int64_t(INT_MIN) / 1000), 'M') + "DCXLVIII");
}

} // namespace
