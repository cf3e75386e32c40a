#pragma once

#include "Animation.h"

#include <functional>
#include <memory>
#include <string>

// Tells an animation's start and stop to closures; a missing closure is skipped.
class VXAnimationDelegate : public ui::AnimationDelegate {
public:
    using StartHandler = std::function<void()>;
    using CompletionHandler = std::function<void(bool finished)>;

    VXAnimationDelegate(CompletionHandler completionHandler, StartHandler startHandler);

    void animationDidStart(ui::Animation& animation) override;
    void animationDidStop(ui::Animation& animation, bool finished) override;

private:
    CompletionHandler m_completionHandler;
    StartHandler m_startHandler;
};

// A basic animation that keeps its closure delegate alive (in every copy a layer makes).
class VXBasicAnimation : public ui::BasicAnimation {
public:
    // An animation of keyPath whose delegate calls startHandler when it starts and
    // completionHandler (with the finished flag) when it stops.
    static std::shared_ptr<VXBasicAnimation> animationWithKeyPath(const std::string& keyPath,
                                                                  VXAnimationDelegate::CompletionHandler completionHandler,
                                                                  VXAnimationDelegate::StartHandler startHandler);

    std::shared_ptr<ui::Animation> copy() const override;

private:
    // Animations refer to their delegate weakly; this reference keeps it.
    std::shared_ptr<VXAnimationDelegate> m_ownedDelegate;
};
