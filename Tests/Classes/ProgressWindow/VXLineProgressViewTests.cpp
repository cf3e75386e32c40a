#include "Application/UserStories/ProgressWindow/VXLineProgressView.h"

#include "Clock.h"
#include "GraphicsContext.h"
#include "RunLoop.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class VXLineProgressViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(clock);
        base::RunLoop::main().removeAllWork();
    }
    void TearDown() override
    {
        bar->stopHangAnimation();
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
    }

    bool glintShows() { return bar->hangAnimationLayer()->superlayer() == bar->hangBackgroundView()->layer(); }
    bool sweepRuns()
    {
        return glintShows() && !bar->hangAnimationKey().empty()
            && bar->hangAnimationLayer()->animationForKey(bar->hangAnimationKey()) != nullptr;
    }

    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(50.0);
    std::shared_ptr<VXLineProgressView> bar = VXLineProgressView::create({ 0, 0, 100, 10 });
};

struct FillCase {
    double progress;
    bool leftFilled;
    bool rightFilled;
};

class VXLineProgressViewFillTest : public VXLineProgressViewTest, public ::testing::WithParamInterface<FillCase> { };

TEST_P(VXLineProgressViewFillTest, FillsTheClampedFraction)
{
    bar->setProgress(GetParam().progress);
    gfx::Image image(100, 10, gfx::PixelFormat::RGBA8Premultiplied);
    {
        gfx::GraphicsContext context(image); // the pixels land when the context ends
        bar->draw(bar->bounds(), context);
    }

    const gfx::Color orange = gfx::Color::from255(252, 114, 3);
    const gfx::Color black = gfx::Color::black();
    EXPECT_TRUE(image.pixel(25, 5).isEqual(GetParam().leftFilled ? orange : black, 2 / 255.0)) << image.pixel(25, 5).hexString();
    EXPECT_TRUE(image.pixel(75, 5).isEqual(GetParam().rightFilled ? orange : black, 2 / 255.0)) << image.pixel(75, 5).hexString();
}

INSTANTIATE_TEST_SUITE_P(Progress, VXLineProgressViewFillTest,
    ::testing::Values(FillCase { 0.5, true, false }, FillCase { 1.7, true, true }, FillCase { -0.4, false, false },
        FillCase { std::numeric_limits<double>::quiet_NaN(), false, false }),
    [](const auto& info) { return solvane_test::rowName("progress", info.param.progress); });

TEST_F(VXLineProgressViewTest, GlintStartsTwoSecondsAfterTheLastChange)
{
    bar->setProgress(0.2);
    base::RunLoop::main().advance(1);
    bar->setProgress(0.4);
    base::RunLoop::main().advance(1);
    bar->setProgress(0.6);
    base::RunLoop::main().advance(1.9);
    EXPECT_FALSE(glintShows());
    base::RunLoop::main().advance(0.2);
    EXPECT_TRUE(sweepRuns());
    // The track spans the filled part.
    EXPECT_DOUBLE_EQ(bar->hangBackgroundView()->frame().width(), 60);

    // A change takes the glint away at once.
    bar->setProgress(0.8);
    EXPECT_FALSE(glintShows());
}

TEST_F(VXLineProgressViewTest, SameProgressAgainDoesNotPostponeTheGlint)
{
    bar->setProgress(0.4);
    base::RunLoop::main().advance(1.5);
    bar->setProgress(0.4);
    base::RunLoop::main().advance(0.6);
    EXPECT_TRUE(sweepRuns());
}

TEST_F(VXLineProgressViewTest, SweepCrossesTheFilledPartAndRepeats)
{
    bar->setProgress(1.0);
    bar->forceHangAnimation(); // at once, on the main thread
    ASSERT_TRUE(sweepRuns());
    auto glint = bar->hangAnimationLayer();
    const double glintWidth = glint->bounds().width();
    ASSERT_GT(glintWidth, 0);

    base::RunLoop::main().advance(1.0); // half way
    EXPECT_NEAR(glint->presentationProperties().position.x, 50, 1e-6);
    EXPECT_NEAR(glint->presentationProperties().position.y, 5, 1e-6);
    base::RunLoop::main().advance(1.9); // 0.9 s into the second sweep
    EXPECT_NEAR(glint->presentationProperties().position.x, -0.5 * glintWidth + 0.45 * (100 + glintWidth), 1e-6);
    base::RunLoop::main().advance(20);
    EXPECT_TRUE(sweepRuns());
}

