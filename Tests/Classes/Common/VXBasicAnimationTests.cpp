#include "Common/VXBasicAnimation.h"

#include "Clock.h"
#include "Layer.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class VXBasicAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Clock::setShared(std::make_shared<base::ManualClock>(100.0));
        base::RunLoop::main().removeAllWork();
        ui::Transaction::performWithoutAnimation([&] { layer->setPosition({ 0, 0 }); });
    }
    void TearDown() override
    {
        layer->removeAllAnimations();
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
    }

    // A one-second slide whose closures write into events.
    std::shared_ptr<VXBasicAnimation> slide()
    {
        auto animation = VXBasicAnimation::animationWithKeyPath(
            "position.x", [this](bool finished) { events.push_back(finished ? "stop finished" : "stop removed"); },
            [this] { events.push_back("start"); });
        animation->setFromValue(0.0);
        animation->setToValue(100.0);
        animation->setDuration(1.0);
        return animation;
    }

    ui::LayerPtr layer = ui::Layer::create();
    std::vector<std::string> events;
};

TEST_F(VXBasicAnimationTest, ReportsStartAndFinishEvenWhenOnlyTheLayerHoldsIt)
{
    layer->addAnimation(slide(), "slide"); // the caller keeps nothing
    EXPECT_NE(layer->animationForKey("slide")->delegate(), nullptr);
    base::RunLoop::main().advance(0.5);
    EXPECT_EQ(events, std::vector<std::string> { "start" });
    EXPECT_DOUBLE_EQ(layer->presentationProperties().position.x, 50);
    base::RunLoop::main().advance(1.0);
    EXPECT_EQ(events, (std::vector<std::string> { "start", "stop finished" }));
}

TEST_F(VXBasicAnimationTest, RemovalReportsUnfinished)
{
    layer->addAnimation(slide(), "slide");
    base::RunLoop::main().advance(0.25);
    layer->removeAnimationForKey("slide");
    EXPECT_EQ(events, (std::vector<std::string> { "start", "stop removed" }));
}

TEST_F(VXBasicAnimationTest, MissingClosuresAreSkipped)
{
    auto animation = VXBasicAnimation::animationWithKeyPath("opacity", nullptr, nullptr);
    animation->setToValue(0.0);
    layer->addAnimation(animation, "fade");
    base::RunLoop::main().advance(1.0);
    EXPECT_TRUE(layer->animationKeys().empty());
}

} // namespace
