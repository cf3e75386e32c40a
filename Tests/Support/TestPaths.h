#pragma once

#include <string>

// Folders the tests read from; set by the build.
namespace testpaths {
inline std::string testdata(const std::string& relative = {})
{
    return relative.empty() ? std::string(SOLVANE_TESTDATA_DIR) : std::string(SOLVANE_TESTDATA_DIR) + "/" + relative;
}
inline std::string source(const std::string& relative = {})
{
    return relative.empty() ? std::string(SOLVANE_SOURCE_DIR) : std::string(SOLVANE_SOURCE_DIR) + "/" + relative;
}
} // namespace testpaths
