#pragma once

#include "Value.h"

#include <string>
#include <vector>

// The in-memory record of statistics and analytics calls. Nothing is sent anywhere: every
// call is kept here (most recent last, at most kCapacity entries) so that tests and
// diagnostics can read what the application reported.
class VXSEventLog {
public:
    struct Entry {
        std::string service; // "VXStatistics", "VXAnalytics", ...
        std::string event;   // the call, e.g. "imageDidLoad"
        base::Value info;    // its arguments as a dictionary, or null
    };

    static constexpr size_t kCapacity = 10000;

    static void record(const std::string& service, const std::string& event, base::Value info = {});
    static std::vector<Entry> entries();
    static void clear();
};
