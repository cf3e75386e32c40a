#pragma once

// Readable names for the rows of table tests, so a failing row names its case.
// rowName("from", 50, "step", -2) gives "from50_stepm2"; 49.9 becomes "49p9".
// Every character GoogleTest does not allow in a name becomes '_'.

#include <cctype>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <type_traits>

namespace solvane_test {

namespace detail {

inline std::string numberText(double value)
{
    std::ostringstream out;
    out << std::setprecision(10) << value;
    std::string text = out.str();
    std::string result;
    for (char c : text) {
        if (c == '-')
            result += 'm';
        else if (c == '.')
            result += 'p';
        else if (c == '+')
            continue;
        else
            result += c;
    }
    return result;
}

template <typename T> std::string partText(const T& part)
{
    if constexpr (std::is_same_v<T, bool>)
        return part ? "yes" : "no";
    else if constexpr (std::is_arithmetic_v<T>)
        return numberText(static_cast<double>(part));
    else
        return std::string(part);
}

} // namespace detail

template <typename... Parts> std::string rowName(const Parts&... parts)
{
    std::string name;
    ((name += detail::partText(parts)), ...);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            c = '_';
    return name.empty() ? std::string("row") : name;
}

} // namespace solvane_test
