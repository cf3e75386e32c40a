#include "Common/QWCommon.h"
#include "Lists/ScrollView.h"
#include "VXAbstractScroller.h"

#include <gtest/gtest.h>

namespace {

struct ScrollerCase {
    std::string name;
    int type;
    bool vertical;
    ui::EdgeInsets insets;
};

class ApplyScrollerTest : public ::testing::TestWithParam<ScrollerCase> {
};

TEST_P(ApplyScrollerTest, InstallsTheThinScrollerWithItsInsets)
{
    auto scroll = ui::ScrollView::create(ui::Rect(0, 0, 100, 100));
    auto oldVertical = scroll->verticalScroller();
    auto oldHorizontal = scroll->horizontalScroller();
    QWCommon::applyScroller(GetParam().type, scroll);
    auto replaced = GetParam().vertical ? scroll->verticalScroller() : scroll->horizontalScroller();
    auto kept = GetParam().vertical ? scroll->horizontalScroller() : scroll->verticalScroller();
    auto thin = std::dynamic_pointer_cast<VXAbstractScroller>(replaced);
    ASSERT_NE(thin, nullptr);
    EXPECT_EQ(kept, GetParam().vertical ? oldHorizontal : oldVertical);
    EXPECT_EQ(thin->isVertical(), GetParam().vertical);
    EXPECT_EQ(thin->cornerRadius(), 5);
    EXPECT_EQ(thin->scrollerWidth(), 3);
    EXPECT_EQ(thin->knobSlotWidthValue(), 3);
    EXPECT_EQ(thin->knobColorValue(), gfx::Color(1, 1, 1, double(0.2f)));
    EXPECT_EQ(scroll->scrollerInsets(), GetParam().insets);
}

INSTANTIATE_TEST_SUITE_P(Types, ApplyScrollerTest,
                         ::testing::Values(ScrollerCase { "Type0", 0, true, { 0, 0, 0, 7 } },
                                           ScrollerCase { "Type1", 1, true, { 0, 0, 0, -2 } },
                                           ScrollerCase { "Type2", 2, false, { 0, 0, 7, 0 } },
                                           ScrollerCase { "Type3", 3, false, { 0, 0, -2, 0 } },
                                           ScrollerCase { "UnknownTypeActsAsType0", 5, true, { 0, 0, 0, 7 } }),
                         [](const ::testing::TestParamInfo<ScrollerCase>& info) { return info.param.name; });

} // namespace
