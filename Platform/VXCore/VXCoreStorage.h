#pragma once

#include <string>

// Where the engine keeps the user's files: the container folder (user presets, installed
// preset packs, favourites, user workspaces). <data home>/Solvane unless set; tests and
// the application (which knows its shared container) set it.
class VXCoreStorage {
public:
    static std::string containerDirectory();
    static void setContainerDirectory(const std::string& path);
    static std::string presetsDirectory();    // <container>/Presets
    static std::string customPresetsDirectory(); // <container>/Presets/Custom
    static std::string presetPacksDirectory();  // <container>/Presets/Packs
    static std::string workspacesDirectory();   // <container>/Workspaces
    // A name typed by a user or read from a file that may become one file name: not empty,
    // at most 200 bytes, no '/', '\\' or control characters, not starting with '.'.
    static bool isAcceptableName(const std::string& name, std::string* error = nullptr);
};
