#include "Transaction.h"

#include "Log.h"
#include "RunLoop.h"

#include <optional>
#include <vector>

namespace ui {

namespace {

// What a completion block waits for: its transaction's commit and the animations added
// while it was open.
struct Group {
    int pending = 0;
    bool committed = false;
    bool done = false;
    std::function<void()> completion;

    void finishIfReady(const std::shared_ptr<Group>& self)
    {
        if (!committed || pending > 0 || done)
            return;
        done = true;
        if (auto completion = std::move(self->completion))
            base::RunLoop::main().post(std::move(completion));
    }
};

struct Frame {
    std::optional<bool> disableActions;
    std::optional<double> duration;
    std::optional<TimingFunction> timing;
    std::shared_ptr<Group> group = std::make_shared<Group>();
};

std::vector<Frame>& stack()
{
    static std::vector<Frame> frames;
    return frames;
}

bool& globalEnabled()
{
    static bool enabled = true;
    return enabled;
}

template <typename T>
std::optional<T> innermost(std::optional<T> Frame::*member)
{
    auto& frames = stack();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if ((*it).*member)
            return (*it).*member;
    }
    return std::nullopt;
}

} // namespace

struct Transaction::Pending {
    std::vector<std::shared_ptr<Group>> groups;
    ~Pending()
    {
        for (auto& g : groups) {
            --g->pending;
            g->finishIfReady(g);
        }
    }
};

void Transaction::begin()
{
    stack().emplace_back();
}

void Transaction::commit()
{
    auto& frames = stack();
    if (frames.empty()) {
        VXLogWarning("commit without a matching begin");
        return;
    }
    auto group = frames.back().group;
    frames.pop_back();
    group->committed = true;
    group->finishIfReady(group);
}

void Transaction::flush()
{
    while (!stack().empty())
        commit();
}

bool Transaction::disableActions()
{
    return innermost(&Frame::disableActions).value_or(false);
}

void Transaction::setDisableActions(bool disable)
{
    if (!stack().empty())
        stack().back().disableActions = disable;
}

double Transaction::animationDuration()
{
    return innermost(&Frame::duration).value_or(kDefaultDuration);
}

void Transaction::setAnimationDuration(double seconds)
{
    if (!stack().empty())
        stack().back().duration = seconds;
}

TimingFunction Transaction::animationTimingFunction()
{
    return innermost(&Frame::timing).value_or(TimingFunction::defaultTiming());
}

void Transaction::setAnimationTimingFunction(const TimingFunction& timing)
{
    if (!stack().empty())
        stack().back().timing = timing;
}

void Transaction::setCompletionBlock(std::function<void()> completion)
{
    if (stack().empty()) {
        // No transaction to wait for: the block runs after the current work.
        if (completion)
            base::RunLoop::main().post(std::move(completion));
        return;
    }
    stack().back().group->completion = std::move(completion);
}

void Transaction::performWithoutAnimation(const std::function<void()>& block)
{
    begin();
    setDisableActions(true);
    setAnimationDuration(0);
    if (block)
        block();
    commit();
}

bool Transaction::implicitAnimationsEnabled()
{
    return globalEnabled();
}

void Transaction::setImplicitAnimationsEnabled(bool enabled)
{
    globalEnabled() = enabled;
}

bool Transaction::shouldAnimateImplicitly()
{
    return globalEnabled() && !disableActions() && animationDuration() > 0;
}

std::shared_ptr<Transaction::Pending> Transaction::retainPending()
{
    auto pending = std::make_shared<Pending>();
    for (auto& frame : stack()) {
        ++frame.group->pending;
        pending->groups.push_back(frame.group);
    }
    return pending;
}

} // namespace ui
