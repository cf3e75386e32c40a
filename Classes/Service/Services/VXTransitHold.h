#pragma once

#include <memory>
#include <string>

class VXAppStateProtocol;

// One hold on an app state's running transit, released exactly once. A party that needs
// time during a transit step takes a hold while it handles the step's announcement and
// passes it along with its slow work; release() lets the transit go on, and a second
// release does nothing. Should the work fail and drop its closures without releasing
// (a completion that never comes back, an early return), the hold releases itself when
// the last reference goes, so a failed step never leaves the transit waiting.
//
// No hold is taken outside a transit: release() then has nothing to give back, so it can
// never drop a hold some later transit counts on.
class VXTransitHold {
public:
    // Takes the hold now when a transit runs. Tags name the holder for the log.
    static std::shared_ptr<VXTransitHold> take(const std::shared_ptr<VXAppStateProtocol>& state, std::string tag);
    ~VXTransitHold();
    VXTransitHold(const VXTransitHold&) = delete;
    VXTransitHold& operator=(const VXTransitHold&) = delete;

    void release();
    bool isHeld() const { return m_held; }

private:
    VXTransitHold(const std::shared_ptr<VXAppStateProtocol>& state, std::string tag);
    std::weak_ptr<VXAppStateProtocol> m_state;
    std::string m_tag;
    bool m_held = false;
};
