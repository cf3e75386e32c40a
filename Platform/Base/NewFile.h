#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace base {

// Files made new, for folders that are made durable or thrown away as a whole (a preset
// pack being installed, a private temporary folder): unlike FileManager::writeAtomically,
// nothing is flushed and nothing is replaced.
class NewFile {
public:
    NewFile() = delete;

    // Creates the file with at most the given permissions (the file mode mask applies) and
    // writes bytes into it. Refused when anything is at `path` already, a link included; a
    // failure removes what was made.
    static bool write(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode,
                      std::string* error = nullptr);
};

} // namespace base
