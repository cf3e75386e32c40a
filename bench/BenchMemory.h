#pragma once

// The process's memory as the benchmarks report it (Linux: /proc/self/status).

#include "PixelMemory.h"

#include <fstream>
#include <sys/resource.h>
#include <string>

namespace benchmemory {

// A status field of a process in MB ("VmRSS:", "VmHWM:"), "self" for this one. Negative
// when it cannot be read.
inline double processMB(const std::string& process, const char* key)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    const std::string prefix(key);
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    return -1;
}

// A status field in MB: "VmRSS:" for what is resident now, "VmHWM:" for the peak since the
// last resetPeakMemory. Negative when it cannot be read.
inline double residentMB(const char* key)
{
    return processMB("self", key);
}

// Hands the memory freed so far back to the system, the pixel blocks kept for reuse
// included (so that work does not reuse what the work before it freed, still resident,
// unseen), then starts the peak over.
inline void resetPeakMemory()
{
    // The allocator's free pages go back with the kept blocks.
    gfx::releaseReusablePixelMemory();
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU seconds this process has spent so far, all threads.
inline double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace benchmemory
