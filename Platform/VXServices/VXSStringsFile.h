#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// A strings table: lines of the form "key" = "value"; with /* */ and // comments and the
// escapes \" \\ \n \t \r and \Uxxxx (a surrogate pair as two escapes). The text is UTF-8.
// A malformed file (bad syntax, bytes that are not UTF-8, a lone surrogate or \U0000) is
// refused whole. A file larger than kMaximumFileBytes is refused before it is read, and
// running out of memory is an error, not the end of the process.
class VXSStringsFile {
public:
    using Table = std::map<std::string, std::string>;

    // 16 MiB: a strings table of every text the system shows is a few hundred kilobytes.
    static constexpr std::uint64_t kMaximumFileBytes = std::uint64_t(16) << 20;

    static std::optional<Table> parse(const std::string& text, std::string* error = nullptr);
    static std::optional<Table> read(const std::string& path, std::string* error = nullptr);
};
