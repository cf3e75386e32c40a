#include "MainTestSupport.h"

#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/Topbar/VXTopbarTouchBar.h"
#include "Modal/TouchBar.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"

namespace {

using TB = VXTouchBarController;

// The touch bar of a real document window with a photograph, read through the UI layer's
// touch-bar model the main view keeps for the window.
class VXTouchBarTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        VXTouchBarController::setDenoisePresetsProvider([] { return std::vector<std::string> { "Low", "Medium", "High" }; });
    }
    void TearDown() override
    {
        VXTouchBarController::setDenoisePresetsProvider({});
        MainWindowTest::TearDown();
    }

    // The bar the window shows now: the main view drops it at every transit's end.
    ui::TouchBarPtr barInMode(const std::shared_ptr<VXDocument>& doc, unsigned mode)
    {
        doc->appState()->setCurrentMode(mode);
        auto main = mainViewOf(doc);
        main->invalidateTouchBar();
        return main->touchBar();
    }

    static std::vector<std::string> identifiers(const std::vector<ui::TouchBarItemPtr>& items)
    {
        std::vector<std::string> ids;
        for (const auto& item : items)
            ids.push_back(item->identifier());
        return ids;
    }

    template <class T>
    static std::shared_ptr<T> item(const ui::TouchBarPtr& bar, const std::string& identifier)
    {
        return std::dynamic_pointer_cast<T>(bar->itemForIdentifier(identifier));
    }
};

struct ModeCase {
    const char* name;
    unsigned mode;
    std::vector<std::string> defaults;
    std::string principal;
};

const std::string& S = ui::TouchBarItemIdentifierFixedSpaceSmall;
const std::string& Other = ui::TouchBarItemIdentifierOtherItemsProxy;

class VXTouchBarModeTest : public VXTouchBarTest, public ::testing::WithParamInterface<ModeCase> { };

TEST_P(VXTouchBarModeTest, DefaultItemsFollowTheMode)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    auto bar = barInMode(doc, GetParam().mode);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->defaultItemIdentifiers(), GetParam().defaults);
    EXPECT_EQ(bar->principalItemIdentifier(), GetParam().principal);
    // Every named item is made (spaces and the proxy are not items).
    for (const auto& id : GetParam().defaults) {
        if (id != S && id != Other) {
            EXPECT_TRUE(bar->itemForIdentifier(id)) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VXTouchBarModeTest,
    ::testing::Values(
        ModeCase { "main", kVXModeMain, { TB::kHandGroup, Other }, TB::kHandGroup },
        ModeCase { "clone", kVXModeCloneAndStamp,
                   { TB::kSizeLabel, TB::kCloneSlider, S, TB::kCloneModeButtons, S, TB::kCloneApply, Other }, "" },
        ModeCase { "transform", kVXModeTransform, { TB::kTransformGroup, Other }, TB::kTransformGroup },
        ModeCase { "erase", kVXModeErase,
                   { TB::kSizeLabel, TB::kEraseSlider, S, TB::kEraseModeButtons, S, TB::kEraseErase, TB::kEraseApply,
                     Other },
                   "" },
        ModeCase { "denoise", kVXModeDenoise, { TB::kDenoiseScrubber, S, TB::kDenoiseApply, Other }, "" },
        ModeCase { "crop", kVXModeCrop, { TB::kCropformGroup, Other }, TB::kCropformGroup },
        ModeCase { "brush", kVXModeBrush, { Other }, "" },
        ModeCase { "gradient", kVXModeGradient, { Other }, "" },
        ModeCase { "radial", kVXModeRadialGradient, { Other }, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXTouchBarTest, MainEditingGroupTogglesAndToolPicker)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    auto state = doc->appState();
    auto bar = barInMode(doc, kVXModeMain);
    auto group = item<ui::GroupTouchBarItem>(bar, TB::kHandGroup);
    ASSERT_TRUE(group);
    auto inner = group->groupTouchBar();
    EXPECT_EQ(inner->defaultItemIdentifiers(), (std::vector<std::string> { TB::kQuickPreview, S, TB::kPanelsButtons, S,
                                                                           TB::kModesSegmentedControl, S, TB::kAddFilter }));
    EXPECT_EQ(identifiers(inner->items()), (std::vector<std::string> { TB::kQuickPreview, TB::kPanelsButtons,
                                                                      TB::kModesSegmentedControl, TB::kAddFilter }));

    // The presets toggle posts its new state; the top bar acts, and the highlight follows
    // the app state's visibility.
    auto controller = mainViewOf(doc)->touchBarController();
    auto presets = controller->presetsButton();
    std::vector<int64_t> flags;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXTouchBarShowPresetsNotification, state,
        [&](const base::Notification& n) { flags.push_back(n.userInfo["flag"].asInt()); });
    const bool wasVisible = state->presetsVisible();
    EXPECT_EQ(presets->state == ui::ControlState::On, wasVisible);
    presets->press();
    finishAnimations();
    presets->press();
    finishAnimations();
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0], wasVisible ? 0 : 1);
    EXPECT_EQ(flags[1], wasVisible ? 1 : 0);
    EXPECT_EQ(state->presetsVisible(), wasVisible);
    EXPECT_EQ(presets->state == ui::ControlState::On, wasVisible);
    token.remove();

    // The tool picker: five tools, a tap starts a transit to the segment's mode.
    auto picker = item<ui::SegmentedControlTouchBarItem>(inner, TB::kModesSegmentedControl);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->segments.size(), 5u);
    EXPECT_EQ(picker->segments[4].tag, int64_t(kVXModeCrop));
    picker->tapSegment(4);
    EXPECT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeCrop; }));
    // The transit's end dropped the bar: the next one shows crop.
    EXPECT_EQ(mainViewOf(doc)->touchBar()->defaultItemIdentifiers().front(), TB::kCropformGroup);
}

