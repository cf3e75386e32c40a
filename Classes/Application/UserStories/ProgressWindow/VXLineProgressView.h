#pragma once

#include "Animation.h"
#include "Color.h"
#include "RunLoop.h"
#include "View.h"

#include "Application/UserStories/ProgressWindow/VXProgressBarProtocol.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A thin rounded progress bar. Its hang highlight, a glint image, sweeps along the filled
// part whenever the progress has not changed for 2 seconds, so that work which reports no
// progress still looks alive. A continual bar always reads as full and sweeps once per
// start, again after each sweep, until it is stopped.
//
// Make bars with create(): the bar puts its glint track in as its first subview there.
class VXLineProgressView : public ui::View, public VXProgressBarProtocol, public ui::AnimationDelegate {
public:
    static std::shared_ptr<VXLineProgressView> create(ui::Rect frame = {});
    explicit VXLineProgressView(ui::Rect frame = {});
    ~VXLineProgressView() override;

    // The time without change after which the glint shows, and the length of one sweep.
    static constexpr double kHangDelay = 2.0;
    static constexpr double kSweepDuration = 2.0;

    // --- VXProgressBarProtocol
    double progress() const override { return m_progress; }
    // A continual bar stays full. A changed value restarts the glint's 2-second countdown
    // and redraws; an unchanged one changes nothing.
    void setProgress(double progress) override;
    void startProgress() override;
    void stopProgress() override;

    bool isContinual() const { return m_continual; }
    void setContinual(bool continual) { m_continual = continual; }
    bool animateOpacity() const { return m_animateOpacity; }
    void setAnimateOpacity(bool animate) { m_animateOpacity = animate; }
    bool shouldBeStopped() const { return m_shouldBeStopped; }

    // Fill colour: calibrated (252, 114, 3) unless set.
    gfx::Color color();
    void setColor(const gfx::Color& color);
    // Track colour: black unless set.
    gfx::Color backgroundColor();
    void setBackgroundColor(const gfx::Color& color);
    // The glint image's name: "pregress_flare" unless set.
    std::string hangImageName() const;
    void setHangImageName(const std::string& name);

    ui::LayerPtr hangAnimationLayer();
    ui::ViewPtr hangBackgroundView();
    const std::string& hangAnimationKey() const { return m_hangAnimationKey; }
    const std::string& hangAnimationOpacityKey() const { return m_hangAnimationOpacityKey; }
    // Whether a delayed glint start is pending.
    bool isHangAnimationScheduled() const { return !m_scheduledStarts.empty(); }

    // Starts the glint at once.
    void forceHangAnimation();
    // Fits the glint track to the filled part and starts the glint after delay seconds
    // (at once for 0 on the main thread).
    void updateHangAnimationLayerAfterDelay(double delay);
    void stopHangAnimation();
    void startHangAnimation();
    void animateOpacityIfNeeded();

    // --- ui::AnimationDelegate: the end of a continual bar's sweep.
    void animationDidStop(ui::Animation& animation, bool finished) override;

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void resizeSubviewsWithOldSize(ui::Size oldSize) override;

private:
    // The progress clamped to 0...1 (not a number counts as 0): the part drawn filled.
    double filledFraction() const;
    // The glint drawn here when the named image is not among the resources.
    static gfx::Image drawnGlintImage();

    double m_progress = 0;
    bool m_continual = false;
    bool m_animateOpacity = false;
    bool m_shouldBeStopped = false;
    std::optional<gfx::Color> m_color;
    std::optional<gfx::Color> m_backgroundColor;
    std::optional<std::string> m_hangImageName;
    ui::LayerPtr m_hangAnimationLayer;
    ui::ViewPtr m_hangBackgroundView;
    std::string m_hangAnimationKey;
    std::string m_hangAnimationOpacityKey;
    std::vector<base::RunLoop::TimerId> m_scheduledStarts;
};
