#pragma once

#include <string>

// The files a share hands to its target: each share gets a private folder (mode 0700,
// unpredictable name) in the user's runtime or temporary folder, holding "<name>_edit.<ext>".
// A share removes its folder when it ends, unless its target reads the file later (a mail
// program handed the attachment's path): such a folder is kept until the process ends or a
// day has passed. Folders still there when the process ends are removed then. Main thread
// only.
class VXShareTemporaryFiles {
public:
    // The path for a new share file: a fresh private folder plus "<imageName>_edit.<ext>".
    // imageName is reduced to a plain file name (no separators, not "." or ".."). Empty when
    // no folder could be made.
    static std::string makePath(const std::string& imageName, const std::string& extension);
    // Removes the private folder that holds path (and what is in it); paths not made here
    // are left alone.
    static void remove(const std::string& path);
    // Keeps the folder that holds path for whoever reads it later; it goes when the process
    // ends, or at the next share a day from now.
    static void keepForLaterReaders(const std::string& path);
    // Removes every folder still held (at the end of the process, and in tests).
    static void removeAll();
    // The folders still held.
    static size_t count();
};
