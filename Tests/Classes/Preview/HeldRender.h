#pragma once

// Holds back one finished render of the engine so that a test can hand it over late, after
// renders asked for later have been delivered.

#include "VXKavoProcessor.h"

#include <functional>
#include <mutex>

class HeldRender {
public:
    // Stands between the engine's renders and their delivery from now on; the first render
    // finished while holding is kept back.
    explicit HeldRender(bool holding) : m_holding(holding)
    {
        VXKavoProcessor::setDeliveryHookForTesting([this](std::function<void()>& delivery) {
            std::lock_guard guard(m_lock);
            if (!m_holding || m_held)
                return false;
            m_held = std::move(delivery);
            return true;
        });
    }
    ~HeldRender() { VXKavoProcessor::setDeliveryHookForTesting({}); }
    HeldRender(const HeldRender&) = delete;
    HeldRender& operator=(const HeldRender&) = delete;

    void hold()
    {
        std::lock_guard guard(m_lock);
        m_holding = true;
    }
    bool isHeld()
    {
        std::lock_guard guard(m_lock);
        return bool(m_held);
    }
    // Stops holding and lets every render through again; hands back the render kept back
    // (empty when none was), to be run on the main thread.
    std::function<void()> release()
    {
        std::function<void()> late;
        {
            std::lock_guard guard(m_lock);
            late = std::move(m_held);
            m_holding = false;
        }
        VXKavoProcessor::setDeliveryHookForTesting({});
        return late;
    }

private:
    std::mutex m_lock;
    std::function<void()> m_held;
    bool m_holding = false;
};
