#pragma once

// Readable names for the rows of table tests, so a failing row names its case.
// rowName("from", 50, "step", -2) gives "from50_stepm2"; 49.9 becomes "49p9".
// Every character GoogleTest does not allow in a name becomes '_'.
//
// A row with a `name` also prints as that name (PrintTo below), where GoogleTest shows the
// parameter (a failing row, the list of tests): a row it cannot print shows as its raw bytes,
// pointers and all.

#include <cctype>
#include <concepts>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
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

// A table row known by a name of its own.
template <typename Row>
concept NamedRow = std::is_class_v<Row> && requires(const Row& row) { std::string_view(row.name); };

// GoogleTest finds it by argument-dependent lookup in the rows' namespace (see below); its
// own printer, unconstrained, gives way to it, and a printer of the row's own type wins.
template <NamedRow Row> void PrintTo(const Row& row, std::ostream* out)
{
    *out << std::string_view(row.name);
}

} // namespace solvane_test

// Rows are declared in their file's unnamed namespace: the printer is brought in there, for
// every file that includes this. A file whose rows live in a namespace of their own writes
// the same there.
namespace {
using solvane_test::PrintTo;
} // namespace
