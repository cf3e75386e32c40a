#pragma once

#include <map>
#include <optional>
#include <string>

// A strings table: lines of the form "key" = "value"; with /* */ and // comments and the
// escapes \" \\ \n \t \r and \Uxxxx. A malformed file is refused whole.
class VXSStringsFile {
public:
    using Table = std::map<std::string, std::string>;

    static std::optional<Table> parse(const std::string& text, std::string* error = nullptr);
    static std::optional<Table> read(const std::string& path, std::string* error = nullptr);
};
