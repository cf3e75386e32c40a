#pragma once

#include "Animation.h"
#include "LayoutConstraint.h"
#include "UIGeometry.h"

#include <functional>
#include <memory>

namespace ui {

class View;

// The settings of the animations started by animators: a duration (0.25 s unless a group
// says otherwise), a pace, and a completion handler per group.
class AnimationContext {
public:
    // Runs changes with a fresh context (the block sets its duration and pace) and calls
    // completion once on the run loop when every animation started inside has stopped.
    static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                  std::function<void()> completion = {});
    static AnimationContext& currentContext();

    double duration() const;
    void setDuration(double seconds);
    TimingFunction timingFunction() const;
    void setTimingFunction(const TimingFunction& timing);
};

// Changes a view's properties over the current animation context's duration instead of
// at once (view->animator().setFrame(r)). Changing the same property again stops the
// running change where it is and starts from there.
class ViewAnimator {
public:
    explicit ViewAnimator(std::shared_ptr<View> view)
        : m_view(std::move(view))
    {
    }
    void setFrame(Rect frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    void setAlphaValue(double alpha);

private:
    std::shared_ptr<View> m_view;
};

// The same for a constraint's constant: the layout follows on every frame.
class ConstraintAnimator {
public:
    explicit ConstraintAnimator(LayoutConstraintPtr constraint)
        : m_constraint(std::move(constraint))
    {
    }
    void setConstant(double constant);

private:
    LayoutConstraintPtr m_constraint;
};

} // namespace ui
