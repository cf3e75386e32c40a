#include "VXRunNoAnimationBlock.h"

#include <mutex>

namespace {

struct Runner {
    std::mutex mutex;
    VXNoAnimationRunner runner;
};

Runner& shared()
{
    static Runner r;
    return r;
}

} // namespace

void VXRunNoAnimationBlock(const std::function<void()>& block)
{
    if (!block)
        return;
    VXNoAnimationRunner runner;
    {
        std::lock_guard lock(shared().mutex);
        runner = shared().runner;
    }
    if (runner)
        runner(block);
    else
        block();
}

void VXSetNoAnimationRunner(VXNoAnimationRunner runner)
{
    std::lock_guard lock(shared().mutex);
    shared().runner = std::move(runner);
}
