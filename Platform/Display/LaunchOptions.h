#pragma once

#include <optional>
#include <string>
#include <vector>

namespace display {

// What the command line asks of the display:
//
//     --headless          no window on screen even when a display is there
//     --snapshot PATH     (or --snapshot=PATH) write the key window's image as PNG once the
//                         run loop goes idle after launch, then quit; implies nothing else
//
// Every other argument is kept, in order, for the application (files to open, say).
struct LaunchOptions {
    bool headless = false;
    std::optional<std::string> snapshotPath;
    // The program name first (when there was one), then the arguments not taken here.
    std::vector<std::string> arguments;
    // Not empty when the command line was wrong (the text says why).
    std::string error;

    static LaunchOptions parse(int argc, const char* const* argv);
    static LaunchOptions parse(const std::vector<std::string>& argv);
};

} // namespace display
