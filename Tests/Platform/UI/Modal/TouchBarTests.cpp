#include "Modal/TouchBar.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

const std::string kSlider = "com.example.Slider";
const std::string kApply = "com.example.Apply";
const std::string kGroup = "com.example.Group";

class ToolBarDelegate : public TouchBarDelegate {
public:
    TouchBarItemPtr touchBarMakeItemForIdentifier(TouchBar&, const std::string& identifier) override
    {
        made.push_back(identifier);
        if (identifier == kSlider) {
            auto slider = std::make_shared<SliderTouchBarItem>(identifier);
            slider->minValue = 20;
            slider->maxValue = 200;
            slider->setDoubleValue(30);
            slider->onValueChange = [this](SliderTouchBarItem& s) { values.push_back(s.doubleValue()); };
            return slider;
        }
        if (identifier == kApply) {
            auto button = std::make_shared<ButtonTouchBarItem>(identifier);
            button->title = "Apply";
            button->onPress = [this](ButtonTouchBarItem&) { ++applied; };
            return button;
        }
        return nullptr;
    }
    std::vector<std::string> made;
    std::vector<double> values;
    int applied = 0;
};

class ToolController : public TouchBarProvider {
public:
    TouchBarPtr makeTouchBar() override
    {
        ++madeBars;
        auto bar = std::make_shared<TouchBar>();
        bar->setDefaultItemIdentifiers({ kSlider, TouchBarItemIdentifierFixedSpaceSmall, kApply, "unknown",
                                         TouchBarItemIdentifierOtherItemsProxy });
        return bar;
    }
    int madeBars = 0;
};

TEST(TouchBarTest, DefaultItemsComeFromTheDelegateOnceAndCanBeOperated)
{
    ToolController controller;
    auto bar = controller.touchBar();
    ASSERT_TRUE(bar);
    auto delegate = std::make_shared<ToolBarDelegate>();
    bar->setDelegate(delegate);

    auto items = bar->items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->identifier(), kSlider);
    EXPECT_EQ(items[1]->identifier(), kApply);
    bar->items();
    EXPECT_EQ(delegate->made, (std::vector<std::string> { kSlider, kApply, "unknown", "unknown" }));

    auto slider = std::dynamic_pointer_cast<SliderTouchBarItem>(bar->itemForIdentifier(kSlider));
    ASSERT_TRUE(slider);
    slider->slide(45);
    slider->slide(500);
    EXPECT_EQ(delegate->values, (std::vector<double> { 45, 200 }));
    std::dynamic_pointer_cast<ButtonTouchBarItem>(items[1])->press();
    EXPECT_EQ(delegate->applied, 1);

    // The bar is kept until dropped; then the next request makes a new one.
    EXPECT_EQ(controller.touchBar(), bar);
    controller.setTouchBar(nullptr);
    EXPECT_NE(controller.touchBar(), bar);
    EXPECT_EQ(controller.madeBars, 2);
}

TEST(TouchBarTest, GroupsSegmentsScrubberAndButtonsKeepTheirState)
{
    auto reset = std::make_shared<ButtonTouchBarItem>("reset");
    auto toggle = std::make_shared<ButtonTouchBarItem>("toggle");
    toggle->buttonType = TouchBarButtonType::PushOnPushOff;
    auto group = GroupTouchBarItem::groupItemWithIdentifier(kGroup, { reset, toggle });
    auto bar = std::make_shared<TouchBar>();
    bar->addTemplateItem(group);
    bar->setDefaultItemIdentifiers({ kGroup });
    bar->setPrincipalItemIdentifier(kGroup);
    ASSERT_EQ(bar->items().size(), 1u);
    auto inner = std::dynamic_pointer_cast<GroupTouchBarItem>(bar->items()[0])->groupTouchBar()->items();
    EXPECT_EQ(inner, (std::vector<TouchBarItemPtr> { reset, toggle }));

    toggle->press();
    EXPECT_EQ(toggle->state, ControlState::On);
    reset->press();
    EXPECT_EQ(reset->state, ControlState::Off);
    toggle->enabled = false;
    toggle->press();
    EXPECT_EQ(toggle->state, ControlState::On);

    auto modes = std::make_shared<SegmentedControlTouchBarItem>("modes");
    modes->segments = { { "a", "", 59, 4, true, false }, { "b", "", 63, 3, true, false }, { "c", "", 63, 5, false, false } };
    std::vector<int64_t> tags;
    modes->onSelect = [&](SegmentedControlTouchBarItem& m, size_t i) { tags.push_back(m.segments[i].tag); };
    modes->tapSegment(1);
    EXPECT_EQ(modes->selectedSegment(), 1);
    modes->tapSegment(2); // disabled
    modes->tapSegment(9);
    modes->tracking = SegmentedControlTouchBarItem::Tracking::Momentary;
    modes->segments[1].selected = false;
    modes->tapSegment(0);
    EXPECT_EQ(modes->selectedSegment(), -1);
    EXPECT_EQ(tags, (std::vector<int64_t> { 3, 4 }));

    auto scrubber = std::make_shared<ScrubberTouchBarItem>("scrubber");
    std::vector<std::string> presets { "Low", "Medium", "High" };
    scrubber->numberOfItems = [&] { return presets.size(); };
    scrubber->textForItem = [&](size_t i) { return presets[i]; };
    long picked = -1;
    scrubber->onSelect = [&](ScrubberTouchBarItem&, size_t i) { picked = static_cast<long>(i); };
    scrubber->setSelectedIndex(0);
    scrubber->tapItem(2);
    scrubber->tapItem(7);
    EXPECT_EQ(picked, 2);
    EXPECT_EQ(scrubber->selectedIndex(), 2);
    EXPECT_EQ(scrubber->textAt(1), "Medium");
    EXPECT_EQ(scrubber->textAt(3), "");

    EXPECT_FALSE(TouchBar::isAutomaticCustomizeTouchBarMenuItemEnabled());
}

} // namespace
