#include "UITestSupport.h"

#include "LayoutConstraint.h"
#include "Log.h"
#include "ViewAnimator.h"

#include <functional>

using namespace ui;
using namespace uitest;

namespace {

using C = LayoutConstraint;
using A = LayoutAttribute;
constexpr auto EQ = LayoutRelation::Equal;
constexpr auto GE = LayoutRelation::GreaterThanOrEqual;
constexpr auto LE = LayoutRelation::LessThanOrEqual;

std::vector<LayoutConstraintPtr> vfl(const std::string& format, const std::map<std::string, ViewPtr>& views,
                                     const std::map<std::string, double>& metrics = {})
{
    std::string error;
    auto list = C::constraintsWithVisualFormat(format, 0, metrics, views, &error);
    EXPECT_EQ(error, "") << format;
    return list;
}

// A 200 × 100 container (keeping its frame) with one constrained child "v".
struct Layout {
    ViewPtr container = std::make_shared<View>(Rect(0, 0, 200, 100));
    ViewPtr v = std::make_shared<View>(Rect(1, 2, 3, 4));
    Layout()
    {
        container->addSubview(v);
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        v->setIdentifier("v");
    }
    LayoutConstraintPtr make(A a, LayoutRelation r, const ViewPtr& other, A b, double m, double c, double priority = 1000)
    {
        auto constraint = C::constraintWithItem(v, a, r, other, b, m, c);
        constraint->setPriority(priority);
        return constraint;
    }
};

struct LayoutCase {
    const char* name;
    std::function<void(Layout&)> build;
    Rect frame;
};

class ConstraintLayout : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override
    {
        base::Log::setSink([](base::LogLevel, const std::string&) {});
    }
    void TearDown() override { base::Log::setSink({}); }
};

TEST_P(ConstraintLayout, FrameIsExact)
{
    Layout l;
    GetParam().build(l);
    l.container->layoutSubtreeIfNeeded();
    EXPECT_TRUE(l.v->frame().isEqual(GetParam().frame, 1e-9)) << l.v->frame().toString();
}

const std::vector<LayoutCase> kLayoutCases = {
    { "pinnedToEdges",
      [](Layout& l) {
          l.container->addConstraints(vfl("|-0-[v]-0-|", { { "v", l.v } }));
          l.container->addConstraints(vfl("V:|-0-[v]-0-|", { { "v", l.v } }));
      },
      Rect(0, 0, 200, 100) },
    { "insets",
      [](Layout& l) {
          l.container->addConstraints(vfl("H:|-10-[v]-20-|", { { "v", l.v } }));
          l.container->addConstraints(vfl("V:|-5-[v]-15-|", { { "v", l.v } })); // 5 from the top
      },
      Rect(10, 15, 170, 80) },
    { "centredWithFixedSize",
      [](Layout& l) {
          l.container->addConstraint(l.make(A::CenterX, EQ, l.container, A::CenterX, 1, 0));
          l.container->addConstraint(l.make(A::CenterY, EQ, l.container, A::CenterY, 1, 0));
          l.container->addConstraints(vfl("[v(==50)]", { { "v", l.v } }));
          l.container->addConstraints(vfl("V:[v(==20)]", { { "v", l.v } }));
      },
      Rect(75, 40, 50, 20) },
    { "proportionalSizes",
      [](Layout& l) {
          l.container->addConstraint(l.make(A::Width, EQ, l.container, A::Width, 0.5, 0));
          l.container->addConstraint(l.make(A::Height, EQ, l.container, A::Height, 0.25, 10));
          l.container->addConstraint(l.make(A::Trailing, EQ, l.container, A::Trailing, 1, 0));
          l.container->addConstraint(l.make(A::Top, EQ, l.container, A::Top, 1, 0));
      },
      Rect(100, 65, 100, 35) },
    { "requiredCapBeatsAWish",
      [](Layout& l) {
          l.container->addConstraints(vfl("|[v]", { { "v", l.v } }));
          l.container->addConstraints(vfl("V:|[v(==10)]", { { "v", l.v } }));
          l.container->addConstraint(l.make(A::Width, EQ, nullptr, A::NotAnAttribute, 1, 300, 750));
          l.container->addConstraint(l.make(A::Width, LE, l.container, A::Width, 1, 0));
      },
      Rect(0, 90, 200, 10) },
    { "strongerWishWins",
      [](Layout& l) {
          l.container->addConstraints(vfl("|[v(==50@250)]", { { "v", l.v } }));
          l.container->addConstraints(vfl("[v(==120@750)]", { { "v", l.v } }));
          l.container->addConstraints(vfl("V:[v(==10)]|", { { "v", l.v } }));
      },
      Rect(0, 0, 120, 10) },
    { "inequalityOverWish",
      [](Layout& l) {
          l.container->addConstraints(vfl("|-(>=120)-[v(==10)]", { { "v", l.v } }));
          l.container->addConstraint(l.make(A::Leading, EQ, l.container, A::Leading, 1, 80, 500));
          l.container->addConstraints(vfl("V:[v(==10)]|", { { "v", l.v } }));
      },
      Rect(120, 0, 10, 10) },
    { "conflictBreaksTheLaterConstraint",
      [](Layout& l) {
          l.container->addConstraints(vfl("|[v(==100)]", { { "v", l.v } }));
          l.container->addConstraints(vfl("[v(==150)]", { { "v", l.v } }));
          l.container->addConstraints(vfl("V:[v(==10)]|", { { "v", l.v } }));
      },
      Rect(0, 0, 100, 10) },
};

