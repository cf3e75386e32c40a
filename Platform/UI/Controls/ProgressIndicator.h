#pragma once

#include "Control.h"
#include "Timer.h"

#include <memory>

namespace ui {

enum class ProgressStyle { Bar, Spinning };

// Shows progress: a bar filled from minValue to maxValue, or (indeterminate) a moving
// stripe; the spinning style is a wheel of spokes (a pie when determinate). The animation
// runs on a run loop timer between startAnimation and stopAnimation.
class ProgressIndicator : public Control {
public:
    explicit ProgressIndicator(Rect frame = {}, ProgressStyle style = ProgressStyle::Bar);
    ~ProgressIndicator() override;

    ProgressStyle style() const { return m_style; }
    void setStyle(ProgressStyle style);
    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate);
    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    void incrementBy(double delta);
    // How much is filled, from 0 to 1.
    double fraction() const;

    bool isDisplayedWhenStopped() const { return m_displayedWhenStopped; }
    void setDisplayedWhenStopped(bool displayed);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer != nullptr; }
    // Advances with the timer, one step per frame (30 per second), wrapping at 1.
    double animationPhase() const { return m_phase; }
    static constexpr double FrameInterval = 1.0 / 30;

    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    void valueDidChange() override;

private:
    void drawBar(gfx::GraphicsContext& context, Rect rect);
    void drawSpinner(gfx::GraphicsContext& context, Rect rect);

    ProgressStyle m_style;
    bool m_indeterminate = true;
    double m_min = 0;
    double m_max = 100;
    bool m_displayedWhenStopped = true;
    std::shared_ptr<base::Timer> m_timer;
    double m_phase = 0;
};

} // namespace ui
