#pragma once

#include <functional>
#include <string>
#include <vector>

namespace base {

// Shows files and folders in the desktop's file manager.
//
// The file manager is asked over the session bus (org.freedesktop.FileManager1: ShowItems
// selects files in their folder, ShowFolders opens folders); where nothing answers there, the
// folder is opened with xdg-open instead. Programs are started from argument vectors, and
// paths travel as percent-encoded file URIs, so no name can change what is run. The work
// happens on a background thread: the caller never waits for the file manager.
class FileViewer {
public:
    // Selects each path in its folder.
    static void selectItems(const std::vector<std::string>& paths);
    // Opens each folder.
    static void showFolders(const std::vector<std::string>& folders);

    // The file URI of an absolute path, every byte outside [A-Za-z0-9-._~/] percent-encoded.
    static std::string fileURI(const std::string& path);

    // Runs the lookups in the calling thread and waits for them (tests).
    static void setSynchronousForTesting(bool synchronous);
};

} // namespace base
