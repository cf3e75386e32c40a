#pragma once

#include "Animation.h"

#include <functional>

namespace ui {

// Groups layer changes. Inside begin()/commit() the changes share one animation duration,
// pace and completion; with actions disabled they take effect at once.
//
// Changing an animatable layer property outside any transaction animates it implicitly for
// 0.25 s (unless implicit animations are switched off process-wide). Transactions nest; the
// innermost setting wins, and a completion block runs on the run loop once every animation
// added inside its transaction (nested ones included) has stopped.
//
// To change layers with no animation, in one line:
//     ui::Transaction::performWithoutAnimation([&] { layer->setPosition(p); });
class Transaction {
public:
    static void begin();
    static void commit();
    // Commits every open transaction (an unbalanced begin() left open).
    static void flush();

    static bool disableActions();
    static void setDisableActions(bool disable);
    static double animationDuration();
    static void setAnimationDuration(double seconds);
    static TimingFunction animationTimingFunction();
    static void setAnimationTimingFunction(const TimingFunction& timing);
    static void setCompletionBlock(std::function<void()> completion);

    // Runs block inside its own transaction with actions disabled and duration 0.
    static void performWithoutAnimation(const std::function<void()>& block);

    // Process-wide switch for implicit animations (on by default; tests may turn it off).
    static bool implicitAnimationsEnabled();
    static void setImplicitAnimationsEnabled(bool enabled);

    // Whether a property change now should animate implicitly.
    static bool shouldAnimateImplicitly();

    // For the animation machinery: a handle that keeps the open transactions' completion
    // blocks waiting until it is released (the animation that holds it has stopped).
    struct Pending;
    static std::shared_ptr<Pending> retainPending();

    static constexpr double kDefaultDuration = 0.25;
};

} // namespace ui
