#include "UITestSupport.h"

#include "Animation.h"
#include "Layer.h"
#include "Transaction.h"

#include <cmath>
#include <limits>

using namespace ui;
using namespace uitest;

namespace {

class CountingDelegate : public AnimationDelegate {
public:
    void animationDidStart(Animation&) override { ++starts; }
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
    int starts = 0;
    std::vector<bool> stops;
};

class LayerAnimation : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // Implicit animations happen in trees that a view shows.
        host->setLayer(Layer::create());
        layer = Layer::create();
        host->layer()->addSublayer(layer);
        Transaction::performWithoutAnimation([&] {
            layer->setBounds(Rect(0, 0, 10, 10));
            layer->setPosition({ 500, 7 });
        });
        delegate = std::make_shared<CountingDelegate>();
    }

    double shownX() const { return layer->presentationProperties().position.x; }
    void advance(double seconds) { base::RunLoop::main().advance(seconds); }

    std::shared_ptr<BasicAnimation> slide(double from, double to, double duration = 1.0)
    {
        auto a = BasicAnimation::animationWithKeyPath("position.x");
        a->setFromValue(from);
        a->setToValue(to);
        a->setDuration(duration);
        a->setDelegate(delegate);
        return a;
    }

    ViewPtr host = std::make_shared<View>(Rect(0, 0, 100, 100));
    LayerPtr layer;
    std::shared_ptr<CountingDelegate> delegate;
};

TEST_F(LayerAnimation, ValuesAtStartHalfwayAndEndThenTheModelValue)
{
    layer->addAnimation(slide(0, 100), "slide");
    EXPECT_DOUBLE_EQ(shownX(), 0);
    EXPECT_EQ(layer->position().x, 500); // the model is untouched
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->starts, 1);
    advance(0.5);
    EXPECT_DOUBLE_EQ(shownX(), 50);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string> { "slide" });
    advance(0.5);
    EXPECT_DOUBLE_EQ(shownX(), 500);
    EXPECT_TRUE(layer->animationKeys().empty());
    advance(2);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_EQ(delegate->stops, std::vector<bool> { true });
}

TEST_F(LayerAnimation, RemovedAnimationLeavesTheModelValueAndReportsUnfinished)
{
    layer->addAnimation(slide(0, 100), "slide");
    advance(0.25);
    EXPECT_DOUBLE_EQ(shownX(), 25);
    layer->removeAnimationForKey("slide");
    EXPECT_DOUBLE_EQ(shownX(), 500);
    EXPECT_EQ(layer->presentationLayer()->position().x, 500);
    advance(2);
    EXPECT_EQ(delegate->stops, std::vector<bool> { false });

    // A second animation under the same key replaces the first, which stops unfinished.
    layer->addAnimation(slide(0, 100), "slide");
    advance(0.1);
    layer->addAnimation(slide(200, 300), "slide");
    EXPECT_DOUBLE_EQ(shownX(), 200);
    advance(1);
    EXPECT_EQ(delegate->stops, (std::vector<bool> { false, false, true }));
}

TEST_F(LayerAnimation, FillForwardsKeepsTheEndValueUntilRemoved)
{
    auto a = slide(0, 100);
    a->setRemovedOnCompletion(false);
    a->setFillMode(FillMode::Forwards);
    layer->addAnimation(a, "slide");
    advance(3);
    EXPECT_DOUBLE_EQ(shownX(), 100);
    EXPECT_EQ(delegate->stops, std::vector<bool> { true });
    layer->removeAllAnimations();
    EXPECT_DOUBLE_EQ(shownX(), 500);
    EXPECT_EQ(delegate->stops.size(), 1u); // told once only
}

