#include "Common/VXContainer.h"
#include "UITestEnvironment.h"
#include "Common/VXViewAlignment.h"

#include "Application.h"
#include "Clock.h"
#include "Event.h"
#include "LayoutConstraint.h"
#include "RunLoop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ui::Rect;
using ui::View;
using ui::ViewPtr;

namespace {

// A view of a fixed natural size, for centring.
class SizedView : public View {
public:
    ui::Size intrinsicContentSize() const override { return { 40, 20 }; }
};

// Counts the clicks it gets.
class ClickView : public View {
public:
    using View::View;
    void mouseDown(const ui::Event&) override { ++clicks; }
    int clicks = 0;
};

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override { container = std::make_shared<VXContainer>(Rect(0, 0, 200, 100)); }

    void resize(double width, double height)
    {
        container->setFrameSize({ width, height });
        container->layoutSubtreeIfNeeded();
    }

    // Lays out the container and tells whether view has exactly the container's size.
    bool fills(const ViewPtr& view)
    {
        container->layoutSubtreeIfNeeded();
        return view->superview() == container && view->frame() == container->bounds();
    }

    std::shared_ptr<VXContainer> container;
};

} // namespace

TEST_F(ContainerTest, FittedContentFollowsTheContainersSize)
{
    auto content = std::make_shared<View>(Rect(5, 5, 10, 10));
    container->addContentWithFitToSize(content);
    EXPECT_FALSE(content->translatesAutoresizingMaskIntoConstraints());
    EXPECT_TRUE(fills(content));
    resize(320, 48);
    EXPECT_EQ(content->frame(), Rect(0, 0, 320, 48));
}

TEST_F(ContainerTest, NoViewLeavesTheContainerUnchanged)
{
    container->addContentWithFitToSize(nullptr);
    container->addContentWithAlignCenter(nullptr);
    EXPECT_TRUE(container->subviews().empty());
    EXPECT_TRUE(container->constraints().empty());
}

TEST_F(ContainerTest, TwoAddsKeepBothViewsFillingTheContainer)
{
    auto first = std::make_shared<View>();
    auto second = std::make_shared<View>();
    container->addContentWithFitToSize(first);
    container->addContentWithFitToSize(second);
    EXPECT_EQ(container->subviews(), (std::vector<ViewPtr> { first, second }));
    EXPECT_TRUE(fills(first));
    EXPECT_TRUE(fills(second));
    resize(90, 300);
    EXPECT_EQ(first->frame(), Rect(0, 0, 90, 300));
    EXPECT_EQ(second->frame(), Rect(0, 0, 90, 300));
}

TEST_F(ContainerTest, UpdatingWithTheHostedViewKeepsItsConstraints)
{
    auto content = std::make_shared<View>();
    container->addContentWithFitToSize(content);
    const auto before = container->constraints();
    ASSERT_EQ(before.size(), 4u);

    container->updateContentWithFitToSize(content);
    container->updateContentWithFitToSize(content);
    EXPECT_EQ(container->constraints(), before); // the same objects: none removed, none added
    EXPECT_TRUE(fills(content));
}

TEST_F(ContainerTest, UpdatingWithAnotherViewReplacesAllContent)
{
    auto first = std::make_shared<View>();
    auto centred = std::make_shared<SizedView>();
    container->addContentWithFitToSize(first);
    container->addContentWithAlignCenter(centred);

    auto replacement = std::make_shared<View>();
    container->updateContentWithFitToSize(replacement);
    EXPECT_EQ(container->subviews(), std::vector<ViewPtr> { replacement });
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(centred->superview(), nullptr);
    // Only the replacement's four edge constraints remain.
    ASSERT_EQ(container->constraints().size(), 4u);
    for (const auto& constraint : container->constraints())
        EXPECT_EQ(constraint->firstItem() == replacement || constraint->secondItem() == replacement, true)
            << constraint->description();
    EXPECT_TRUE(fills(replacement));

    container->removeContent();
    EXPECT_TRUE(container->subviews().empty());
    EXPECT_TRUE(container->constraints().empty());
}

TEST_F(ContainerTest, CentredContentKeepsItsOwnSize)
{
    auto content = std::make_shared<SizedView>();
    container->addContentWithAlignCenter(content);
    container->layoutSubtreeIfNeeded();
    EXPECT_EQ(content->frame(), Rect(80, 40, 40, 20));
    resize(100, 300);
    EXPECT_EQ(content->frame(), Rect(30, 140, 40, 20));
}

TEST_F(ContainerTest, TheContainerCannotHostItsOwnAncestor)
{
    auto outer = std::make_shared<View>(Rect(0, 0, 300, 300));
    outer->addSubview(container);
    container->addContentWithFitToSize(outer);
    container->addContentWithAlignCenter(outer);
    EXPECT_TRUE(container->subviews().empty());
    EXPECT_TRUE(container->constraints().empty());
}

// With userInteractionDisabled a click inside the container reaches the view underneath;
// without it the container's content takes it.
class ContainerClicks : public UITestEnvironment {};

TEST_F(ContainerClicks, PassThroughToTheViewBelowWhileInteractionIsDisabled)
{
    auto window = std::make_shared<ui::Window>(Rect(100, 200, 200, 150));
    window->makeKeyAndOrderFront();
    auto below = std::make_shared<ClickView>(Rect(0, 0, 200, 150));
    auto container = std::make_shared<VXContainer>(Rect(20, 20, 100, 100));
    auto content = std::make_shared<ClickView>();
    window->contentView()->addSubview(below);
    window->contentView()->addSubview(container);
    container->addContentWithFitToSize(content);
    window->contentView()->layoutSubtreeIfNeeded();

    auto click = [&] {
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, { 60, 60 }, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, { 60, 60 }, window));
    };
    click();
    EXPECT_EQ(content->clicks, 1);
    EXPECT_EQ(below->clicks, 0);

    container->setUserInteractionDisabled(true);
    click();
    EXPECT_EQ(content->clicks, 1);
    EXPECT_EQ(below->clicks, 1);
    EXPECT_EQ(window->contentView()->hitTest({ 60, 60 }), below);

    window->close();
    ui::Application::shared()->reset();
    base::RunLoop::main().removeAllWork();
    base::Clock::setShared(nullptr);
}

TEST(ViewAlignment, AlignmentZeroPinsToAllEdgesAndOthersAddNoConstraints)
{
    struct Case {
        int alignment;
        bool pinned;
    };
    for (const Case& c : { Case { 0, true }, Case { 1, false }, Case { 7, false } }) {
        SCOPED_TRACE(c.alignment);
        auto superview = std::make_shared<View>(Rect(0, 0, 120, 80));
        auto view = std::make_shared<View>(Rect(10, 10, 30, 30));
        VXViewAlignment::addSubview(*superview, view, c.alignment);
        EXPECT_EQ(view->superview(), superview);
        EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
        EXPECT_EQ(superview->constraints().size(), c.pinned ? 4u : 0u);
        if (c.pinned) {
            superview->setFrameSize({ 150, 60 });
            superview->layoutSubtreeIfNeeded();
            EXPECT_EQ(view->frame(), Rect(0, 0, 150, 60));
        }
    }
    auto superview = std::make_shared<View>();
    VXViewAlignment::addSubview(*superview, nullptr, 0);
    EXPECT_TRUE(superview->subviews().empty());
}
