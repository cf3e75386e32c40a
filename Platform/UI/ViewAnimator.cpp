#include "ViewAnimator.h"

#include "AnimationDriver.h"
#include "Clock.h"
#include "Transaction.h"
#include "View.h"

#include <map>

namespace ui {

namespace {

// One property moving from one value to another over time.
class PropertyAnimation : public AnimationClient {
public:
    using Apply = std::function<bool(const LayerValue&)>; // false when the target is gone

    PropertyAnimation(LayerValue from, LayerValue to, Apply apply)
        : m_from(std::move(from))
        , m_to(std::move(to))
        , m_apply(std::move(apply))
        , m_start(base::Clock::shared()->now())
        , m_duration(Transaction::animationDuration())
        , m_timing(Transaction::animationTimingFunction())
        , m_pending(Transaction::retainPending())
    {
    }

    // The value shown now.
    LayerValue currentValue(double now) const
    {
        double t = m_duration > 0 ? std::clamp((now - m_start) / m_duration, 0.0, 1.0) : 1.0;
        return interpolateValues(m_from, m_to, m_timing.valueAt(t));
    }

    std::optional<double> animationTick(double now) override
    {
        if (m_done)
            return std::nullopt;
        bool ended = now >= m_start + m_duration;
        if (!m_apply(ended ? m_to : currentValue(now)) || ended) {
            finish();
            return std::nullopt;
        }
        return m_start + m_duration;
    }

    // Stops where it is (a newer change of the same property takes over).
    void finish()
    {
        m_done = true;
        m_pending.reset();
    }

    bool isDone() const { return m_done; }

private:
    LayerValue m_from, m_to;
    Apply m_apply;
    double m_start;
    double m_duration;
    TimingFunction m_timing;
    std::shared_ptr<Transaction::Pending> m_pending;
    bool m_done = false;
};

using Key = std::pair<const void*, std::string>;

std::map<Key, std::shared_ptr<PropertyAnimation>>& running()
{
    static std::map<Key, std::shared_ptr<PropertyAnimation>> animations;
    return animations;
}

// Starts animating the property named key of target from its shown value to `to`, or sets
// it at once when the duration is 0.
void animate(const void* target, const std::string& key, const LayerValue& current, const LayerValue& to,
             PropertyAnimation::Apply apply)
{
    auto& table = running();
    // Drop finished entries as we go.
    for (auto it = table.begin(); it != table.end();)
        it = it->second->isDone() ? table.erase(it) : std::next(it);
    LayerValue from = current;
    if (auto it = table.find({ target, key }); it != table.end()) {
        from = it->second->currentValue(base::Clock::shared()->now());
        it->second->finish();
        table.erase(it);
    }
    if (Transaction::animationDuration() <= 0 || !Transaction::implicitAnimationsEnabled()) {
        apply(to);
        return;
    }
    auto animation = std::make_shared<PropertyAnimation>(from, to, std::move(apply));
    table[{ target, key }] = animation;
    AnimationDriver::shared().add(animation);
}

} // namespace

// --- AnimationContext

void AnimationContext::runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                         std::function<void()> completion)
{
    Transaction::begin();
    Transaction::setAnimationDuration(Transaction::kDefaultDuration);
    if (changes)
        changes(currentContext());
    Transaction::setCompletionBlock(std::move(completion));
    Transaction::commit();
}

AnimationContext& AnimationContext::currentContext()
{
    static AnimationContext context;
    return context;
}

double AnimationContext::duration() const
{
    return Transaction::animationDuration();
}

void AnimationContext::setDuration(double seconds)
{
    Transaction::setAnimationDuration(seconds);
}

TimingFunction AnimationContext::timingFunction() const
{
    return Transaction::animationTimingFunction();
}

void AnimationContext::setTimingFunction(const TimingFunction& timing)
{
    Transaction::setAnimationTimingFunction(timing);
}

// --- ViewAnimator

void ViewAnimator::setFrame(Rect frame)
{
    if (!m_view)
        return;
    std::weak_ptr<View> weak = m_view;
    animate(m_view.get(), "frame", m_view->frame(), frame, [weak](const LayerValue& v) {
        auto view = weak.lock();
        if (!view)
            return false;
        view->setFrame(std::get<Rect>(v));
        return true;
    });
}

void ViewAnimator::setFrameOrigin(Point origin)
{
    if (m_view)
        setFrame(Rect(origin, m_view->frame().size));
}

void ViewAnimator::setFrameSize(Size size)
{
    if (m_view)
        setFrame(Rect(m_view->frame().origin, size));
}

void ViewAnimator::setAlphaValue(double alpha)
{
    if (!m_view)
        return;
    std::weak_ptr<View> weak = m_view;
    animate(m_view.get(), "alphaValue", m_view->alphaValue(), alpha, [weak](const LayerValue& v) {
        auto view = weak.lock();
        if (!view)
            return false;
        view->setAlphaValue(std::get<double>(v));
        return true;
    });
}

// --- ConstraintAnimator

ConstraintAnimator LayoutConstraint::animator()
{
    return ConstraintAnimator(std::static_pointer_cast<LayoutConstraint>(shared_from_this()));
}

void ConstraintAnimator::setConstant(double constant)
{
    if (!m_constraint)
        return;
    std::weak_ptr<LayoutConstraint> weak = m_constraint;
    animate(m_constraint.get(), "constant", m_constraint->constant(), constant, [weak](const LayerValue& v) {
        auto constraint = weak.lock();
        if (!constraint)
            return false;
        constraint->setConstant(std::get<double>(v));
        return true;
    });
}

} // namespace ui