INSTANTIATE_TEST_SUITE_P(Constraints, ConstraintLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A label-like view with a wanted size.
class SizedView : public View {
public:
    explicit SizedView(Size size)
        : m_size(size)
    {
        setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    Size intrinsicContentSize() const override { return m_size; }
    void setSize(Size size)
    {
        m_size = size;
        invalidateIntrinsicContentSize();
    }

private:
    Size m_size;
};

TEST(ConstraintLayoutEngine, IntrinsicSizeWithHuggingAndCompressionResistance)
{
    auto container = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto label = std::make_shared<SizedView>(Size { 60, 30 });
    container->addSubview(label);
    // Only placed: the label takes its own size.
    container->addConstraints(vfl("|-5-[label]", { { "label", label } }));
    container->addConstraints(vfl("V:[label]-5-|", { { "label", label } }));
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame(), Rect(5, 5, 60, 30));

    // A new wanted size shows after the next layout.
    label->setSize({ 80, 20 });
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame(), Rect(5, 5, 80, 20));

    // A cap at 800 beats compression resistance at 750; at 700 it does not.
    auto cap = C::constraintWithItem(label, A::Width, LE, nullptr, A::NotAnAttribute, 1, 40);
    cap->setPriority(800);
    container->addConstraint(cap);
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame().width(), 40);
    cap->setPriority(700);
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame().width(), 80);

    // Stretching to both edges overcomes hugging (250).
    container->removeConstraint(cap);
    container->addConstraints(vfl("[label]-5-|", { { "label", label } }));
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(label->frame().width(), 190);
}

TEST(ConstraintLayoutEngine, SeveralViewsInARowAndNestedContainers)
{
    auto container = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), inner = std::make_shared<View>();
    for (auto& v : { a, b, inner })
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(a);
    container->addSubview(b);
    b->addSubview(inner);
    std::map<std::string, ViewPtr> views { { "a", a }, { "b", b }, { "inner", inner } };
    container->addConstraints(vfl("|-10-[a(==50)]-[b]-10-|", views));
    container->addConstraints(vfl("V:|-0-[a]-0-|", views));
    container->addConstraints(vfl("V:|-20-[b(==a@500)]-20-|", views));
    // The inner view, pinned inside b, with b's constraints living in b.
    b->addConstraints(vfl("|-4-[inner]-4-|", views));
    b->addConstraints(vfl("V:|-4-[inner(==8)]", views));
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(a->frame(), Rect(10, 0, 50, 100));
    EXPECT_EQ(b->frame(), Rect(68, 20, 122, 60));
    EXPECT_EQ(inner->frame(), Rect(4, 48, 114, 8));
}

TEST(ConstraintLayoutEngine, FlippedSuperviewsCountTopFromTheTop)
{
    auto container = std::make_shared<FlippedView>(Rect(0, 0, 200, 100));
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(v);
    container->addConstraints(vfl("V:|-10-[v(==20)]", { { "v", v } }));
    container->addConstraints(vfl("|[v]|", { { "v", v } }));
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 10, 200, 20));
}