TEST_F(VXLineProgressViewTest, OpacityPulsesOnlyWhenAsked)
{
    bar->forceHangAnimation();
    EXPECT_TRUE(bar->hangAnimationOpacityKey().empty());
    bar->setAnimateOpacity(true);
    bar->forceHangAnimation();
    ASSERT_FALSE(bar->hangAnimationOpacityKey().empty());
    EXPECT_NE(bar->hangAnimationLayer()->animationForKey(bar->hangAnimationOpacityKey()), nullptr);
    bar->stopHangAnimation();
    EXPECT_TRUE(bar->hangAnimationLayer()->animationKeys().empty());
    EXPECT_FALSE(bar->isHangAnimationScheduled());
}

TEST_F(VXLineProgressViewTest, StopHidesAndCancelsAPendingGlint)
{
    bar->setProgress(0.5);
    ASSERT_TRUE(bar->isHangAnimationScheduled());
    bar->stopProgress();
    EXPECT_TRUE(bar->isHidden());
    base::RunLoop::main().advance(5);
    EXPECT_FALSE(glintShows());
    bar->startProgress();
    EXPECT_FALSE(bar->isHidden());
}

TEST_F(VXLineProgressViewTest, ContinualBarStaysFullAndIgnoresProgress)
{
    bar->setContinual(true);
    bar->setNeedsDisplay(false);
    bar->setProgress(0.3);
    EXPECT_EQ(bar->progress(), 1.0);
    EXPECT_FALSE(bar->needsDisplay());
    EXPECT_FALSE(bar->isHangAnimationScheduled());
}

TEST_F(VXLineProgressViewTest, ContinualBarSweepsUntilStoppedThenFinishesTheSweepInFlight)
{
    bar->setContinual(true);
    bar->setProgress(0.3);
    bar->startProgress();
    ASSERT_TRUE(sweepRuns());
    const std::string firstKey = bar->hangAnimationKey();

    base::RunLoop::main().advance(2.5); // the first sweep ended and the next began
    EXPECT_NE(bar->hangAnimationKey(), firstKey);
    base::RunLoop::main().advance(20);
    EXPECT_EQ(bar->hangAnimationLayer()->animationKeys().size(), 1u); // finished sweeps do not pile up
    const std::string secondKey = bar->hangAnimationKey();

    bar->stopProgress();
    EXPECT_TRUE(bar->shouldBeStopped());
    base::RunLoop::main().advance(1.6); // the sweep in flight ends
    EXPECT_FALSE(bar->shouldBeStopped());
    EXPECT_EQ(bar->hangAnimationKey(), secondKey);
    base::RunLoop::main().advance(10);
    EXPECT_EQ(bar->hangAnimationKey(), secondKey); // no new sweep
}

TEST_F(VXLineProgressViewTest, ContinualBarStartedWhileStoppingKeepsSweeping)
{
    bar->setContinual(true);
    bar->startProgress();
    bar->stopProgress();
    bar->startProgress(); // cancels the pending stop
    EXPECT_FALSE(bar->shouldBeStopped());
    const std::string key = bar->hangAnimationKey();
    base::RunLoop::main().advance(2.5);
    EXPECT_NE(bar->hangAnimationKey(), key);
}

TEST_F(VXLineProgressViewTest, ResizingCentresTheTrack)
{
    bar->setProgress(0.5);
    ASSERT_DOUBLE_EQ(bar->hangBackgroundView()->frame().width(), 50);
    bar->setFrameSize({ 121, 20 });
    const ui::Rect track = bar->hangBackgroundView()->frame();
    EXPECT_EQ(track.x(), std::round((121 - track.width()) * 0.5));
    EXPECT_EQ(track.y(), std::round((20 - track.height()) * 0.5));
}

} // namespace
