#include "VXRomanNumeral.h"

#include <array>
#include <cstdint>
#include <utility>

std::string romanNumeral(int number)
{
    if (number == 0)
        return "0";
    static const std::array<std::pair<int64_t, const char*>, 12> belowThousand { {
        { 900, "CM" }, { 500, "D" }, { 400, "CD" }, { 100, "C" }, { 90, "XC" }, { 50, "L" },
        { 40, "XL" }, { 10, "X" }, { 9, "IX" }, { 5, "V" }, { 4, "IV" }, { 1, "I" },
    } };
    std::string text = number < 0 ? "-" : "";
    // Widened first, so that the most negative int has a magnitude too.
    int64_t rest = number < 0 ? -int64_t(number) : int64_t(number);
    text.append(size_t(rest / 1000), 'M');
    rest %= 1000;
    for (const auto& [value, symbol] : belowThousand) {
        while (rest >= value) {
            text += symbol;
            rest -= value;
        }
    }
    return text;
}
