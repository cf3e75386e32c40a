#include "Common/VXViewAdditions.h"

#include "View.h"

#include <gtest/gtest.h>

namespace {

using gfx::Color;

TEST(SuperviewSizedConstraints, WithoutSuperviewNothingChanges)
{
    auto view = std::make_shared<ui::View>(gfx::Rect(5, 5, 20, 20));
    VXViewAdditions::addSuperviewSizedConstraints(view);
    EXPECT_TRUE(view->constraints().empty());
    EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(view->frame(), gfx::Rect(5, 5, 20, 20));

    VXViewAdditions::addSuperviewSizedConstraints(nullptr); // a call to nothing does nothing
}

TEST(SuperviewSizedConstraints, PinsTheViewToAllFourEdges)
{
    auto superview = std::make_shared<ui::View>(gfx::Rect(0, 0, 200, 100));
    auto view = std::make_shared<ui::View>(gfx::Rect(5, 5, 20, 20));
    superview->addSubview(view);
    VXViewAdditions::addSuperviewSizedConstraints(view);

    EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(superview->constraints().size(), 4u);
    superview->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->frame(), gfx::Rect(0, 0, 200, 100));

    superview->setFrameSize({ 320, 240 });
    superview->layoutSubtreeIfNeeded();
    EXPECT_EQ(view->frame(), gfx::Rect(0, 0, 320, 240));
}

TEST(ViewLayerColours, BackgroundColourSetReadAndCleared)
{
    auto viewPtr = std::make_shared<ui::View>(gfx::Rect(0, 0, 10, 10));
    ui::View& view = *viewPtr;
    EXPECT_FALSE(VXViewAdditions::color(view).has_value()); // no layer

    const Color red = Color::fromCalibratedRGBA(1, 0, 0);
    VXViewAdditions::setColor(view, red);
    EXPECT_TRUE(view.wantsLayer());
    EXPECT_EQ(VXViewAdditions::color(view), red);

    VXViewAdditions::setColor(view, std::nullopt);
    EXPECT_FALSE(VXViewAdditions::color(view).has_value());

    auto plainPtr = std::make_shared<ui::View>(gfx::Rect(0, 0, 10, 10));
    ui::View& plain = *plainPtr;
    plain.setWantsLayer(true); // a layer with no background colour
    EXPECT_FALSE(VXViewAdditions::color(plain).has_value());
}

TEST(ViewLayerColours, BorderOfOnePointOrNone)
{
    auto viewPtr = std::make_shared<ui::View>(gfx::Rect(0, 0, 10, 10));
    ui::View& view = *viewPtr;
    const Color blue = Color::fromCalibratedRGBA(0, 0, 1);
    VXViewAdditions::setBorderWithColor(view, blue);
    ASSERT_TRUE(view.layer());
    EXPECT_EQ(view.layer()->borderWidth(), 1);
    EXPECT_EQ(view.layer()->borderColor(), blue);

    VXViewAdditions::setBorderWithColor(view, std::nullopt);
    EXPECT_EQ(view.layer()->borderWidth(), 0);

    VXViewAdditions::setDebugBorder(view);
    EXPECT_EQ(view.layer()->borderWidth(), 0);
}

} // namespace
