#pragma once

#include <functional>
#include <string>

// Shows a folder in the desktop's file manager (the preset and workspace services'
// showFolder). The folder is made when missing; the file manager is started with an
// argument vector, never through a shell.
class VXFolderOpener {
public:
    // False when the folder cannot be made or no file manager could be started.
    static bool showFolder(const std::string& path);
    // Shows an existing file selected in its folder; false when there is no such file.
    static bool revealFile(const std::string& path);
    // Replaces the starting of the file manager (tests; it gets the folder to show or the
    // file to reveal); an empty function restores it.
    static void setOpenerForTesting(std::function<bool(const std::string& folder)> opener);
};
