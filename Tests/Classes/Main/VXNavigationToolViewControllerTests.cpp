#include "MainTestSupport.h"

#include "VXAbstractButton.h"

namespace {

struct InertCase {
    const char* name;
    unsigned mode;
};

class VXNavigationToolInertTest : public MainWindowTest, public ::testing::WithParamInterface<InertCase> { };

TEST_P(VXNavigationToolInertTest, ButtonsStartNothing)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(main->navigationToolHandler());
    ASSERT_TRUE(strip);
    auto state = doc->appState();
    state->setCurrentMode(GetParam().mode);
    auto before = state->transitCount();
    strip->brushButton()->performClick();
    strip->cropButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), GetParam().mode);
    EXPECT_EQ(state->transitCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, VXNavigationToolInertTest,
                         ::testing::Values(InertCase { "onboarding", kVXModeOnboarding },
                                           InertCase { "welcome", kVXModeWelcomeScreen },
                                           InertCase { "transit", kVXModeTransit }),
                         [](const auto& info) { return std::string(info.param.name); });

class VXNavigationToolTest : public MainWindowTest {
protected:
    // A small photo open in its window, with the window's tool strip.
    struct OpenedPhoto {
        std::shared_ptr<VXDocument> doc;
        std::shared_ptr<VXNavigationToolViewController> strip;
    };
    OpenedPhoto openPhoto()
    {
        auto doc = openImage(writePNG(96, 64, "photo.png"));
        return { doc, std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler()) };
    }

    // The tags of the strip's buttons that show pushed.
    static std::vector<int64_t> pushedTags(const VXNavigationToolViewController& strip)
    {
        std::vector<int64_t> tags;
        for (const auto& b : strip.modeButtons())
            if (b->isPushed())
                tags.push_back(b->tag());
        return tags;
    }
};

TEST_F(VXNavigationToolTest, ButtonStartsItsModeAndThePushedButtonFollowsTheCurrentMode)
{
    auto [doc, strip] = openPhoto();
    ASSERT_TRUE(strip);
    auto state = doc->appState();
    auto pushed = [&] { return pushedTags(*strip); };
    EXPECT_EQ(pushed(), std::vector<int64_t> { kVXModeMain });

    strip->radialButton()->performClick();
    finishAnimations(); // the option bar fades the tool's panel in
    EXPECT_EQ(state->currentMode(), kVXModeRadialGradient);
    EXPECT_EQ(pushed(), std::vector<int64_t> { kVXModeRadialGradient });

    // The current mode's button pressed again stays pushed and starts nothing.
    strip->radialButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), kVXModeRadialGradient);
    EXPECT_EQ(pushed(), std::vector<int64_t> { kVXModeRadialGradient });

    // Tags are the modes' numbers.
    std::vector<int64_t> tags;
    for (const auto& b : strip->modeButtons())
        tags.push_back(b->tag());
    EXPECT_EQ(tags, (std::vector<int64_t> { 2, 1, 9, 10, 3, 4, 5, 6, 7 }));
}

TEST_F(VXNavigationToolTest, VignetteCentreKeepsTheOpeningToolMarkedAndLeavingMarksTheNewMode)
{
    auto [doc, strip] = openPhoto();
    ASSERT_TRUE(strip);
    auto state = doc->appState();
    auto pushed = [&] { return pushedTags(*strip); };
    strip->brushButton()->performClick();
    finishAnimations();
    ASSERT_EQ(state->currentMode(), kVXModeBrush);

    state->transitStart(kVXModeVignetteCenter);
    state->transitRelease("test");
    finishAnimations();
    ASSERT_EQ(state->currentMode(), kVXModeVignetteCenter);
    EXPECT_EQ(pushed(), std::vector<int64_t> { kVXModeBrush });

    // From the vignette centre the strip's buttons work.
    strip->handButton()->performClick();
    finishAnimations();
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_EQ(pushed(), std::vector<int64_t> { kVXModeMain });
}

} // namespace