TEST_F(LayerAnimation, LaterBeginTimeWaitsAndCanFillBackwards)
{
    auto a = slide(0, 100);
    a->setBeginTime(clock->now() + 1);
    layer->addAnimation(a, "slide");
    advance(0.5);
    EXPECT_DOUBLE_EQ(shownX(), 500);
    EXPECT_EQ(delegate->starts, 0);
    advance(1.0);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_DOUBLE_EQ(shownX(), 50);

    a = slide(0, 100);
    a->setBeginTime(clock->now() + 1);
    a->setFillMode(FillMode::Backwards);
    layer->addAnimation(a, "other");
    EXPECT_DOUBLE_EQ(layer->presentationProperties().position.x, 0);
}

// Progress of a one-second linear animation at given times.
struct TimingCase {
    const char* name;
    double repeatCount;
    bool autoreverses;
    FillMode fill;
    double time;
    std::optional<double> progress;
};

class AnimationTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(AnimationTiming, ProgressAtTime)
{
    const auto& c = GetParam();
    auto a = BasicAnimation::animationWithKeyPath("opacity");
    a->setDuration(1);
    a->setBeginTime(10);
    a->setRepeatCount(c.repeatCount);
    a->setAutoreverses(c.autoreverses);
    a->setFillMode(c.fill);
    auto p = a->progressAt(10 + c.time);
    ASSERT_EQ(p.has_value(), c.progress.has_value());
    if (p) {
        EXPECT_NEAR(*p, *c.progress, 1e-9);
    }
}

const double kForever = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Animation, AnimationTiming,
    ::testing::Values(
        TimingCase { "start", 0, false, FillMode::Removed, 0, 0.0 },
        TimingCase { "quarter", 0, false, FillMode::Removed, 0.25, 0.25 },
        TimingCase { "beforeBegin", 0, false, FillMode::Removed, -0.5, std::nullopt },
        TimingCase { "beforeBeginFilled", 0, false, FillMode::Both, -0.5, 0.0 },
        TimingCase { "afterEnd", 0, false, FillMode::Removed, 1.5, std::nullopt },
        TimingCase { "afterEndFilled", 0, false, FillMode::Forwards, 1.5, 1.0 },
        TimingCase { "secondCycle", 3, false, FillMode::Removed, 2.25, 0.25 },
        TimingCase { "partialRepeatEnd", 2.5, false, FillMode::Forwards, 9, 0.5 },
        TimingCase { "reverseHalf", 0, true, FillMode::Removed, 1.25, 0.75 },
        TimingCase { "reverseEndsAtStart", 0, true, FillMode::Forwards, 5, 0.0 },
        TimingCase { "forever", kForever, false, FillMode::Removed, 1000.5, 0.5 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimingFunction, CurvesAtHalfway)
{
    EXPECT_DOUBLE_EQ(TimingFunction::linear().valueAt(0.5), 0.5);
    EXPECT_NEAR(TimingFunction::easeInEaseOut().valueAt(0.5), 0.5, 1e-9);
    EXPECT_NEAR(TimingFunction::easeIn().valueAt(0.5), 0.3153, 1e-3);
    EXPECT_NEAR(TimingFunction::easeOut().valueAt(0.5), 0.6847, 1e-3);
    for (auto f : { TimingFunction::easeIn(), TimingFunction::defaultTiming() }) {
        EXPECT_EQ(f.valueAt(0), 0);
        EXPECT_EQ(f.valueAt(1), 1);
    }
}

TEST(BasicAnimationValues, FromToAndByCombine)
{
    struct Case {
        LayerValue from, to, by;
        double expectedHalfway;
    };
    const double model = 10;
    const Case cases[] = {
        { 0.0, 100.0, {}, 50 },      // from → to
        { 0.0, {}, 40.0, 20 },       // from → from + by
        { {}, 100.0, 40.0, 80 },     // to − by → to
        { 0.0, {}, {}, 5 },          // from → model
        { {}, 100.0, {}, 55 },       // model → to
        { {}, {}, 40.0, 30 },        // model → model + by
    };
    for (const auto& c : cases) {
        auto a = BasicAnimation::animationWithKeyPath("opacity");
        a->setFromValue(c.from);
        a->setToValue(c.to);
        a->setByValue(c.by);
        EXPECT_DOUBLE_EQ(std::get<double>(a->valueAt(0.5, model)), c.expectedHalfway);
    }
}

TEST(BasicAnimationValues, TurningTransformsTurnThroughTheMiddle)
{
    auto a = BasicAnimation::animationWithKeyPath("transform");
    a->setFromValue(Transform3D::identity());
    a->setToValue(Transform3D::rotation(M_PI / 2).scaledBy(3, 3));
    auto halfway = std::get<Transform3D>(a->valueAt(0.5, Transform3D {}));
    EXPECT_TRUE(halfway.isEqual(Transform3D::rotation(M_PI / 4).scaledBy(2, 2), 1e-9));
}

TEST_F(LayerAnimation, ImplicitChangesAnimateForAQuarterSecondByDefault)
{
    Transaction::performWithoutAnimation([&] { layer->setOpacity(1); });
    layer->setOpacity(0);
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_EQ(layer->animationKeys(), std::vector<std::string> { "opacity" });
    EXPECT_DOUBLE_EQ(layer->presentationProperties().opacity, 1);
    advance(0.125);
    double shown = layer->presentationProperties().opacity;
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 1);
    advance(0.125);
    EXPECT_DOUBLE_EQ(layer->presentationProperties().opacity, 0);
    EXPECT_TRUE(layer->animationKeys().empty());
}

