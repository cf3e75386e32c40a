#include "HeadlessBackend.h"

#include "RunLoop.h"

#include <chrono>
#include <cmath>

namespace display {

HeadlessBackend::HeadlessBackend(LaunchOptions options)
    : Backend(std::move(options))
{
    base::RunLoop::main().setExternalWaiter([this](double maxSeconds) { wait(maxSeconds); }, [this] { wake(); });
}

HeadlessBackend::~HeadlessBackend()
{
    base::RunLoop::main().setExternalWaiter({}, {});
}

void HeadlessBackend::wait(double maxSeconds)
{
    runLoopWillWait();
    std::unique_lock<std::mutex> lock(m_mutex);
    auto woken = [this] { return m_woken; };
    if (std::isinf(maxSeconds))
        m_condition.wait(lock, woken);
    else
        m_condition.wait_for(lock, std::chrono::duration<double>(std::max(0.0, maxSeconds)), woken);
    m_woken = false;
}

void HeadlessBackend::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_condition.notify_all();
}

} // namespace display
