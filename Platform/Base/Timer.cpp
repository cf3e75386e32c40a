#include "Timer.h"

#include "Clock.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace base {

namespace {

constexpr double kMinimumRepeatInterval = 1e-4;

} // namespace

Timer::Timer(double interval, bool repeats, Handler handler)
    : interval_(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0))
    , repeats_(repeats)
    , handler_(std::move(handler))
{
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Handler handler)
{
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(handler));
    std::lock_guard<std::mutex> lock(timer->mutex_);
    timer->start_ = Clock::shared()->now();
    timer->fireTime_ = timer->start_ + timer->interval_;
    timer->pending_ = RunLoop::main().schedule(timer->fireTime_, [timer] { timer->fireDue(); });
    return timer;
}

void Timer::fireDue()
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!valid_) return;
        pending_ = 0;
        if (repeats_) {
            double now = Clock::shared()->now();
            unsigned long long next = fires_ + 1;
            while (start_ + static_cast<double>(next + 1) * interval_ <= now) ++next;
            fires_ = next;
            fireTime_ = start_ + static_cast<double>(fires_ + 1) * interval_;
            auto self = std::static_pointer_cast<Timer>(shared_from_this());
            pending_ = RunLoop::main().schedule(fireTime_, [self] { self->fireDue(); });
            handler = handler_;
        } else {
            valid_ = false;
            handler = std::move(handler_);
        }
    }
    if (handler) handler(*this);
}

void Timer::invalidate()
{
    Handler dropped;
    RunLoop::TimerId pending = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!valid_) return;
        valid_ = false;
        pending = pending_;
        pending_ = 0;
        dropped = std::move(handler_);
    }
    if (pending != 0) RunLoop::main().cancel(pending);
}

bool Timer::isValid() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return valid_;
}

double Timer::fireTime() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fireTime_;
}

// Delayed performs ---------------------------------------------------------------------

namespace {

struct PerformRegistry {
    std::mutex mutex;
    std::unordered_map<const void*, std::unordered_set<RunLoop::TimerId>> byOwner;

    // True when the id was still registered (and is now removed).
    bool remove(const void* owner, RunLoop::TimerId id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return removeLocked(owner, id);
    }

    bool removeScheduled(const void* owner, const std::shared_ptr<RunLoop::TimerId>& id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return removeLocked(owner, *id);
    }

    bool removeLocked(const void* owner, RunLoop::TimerId id)
    {
        auto found = byOwner.find(owner);
        if (found == byOwner.end() || found->second.erase(id) == 0) return false;
        if (found->second.empty()) byOwner.erase(found);
        return true;
    }

    bool contains(const void* owner, RunLoop::TimerId id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = byOwner.find(owner);
        return found != byOwner.end() && found->second.count(id) != 0;
    }

    std::vector<RunLoop::TimerId> takeAll(const void* owner)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = byOwner.find(owner);
        if (found == byOwner.end()) return {};
        std::vector<RunLoop::TimerId> ids(found->second.begin(), found->second.end());
        byOwner.erase(found);
        return ids;
    }
};

PerformRegistry& registry()
{
    static PerformRegistry* r = new PerformRegistry();
    return *r;
}

} // namespace

PerformRequest performAfterDelay(const void* owner, double seconds, std::function<void()> closure)
{
    // Scheduling and registering happen under the registry's lock, so a perform that comes
    // due at once (on the main thread, while another thread is still here) finds itself
    // registered.
    PerformRegistry& performs = registry();
    auto id = std::make_shared<RunLoop::TimerId>(0);
    std::lock_guard<std::mutex> lock(performs.mutex);
    *id = RunLoop::main().scheduleAfter(seconds, [owner, id, closure = std::move(closure)] {
        if (!registry().removeScheduled(owner, id)) return; // cancelled meanwhile
        if (closure) closure();
    });
    performs.byOwner[owner].insert(*id);
    return PerformRequest(owner, *id);
}

void cancelPreviousPerformRequests(const void* owner)
{
    for (RunLoop::TimerId id : registry().takeAll(owner)) RunLoop::main().cancel(id);
}

void PerformRequest::cancel()
{
    if (id_ == 0) return;
    if (registry().remove(owner_, id_)) RunLoop::main().cancel(id_);
}

bool PerformRequest::isPending() const
{
    return id_ != 0 && registry().contains(owner_, id_);
}

} // namespace base
