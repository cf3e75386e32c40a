#pragma once

#include "LayerValue.h"
#include "Object.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Animation;

// The pace of an animation: a cubic Bézier from (0, 0) to (1, 1) through two control points,
// mapping the fraction of time elapsed to the fraction of the change done.
class TimingFunction {
public:
    TimingFunction() = default; // linear
    TimingFunction(double x1, double y1, double x2, double y2);

    static TimingFunction linear() { return {}; }
    static TimingFunction easeIn() { return { 0.42, 0, 1, 1 }; }
    static TimingFunction easeOut() { return { 0, 0, 0.58, 1 }; }
    static TimingFunction easeInEaseOut() { return { 0.42, 0, 0.58, 1 }; }
    // The pace of implicit animations.
    static TimingFunction defaultTiming() { return { 0.25, 0.1, 0.25, 1 }; }

    double valueAt(double t) const;
    bool operator==(const TimingFunction&) const = default;

private:
    double m_x1 = 0, m_y1 = 0, m_x2 = 1, m_y2 = 1;
};

// What an animation shows outside its active time.
enum class FillMode {
    Removed,   // nothing: the model value shows
    Forwards,  // the end value after it ends
    Backwards, // the start value before it begins
    Both,
};

// Told when an animation starts and stops. Held weakly by the animation.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    // finished is false when the animation was removed before it ended.
    virtual void animationDidStop(Animation&, bool /*finished*/) {}
};

// Timing shared by every animation. Times are seconds on base::Clock::shared().
class Animation : public base::Object {
public:
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    const TimingFunction& timingFunction() const { return m_timing; }
    void setTimingFunction(const TimingFunction& timing) { m_timing = timing; }
    // Number of cycles (fractions allowed); 0 means one. Use infinity to repeat for ever.
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    // Each cycle runs forwards, then backwards.
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool value) { m_autoreverses = value; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool value) { m_removedOnCompletion = value; }
    // Absolute start time on the clock; 0 means "when added to a layer".
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double time) { m_beginTime = time; }

    std::shared_ptr<AnimationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<AnimationDelegate>& delegate) { m_delegate = delegate; }
    // Closures instead of a delegate (both are told).
    std::function<void(Animation&)> onStart;
    std::function<void(Animation&, bool finished)> onStop;

    // The length of all cycles together.
    double activeDuration() const;
    // The fraction of the change shown at time (timing function applied), or nothing when
    // the animation shows no value then. Begin time must be set.
    std::optional<double> progressAt(double time) const;

    virtual std::shared_ptr<Animation> copy() const = 0;

protected:
    Animation() = default;
    void copyTimingTo(Animation& other) const;

private:
    double m_duration = 0.25;
    TimingFunction m_timing;
    double m_repeatCount = 0;
    bool m_autoreverses = false;
    FillMode m_fillMode = FillMode::Removed;
    bool m_removedOnCompletion = true;
    double m_beginTime = 0;
    std::weak_ptr<AnimationDelegate> m_delegate;
};

// Animates one property of a layer (named by key path, such as "position", "bounds.size",
// "opacity" or "transform") between values. From, to and by combine as usual: from→to,
// from→from+by, to−by→to, from→model, model→to, model→model+by.
class BasicAnimation : public Animation {
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(const std::string& keyPath);

    const std::string& keyPath() const { return m_keyPath; }
    void setKeyPath(const std::string& keyPath) { m_keyPath = keyPath; }
    const LayerValue& fromValue() const { return m_from; }
    void setFromValue(const LayerValue& value) { m_from = value; }
    const LayerValue& toValue() const { return m_to; }
    void setToValue(const LayerValue& value) { m_to = value; }
    const LayerValue& byValue() const { return m_by; }
    void setByValue(const LayerValue& value) { m_by = value; }

    // The value shown at progress over the given model value.
    LayerValue valueAt(double progress, const LayerValue& modelValue) const;

    std::shared_ptr<Animation> copy() const override;

private:
    std::string m_keyPath;
    LayerValue m_from, m_to, m_by;
};

using AnimationPtr = std::shared_ptr<Animation>;

} // namespace ui
