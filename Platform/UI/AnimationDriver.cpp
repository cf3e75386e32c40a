#include "AnimationDriver.h"

#include "Clock.h"
#include "RunLoop.h"

#include <algorithm>

namespace ui {

AnimationDriver& AnimationDriver::shared()
{
    static AnimationDriver driver;
    return driver;
}

void AnimationDriver::add(const std::shared_ptr<AnimationClient>& client)
{
    if (!client)
        return;
    for (auto& weak : m_clients) {
        if (weak.lock() == client)
            return;
    }
    m_clients.push_back(client);
    scheduleAt(base::Clock::shared()->now());
}

void AnimationDriver::scheduleAt(double time)
{
    auto& loop = base::RunLoop::main();
    if (m_scheduledTime && *m_scheduledTime <= time && loop.cancel(m_timer)) {
        // A sooner tick is already due; put it back.
        m_timer = loop.schedule(*m_scheduledTime, [this] { tick(); });
        return;
    }
    if (m_scheduledTime)
        loop.cancel(m_timer);
    m_scheduledTime = time;
    m_timer = loop.schedule(time, [this] { tick(); });
}

void AnimationDriver::tick()
{
    m_scheduledTime.reset();
    double now = base::Clock::shared()->now();
    auto clients = m_clients;
    std::optional<double> next;
    std::vector<std::weak_ptr<AnimationClient>> keep;
    for (auto& weak : clients) {
        auto client = weak.lock();
        if (!client)
            continue;
        auto event = client->animationTick(now);
        if (!event)
            continue;
        keep.push_back(client);
        next = next ? std::min(*next, *event) : *event;
    }
    // Clients added while ticking are kept as well.
    for (auto& weak : m_clients) {
        auto client = weak.lock();
        if (!client)
            continue;
        bool ticked = std::any_of(clients.begin(), clients.end(), [&](auto& w) { return w.lock() == client; });
        if (!ticked)
            keep.push_back(client);
    }
    m_clients = std::move(keep);
    if (m_clients.empty())
        return;
    double at = now + kFrameInterval;
    if (next && *next > now)
        at = std::min(at, *next);
    scheduleAt(at);
}

} // namespace ui
