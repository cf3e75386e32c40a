#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace ui {

// Something that changes over time: layers with animations, the view animator.
class AnimationClient {
public:
    virtual ~AnimationClient() = default;
    // Brings the client up to time now (on base::Clock::shared()). Returns the next time
    // something happens by itself (an animation starts or ends), or nothing when the
    // client has no more running animations and may be dropped.
    virtual std::optional<double> animationTick(double now) = 0;
};

// Ticks the running animation clients on the main run loop: about 60 times a second while
// anything runs, and exactly at each start and end time, so a manual clock that advances
// past an end sees it happen at its time.
class AnimationDriver {
public:
    static AnimationDriver& shared();

    // Starts ticking the client (once; it stays until its tick returns nothing).
    void add(const std::shared_ptr<AnimationClient>& client);

    static constexpr double kFrameInterval = 1.0 / 60.0;

private:
    void tick();
    void scheduleAt(double time);

    std::vector<std::weak_ptr<AnimationClient>> m_clients;
    std::optional<double> m_scheduledTime;
    unsigned long long m_timer = 0;
};

} // namespace ui
