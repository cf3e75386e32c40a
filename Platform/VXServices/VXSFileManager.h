#pragma once

#include <cstddef>
#include <string>

// File-manager additions: the container folder the application shares with its extension,
// and counting files.
class VXSFileManager {
public:
    // Chooses the container by identifier (a single file name, e.g. "group.com.x.app");
    // an unusable identifier is refused with a log line and changes nothing.
    static bool configureWithContainerIdentifier(const std::string& identifier);
    // The shared container folder, created on first use; every caller in the process gets the
    // same folder, and processes configured with the same identifier share it. Before any
    // configuration the identifier is containerIdentifier() joined with the main bundle's
    // identifier. Empty when the folder cannot be made.
    static std::string containerDirectory();

    // The number of files in the folder (not its subfolders, not hidden ones) whose extension
    // equals extension, compared without case; 0 for a missing folder.
    static std::size_t fileCountAtPath(const std::string& path, const std::string& extension);
};
