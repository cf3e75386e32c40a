#include "VXSEventLog.h"

#include <deque>
#include <mutex>

namespace {

struct Log {
    std::mutex mutex;
    std::deque<VXSEventLog::Entry> entries;
};

Log& shared()
{
    static Log log;
    return log;
}

} // namespace

void VXSEventLog::record(const std::string& service, const std::string& event, base::Value info)
{
    std::lock_guard lock(shared().mutex);
    auto& entries = shared().entries;
    entries.push_back({ service, event, std::move(info) });
    if (entries.size() > kCapacity)
        entries.pop_front();
}

std::vector<VXSEventLog::Entry> VXSEventLog::entries()
{
    std::lock_guard lock(shared().mutex);
    return { shared().entries.begin(), shared().entries.end() };
}

void VXSEventLog::clear()
{
    std::lock_guard lock(shared().mutex);
    shared().entries.clear();
}
