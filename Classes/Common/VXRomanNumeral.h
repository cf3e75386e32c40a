#pragma once

#include <string>

// The number in Roman numerals, written greedily with M, CM, D, CD, C, XC, L, XL, X, IX, V,
// IV and I, largest first. There is no upper limit: 4000 is "MMMM" (one M per thousand).
// 0 is "0". A negative number is its magnitude's numeral after a "-".
std::string romanNumeral(int number);
