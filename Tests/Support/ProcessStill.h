#pragma once

// Whether a process has come to rest: the processor time of all its threads, read from /proc,
// stands. An application that has handled every event it read, finished its renders and has
// no timer due soon uses none; one still working through a backlog (events read but handled
// a frame at a time) does, however still its window looks between two frames.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace solvane_test {

// The processor time a process has used so far, in clock ticks (user and system, every
// thread); nothing once it is gone.
inline std::optional<long long> processorTicks(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size())
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0;
    for (int index = 3; fields >> field; ++index) {
        try {
            if (index == 14)
                user = std::stoll(field);
            if (index == 15)
                return user + std::stoll(field);
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Waits until the process has used no processor time for `stillFor` seconds in a row, or
// `seconds` have gone by, or it ended. True when it came to rest; a process that keeps a
// timer of its own going never does, and is taken as it is by callers that can live with it.
inline bool waitUntilProcessStill(int pid, double seconds = 30, double stillFor = 0.5)
{
    using clock = std::chrono::steady_clock;
    const auto giveUp = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    const int samplesNeeded = std::max(1, int(stillFor * 10 + 0.5));
    auto before = processorTicks(pid);
    int stillSamples = 0;
    while (before && stillSamples < samplesNeeded && clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = processorTicks(pid);
        stillSamples = now == before ? stillSamples + 1 : 0;
        before = now;
    }
    return before && stillSamples >= samplesNeeded;
}

} // namespace solvane_test