TEST_F(LayerAnimation, DisablingActionsMakesChangesImmediate)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer->setPosition({ 1, 2 });
    Transaction::commit();
    EXPECT_TRUE(layer->animationKeys().empty());

    Transaction::setImplicitAnimationsEnabled(false);
    layer->setPosition({ 3, 4 });
    layer->setBackgroundColor(gfx::Color::black());
    EXPECT_TRUE(layer->animationKeys().empty());
    Transaction::setImplicitAnimationsEnabled(true);

    // Layers not on show change at once.
    auto loose = Layer::create();
    loose->setOpacity(0.5);
    EXPECT_TRUE(loose->animationKeys().empty());

    // A view's own layer never animates by itself.
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    view->setWantsLayer(true);
    view->layer()->setOpacity(0.5);
    EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST_F(LayerAnimation, TransactionDurationAndCompletionBlock)
{
    int completions = 0;
    Transaction::begin();
    Transaction::setAnimationDuration(2);
    Transaction::setAnimationTimingFunction(TimingFunction::linear());
    Transaction::setCompletionBlock([&] { ++completions; });
    layer->setPosition({ 0, 7 });
    Transaction::begin(); // a nested transaction's animation holds the outer completion too
    Transaction::setAnimationDuration(3);
    layer->setOpacity(0);
    Transaction::commit();
    Transaction::commit();
    advance(1);
    EXPECT_DOUBLE_EQ(shownX(), 250);
    advance(1.5);
    EXPECT_EQ(completions, 0);
    advance(1);
    EXPECT_EQ(completions, 1);
    advance(5);
    EXPECT_EQ(completions, 1);

    // Nothing animated: the block runs once the run loop gets to it.
    Transaction::performWithoutAnimation([&] { Transaction::setCompletionBlock([&] { ++completions; }); });
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(completions, 2);
}

} // namespace

namespace {

TEST_F(LayerAnimation, ObserversHearBoundsAndAnimationKeyChanges)
{
    std::vector<std::string> heard;
    auto bounds = layer->observe("bounds", [&](Layer& l) { heard.push_back("bounds " + l.bounds().toString()); });
    auto keys = layer->observe("animationKeys", [&](Layer& l) {
        heard.push_back("keys " + std::to_string(l.animationKeys().size()));
    });
    Transaction::performWithoutAnimation([&] { layer->setFrame(Rect(0, 0, 20, 10)); });
    layer->addAnimation(slide(0, 1), "slide");
    advance(2);
    bounds.cancel();
    Transaction::performWithoutAnimation([&] { layer->setBounds(Rect(0, 0, 1, 1)); });
    EXPECT_EQ(heard, (std::vector<std::string> { "bounds {{0, 0}, {20, 10}}", "keys 1", "keys 0" }));
}

} // namespace