TEST_F(VXTouchBarTest, PhotoshopHostsGetNoCropSegment)
{
    VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(
        std::vector<std::string> { testpaths::testdata("photos/DSCN0010.jpg"), "-VXPhotoshopPluginOwner", "-VXPluginMode" }));
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    auto bar = barInMode(doc, kVXModeMain);
    auto inner = item<ui::GroupTouchBarItem>(bar, TB::kHandGroup)->groupTouchBar();
    auto picker = item<ui::SegmentedControlTouchBarItem>(inner, TB::kModesSegmentedControl);
    ASSERT_EQ(picker->segments.size(), 4u);
    EXPECT_DOUBLE_EQ(picker->segments[3].width, 60);
    for (const auto& segment : picker->segments)
        EXPECT_NE(segment.tag, int64_t(kVXModeCrop));
}

TEST_F(VXTouchBarTest, SlidersWriteRadiusAndShowTheDiameter)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    auto state = doc->appState();
    auto bar = barInMode(doc, kVXModeErase);
    auto slider = item<ui::SliderTouchBarItem>(bar, TB::kEraseSlider);
    ASSERT_TRUE(slider);
    EXPECT_DOUBLE_EQ(slider->minValue, 20);
    EXPECT_DOUBLE_EQ(slider->maxValue, 200);
    slider->slide(45);
    EXPECT_DOUBLE_EQ(state->eraseSettings()->brushRadius(), 23);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 46) << "the radius comes back as a diameter";
    state->eraseSettings()->setBrushRadius(12.4);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 25);

    // Erase sub-mode buttons write the settings and follow them.
    auto strip = item<ui::GroupTouchBarItem>(bar, TB::kEraseModeButtons);
    ASSERT_TRUE(strip);
    auto controller = mainViewOf(doc)->touchBarController();
    controller->eraseModeEraseButton()->press();
    EXPECT_EQ(state->eraseSettings()->drawMode(), VXEraseSettings::Eraser);
    EXPECT_EQ(controller->eraseModeEraseButton()->state, ui::ControlState::On);
    EXPECT_EQ(controller->eraseModeDrawButton()->state, ui::ControlState::Off);

    // Clone: the slider's range is the settings' size range; hand mode follows.
    bar = barInMode(doc, kVXModeCloneAndStamp);
    auto clone = item<ui::SliderTouchBarItem>(bar, TB::kCloneSlider);
    auto range = state->cloneAndStampSettings()->sizeValues();
    EXPECT_DOUBLE_EQ(clone->minValue, double(range.min));
    EXPECT_DOUBLE_EQ(clone->maxValue, double(range.max));
    item<ui::GroupTouchBarItem>(bar, TB::kCloneModeButtons);
    controller->cloneHandButton()->press();
    EXPECT_TRUE(state->cloneAndStampSettings()->handMode());
    EXPECT_EQ(controller->cloneHandButton()->state, ui::ControlState::On);
}