TEST(ConstraintLayoutEngine, ResizingTheContainerAndRemovingViewsFollowThrough)
{
    auto container = std::make_shared<View>(Rect(0, 0, 200, 100));
    auto v = std::make_shared<View>();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(v);
    container->addConstraints(vfl("|-0-[v]-0-|", { { "v", v } }));
    container->addConstraints(vfl("V:|-0-[v]-0-|", { { "v", v } }));
    container->layoutSubtreeIfNeeded();
    container->setFrameSize({ 300, 50 });
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(v->frame(), Rect(0, 0, 300, 50));

    EXPECT_EQ(container->constraints().size(), 4u);
    v->removeFromSuperview();
    EXPECT_TRUE(container->constraints().empty());

    // Deactivating a constraint takes it out of its view.
    auto w = std::make_shared<View>();
    container->addSubview(w);
    auto c = C::constraintWithItem(w, A::Width, EQ, container, A::Width, 1, 0);
    c->setActive(true);
    EXPECT_EQ(c->container(), container);
    c->setActive(false);
    EXPECT_FALSE(c->isActive());
    EXPECT_TRUE(container->constraints().empty());
}

TEST(ConstraintLayoutEngine, ConflictsAreLoggedByNameAndLayoutGoesOn)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    Layout l;
    l.container->addConstraints(vfl("|[v(==100)]", { { "v", l.v } }));
    auto conflicting = l.make(A::Width, EQ, nullptr, A::NotAnAttribute, 1, 150);
    conflicting->setIdentifier("too-wide");
    l.container->addConstraint(conflicting);
    l.container->layoutSubtreeIfNeeded();
    base::Log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<too-wide> v.width == 150"), std::string::npos) << lines[0];
    EXPECT_EQ(l.v->frame().width(), 100);
}

class ConstraintRunLoop : public UITest {};

TEST_F(ConstraintRunLoop, WindowsLayOutOnTheRunLoopAndAnimateConstants)
{
    auto window = makeWindow({ 200, 100 });
    auto panel = std::make_shared<View>();
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto content = window->contentView();
    content->addSubview(panel);
    content->addConstraints(vfl("V:|-0-[panel]-0-|", { { "panel", panel } }));
    content->addConstraints(vfl("[panel(==40)]", { { "panel", panel } }));
    auto leading = C::constraintWithItem(panel, A::Leading, EQ, content, A::Leading, 1, 0);
    content->addConstraint(leading);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(panel->frame(), Rect(0, 0, 40, 100));

    // The window grows: the layout follows without being asked.
    window->setContentSize({ 300, 120 });
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(panel->frame(), Rect(0, 0, 40, 120));

    int completions = 0;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(1);
            context.setTimingFunction(TimingFunction::linear());
            leading->animator().setConstant(100);
            panel->animator().setAlphaValue(0);
        },
        [&] { ++completions; });
    EXPECT_EQ(leading->constant(), 0);
    base::RunLoop::main().advance(0.5);
    // Frames come 60 times a second; the last one fell on (about) the half second.
    EXPECT_NEAR(leading->constant(), 50, 1e-6);
    EXPECT_NEAR(panel->frame().x(), 50, 1e-6);
    EXPECT_NEAR(panel->alphaValue(), 0.5, 1e-6);
    EXPECT_EQ(completions, 0);
    base::RunLoop::main().advance(0.6);
    EXPECT_EQ(leading->constant(), 100);
    EXPECT_EQ(panel->frame().x(), 100);
    EXPECT_EQ(completions, 1);
}

TEST_F(ConstraintRunLoop, FrameAnimatorRunsForTheDefaultQuarterSecondOrAtOnceWhenOff)
{
    auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
    view->animator().setFrame(Rect(100, 0, 10, 10));
    base::RunLoop::main().advance(0.125);
    EXPECT_GT(view->frame().x(), 0);
    EXPECT_LT(view->frame().x(), 100);
    base::RunLoop::main().advance(0.125);
    EXPECT_EQ(view->frame(), Rect(100, 0, 10, 10));

    // A second change of the same property takes over from where the first is.
    view->animator().setFrameOrigin({ 0, 0 });
    base::RunLoop::main().advance(0.1);
    double x = view->frame().x();
    view->animator().setFrameOrigin({ 50, 0 });
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(view->frame().x(), x);
    base::RunLoop::main().advance(1);
    EXPECT_EQ(view->frame().x(), 50);

    Transaction::setImplicitAnimationsEnabled(false);
    view->animator().setFrameOrigin({ 7, 0 });
    Transaction::setImplicitAnimationsEnabled(true);
    EXPECT_EQ(view->frame().x(), 7);
}

} // namespace
