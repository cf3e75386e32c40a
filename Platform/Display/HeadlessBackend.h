#pragma once

#include "Backend.h"

#include <condition_variable>
#include <mutex>

namespace display {

// Nothing on screen: windows draw only into their snapshots. The run loop sleeps on a
// condition variable until work, a timer or a wake-up arrives. No modal runner is
// installed, so a modal question without a scripted answer ends at once without one.
class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(LaunchOptions options);
    ~HeadlessBackend() override;

    bool isHeadless() const override { return true; }

private:
    void wait(double maxSeconds);
    void wake();

    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken = false;
};

} // namespace display
