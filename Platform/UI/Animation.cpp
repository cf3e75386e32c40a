#include "Animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

// --- TimingFunction

TimingFunction::TimingFunction(double x1, double y1, double x2, double y2)
    : m_x1(std::clamp(x1, 0.0, 1.0))
    , m_y1(y1)
    , m_x2(std::clamp(x2, 0.0, 1.0))
    , m_y2(y2)
{
}

namespace {

double bezier(double a1, double a2, double t)
{
    double u = 1 - t;
    return 3 * u * u * t * a1 + 3 * u * t * t * a2 + t * t * t;
}

} // namespace

double TimingFunction::valueAt(double x) const
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    if (m_x1 == m_y1 && m_x2 == m_y2)
        return x;
    // x(t) is monotonic for control x in 0..1: bisection finds t exactly enough.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        double bx = bezier(m_x1, m_x2, t);
        if (std::abs(bx - x) < 1e-12)
            break;
        (bx < x ? lo : hi) = t;
    }
    return bezier(m_y1, m_y2, t);
}

// --- Animation

double Animation::activeDuration() const
{
    double cycles = m_repeatCount > 0 ? m_repeatCount : 1;
    return m_duration * (m_autoreverses ? 2 : 1) * cycles;
}

std::optional<double> Animation::progressAt(double time) const
{
    double local = time - m_beginTime;
    bool fillsBackwards = m_fillMode == FillMode::Backwards || m_fillMode == FillMode::Both;
    bool fillsForwards = m_fillMode == FillMode::Forwards || m_fillMode == FillMode::Both;
    if (local < 0) {
        if (!fillsBackwards)
            return std::nullopt;
        local = 0;
    }
    double active = activeDuration();
    double cycleLength = m_duration * (m_autoreverses ? 2 : 1);
    double position; // time into the current cycle
    if (local >= active) {
        if (!fillsForwards)
            return std::nullopt;
        if (m_duration <= 0)
            return 1.0;
        double cycles = m_repeatCount > 0 ? m_repeatCount : 1;
        double fraction = cycles - std::floor(cycles);
        position = fraction > 0 ? fraction * cycleLength : cycleLength;
    } else {
        if (m_duration <= 0)
            return 1.0;
        position = std::fmod(local, cycleLength);
    }
    double linear = position / m_duration;
    if (m_autoreverses && linear > 1)
        linear = 2 - linear;
    return m_timing.valueAt(std::clamp(linear, 0.0, 1.0));
}

void Animation::copyTimingTo(Animation& other) const
{
    other.m_duration = m_duration;
    other.m_timing = m_timing;
    other.m_repeatCount = m_repeatCount;
    other.m_autoreverses = m_autoreverses;
    other.m_fillMode = m_fillMode;
    other.m_removedOnCompletion = m_removedOnCompletion;
    other.m_beginTime = m_beginTime;
    other.m_delegate = m_delegate;
    other.onStart = onStart;
    other.onStop = onStop;
}

// --- BasicAnimation

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(const std::string& keyPath)
{
    auto animation = std::make_shared<BasicAnimation>();
    animation->setKeyPath(keyPath);
    return animation;
}

LayerValue BasicAnimation::valueAt(double progress, const LayerValue& model) const
{
    auto has = [](const LayerValue& v) { return !std::holds_alternative<std::monostate>(v); };
    LayerValue from, to;
    if (has(m_from) && has(m_to)) {
        from = m_from;
        to = m_to;
    } else if (has(m_from) && has(m_by)) {
        from = m_from;
        to = addValues(m_from, m_by);
    } else if (has(m_by) && has(m_to)) {
        from = subtractValues(m_to, m_by);
        to = m_to;
    } else if (has(m_from)) {
        from = m_from;
        to = model;
    } else if (has(m_to)) {
        from = model;
        to = m_to;
    } else if (has(m_by)) {
        from = model;
        to = addValues(model, m_by);
    } else {
        return model;
    }
    return interpolateValues(from, to, progress);
}

std::shared_ptr<Animation> BasicAnimation::copy() const
{
    auto other = std::make_shared<BasicAnimation>();
    copyTimingTo(*other);
    other->m_keyPath = m_keyPath;
    other->m_from = m_from;
    other->m_to = m_to;
    other->m_by = m_by;
    return other;
}

} // namespace ui