TEST_F(VXTouchBarTest, ApplyButtonsAndDenoiseScrubberPostToThePanels)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    auto state = doc->appState();
    std::vector<std::string> posted;
    std::vector<int64_t> indexes;
    auto& center = base::NotificationCenter::defaultCenter();
    std::vector<base::ObservationToken> tokens;
    for (const std::string& name : { kVXTouchBarTransformApplyNotification, kVXTouchBarTransformResetNotification,
                                    kVXTouchBarCropApplyNotification, kVXTouchBarDenoiseApplyNotification,
                                    kVXTouchBarEraseEraseNotification })
        tokens.push_back(center.addObserver(name, state, [&, name](const base::Notification&) { posted.push_back(name); }));
    tokens.push_back(center.addObserver(kVXTouchBarDenoisePresetSelectedNotification, state,
                                        [&](const base::Notification& n) { indexes.push_back(n.userInfo["index"].asInt()); }));

    auto inner = item<ui::GroupTouchBarItem>(barInMode(doc, kVXModeTransform), TB::kTransformGroup)->groupTouchBar();
    auto apply = item<ui::ButtonTouchBarItem>(inner, TB::kTransformApply);
    ASSERT_TRUE(apply && apply->bezelColor);
    apply->press();
    item<ui::ButtonTouchBarItem>(inner, TB::kTransformReset)->press();
    inner = item<ui::GroupTouchBarItem>(barInMode(doc, kVXModeCrop), TB::kCropformGroup)->groupTouchBar();
    item<ui::ButtonTouchBarItem>(inner, TB::kCropApply)->press();
    item<ui::ButtonTouchBarItem>(barInMode(doc, kVXModeErase), TB::kEraseErase)->press();

    auto bar = barInMode(doc, kVXModeDenoise);
    auto scrubber = item<ui::ScrubberTouchBarItem>(bar, TB::kDenoiseScrubber);
    ASSERT_TRUE(scrubber);
    EXPECT_EQ(scrubber->count(), 3u);
    EXPECT_EQ(scrubber->textAt(1), "Medium");
    EXPECT_LE(scrubber->maximumWidth, 86.0 * 3);
    EXPECT_EQ(scrubber->selectedIndex(), 0);
    scrubber->tapItem(2);
    item<ui::ButtonTouchBarItem>(bar, TB::kDenoiseApply)->press();
    // The panel's own preset change moves the selection.
    center.post(kVXDenoisePresetChangedNotification, state, base::Value::Dictionary { { "index", int64_t(1) } });
    EXPECT_EQ(scrubber->selectedIndex(), 1);

    EXPECT_EQ(posted, (std::vector<std::string> { kVXTouchBarTransformApplyNotification,
                                                  kVXTouchBarTransformResetNotification, kVXTouchBarCropApplyNotification,
                                                  kVXTouchBarEraseEraseNotification, kVXTouchBarDenoiseApplyNotification }));
    EXPECT_EQ(indexes, (std::vector<int64_t> { 2 }));
}

} // namespace
