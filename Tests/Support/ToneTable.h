#pragma once

// Tone curves stored as sampled tables, as camera and scanner profiles carry them: the
// table of a pure gamma in 16-bit entries, and what such a table says of an encoded 16-bit
// code (the light between its two nearest entries).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace solvane_test {

// `entries` 16-bit steps of encoded^gamma, rounded as a profile stores them.
inline std::vector<uint16_t> gammaToneTable(size_t entries, double gamma)
{
    std::vector<uint16_t> table(entries);
    for (size_t i = 0; i < entries; ++i)
        table[i] = uint16_t(std::lround(65535.0 * std::pow(double(i) / double(entries - 1), gamma)));
    return table;
}

// The light (0..1) the table gives the 16-bit code, interpolated between its entries.
inline double toneTableLight(const std::vector<uint16_t>& table, int code)
{
    const double at = double(code) / 65535.0 * double(table.size() - 1);
    const size_t i = std::min(size_t(at), table.size() - 2);
    return (table[i] + (table[i + 1] - double(table[i])) * (at - double(i))) / 65535.0;
}

// Whether the table gives the code a light of its own: no neighbouring code shares it, as the
// codes inside a run of equal entries do.
inline bool toneTableTellsApart(const std::vector<uint16_t>& table, int code)
{
    const double light = toneTableLight(table, code);
    return (code == 0 || toneTableLight(table, code - 1) < light)
        && (code == 65535 || toneTableLight(table, code + 1) > light);
}

} // namespace solvane_test
