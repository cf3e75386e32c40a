#include "EffectControlsTestSupport.h"

#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersGroupsViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersPresetsViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamHeaderViewController.h"
#include "NotificationCenter.h"
#include "VXCoreNotifications.h"
#include "TestPaths.h"
#include "Controls/ControlTheme.h"
#include "VXEffectParameter.h"

#include <cstdlib>

using namespace effecttest;

namespace {

class EffectPanelTest : public EffectControlsTest {
protected:
    std::shared_ptr<VXEffectViewController> panelFor(const std::shared_ptr<VXImageEffectProtocol>& effect)
    {
        auto panel = std::make_shared<VXEffectViewController>();
        panel->setEffect(effect);
        panel->view();
        base::RunLoop::main().runUntilIdle();
        return panel;
    }

    // The slider shown for a parameter in the panel.
    std::shared_ptr<VXParamSliderView> sliderOf(VXEffectViewController& panel, const std::string& identifier)
    {
        auto outline = panel.outlineView();
        for (size_t row = 0; row < outline->numberOfRows(); ++row)
            if (auto c = std::dynamic_pointer_cast<VXContinuousParamViewController>(outline->itemAtRow(row)))
                if (c->parameter()->identifier() == identifier)
                    return c->sliderView();
        return nullptr;
    }
};

std::vector<std::string> kinds(const VXEffectViewController& panel)
{
    std::vector<std::string> out;
    for (const auto& item : panel.effectItems()) {
        switch (item.kind) {
        case VXEffectViewController::ItemKind::Name: out.push_back("name:" + item.name); break;
        case VXEffectViewController::ItemKind::Presets: out.push_back("presets"); break;
        case VXEffectViewController::ItemKind::TabGroups: out.push_back("tabs"); break;
        case VXEffectViewController::ItemKind::PopupMenuGroups: out.push_back("popup"); break;
        case VXEffectViewController::ItemKind::Parameter: out.push_back(item.parameter->identifier()); break;
        }
    }
    return out;
}

TEST_F(EffectPanelTest, ItemsComeInOrderAndHeightsAddUp)
{
    auto effect = addTestFilter();
    auto panel = panelFor(effect);
    EXPECT_EQ(kinds(*panel), (std::vector<std::string> { "name:Test Effect", "presets", "popup", "Mode", "Amount",
                                                         "Softness", "Broken", "Flat", "SelectedGroup" }));
    // 17 name + 30 presets + pop-up row (30 + group 0: one slider) + 1 pop-up and 5 sliders
    // each under a one-point header.
    EXPECT_DOUBLE_EQ(panel->preferredContentSize().height, 17 + 30 + (30 + 25) + (1 + 26) + 5 * (1 + 25));
    EXPECT_DOUBLE_EQ(panel->view()->frame().height(), panel->preferredContentSize().height);
    // Setting the same effect again rebuilds nothing.
    auto rows = panel->outlineView()->itemAtRow(0);
    panel->setEffect(effect);
    EXPECT_EQ(panel->outlineView()->itemAtRow(0), rows);
}

TEST_F(EffectPanelTest, BlackAndWhiteLeavesPresetsAndTabsToItsHeader)
{
    auto effect = addFilter("KAVOBWChannelsEffect");
    ASSERT_FALSE(effect->tabGroups().empty());
    auto panel = panelFor(effect);
    auto list = kinds(*panel);
    EXPECT_EQ(std::count(list.begin(), list.end(), "presets"), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), "tabs"), 0);
    EXPECT_EQ(list.front(), "name:" + effect->name());
}

TEST_F(EffectPanelTest, ConditionsDisableControlsAndFollowDiscreteChanges)
{
    auto effect = addTestFilter();
    auto panel = panelFor(effect);
    auto softness = sliderOf(*panel, "Softness");
    auto broken = sliderOf(*panel, "Broken");
    ASSERT_NE(softness, nullptr);
    EXPECT_FALSE(softness->isEnabled()); // Mode == 0 holds
    EXPECT_TRUE(broken->isEnabled());    // a malformed condition leaves it enabled
    effect->parameterWithIdentifier("Mode")->setValue(10);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(softness->isEnabled());
    // A continuous change re-evaluates nothing.
    int posted = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        VXEffectParamDisableNotificationName, nullptr, [&](const base::Notification&) { ++posted; });
    effect->parameterWithIdentifier("Amount")->setValue(50);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(posted, 0);
    effect->parameterWithIdentifier("Mode")->setValue(0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(softness->isEnabled());
}

TEST_F(EffectPanelTest, SelectedGroupIsTruncatedAndStoredWithoutHistory)
{
    auto effect = addTestFilter();
    auto selected = effect->parameterWithIdentifier("SelectedGroup");
    auto history = processor->historyManager();
    history->setDisableHistoryRegistration(true);
    selected->setValue(1.9);
    history->setDisableHistoryRegistration(false);
    auto panel = panelFor(effect);
    auto popup = std::make_shared<VXEffectParametersPopupMenuGroupsViewController>();
    EXPECT_EQ(panel->popupMenuGroupsViewControllerSelectedTabIndex(*popup), 1u);

    const int levels = history->levelsOfHistory();
    popup->setGroups(effect->popupMenuGroups());
    popup->setEffect(effect);
    popup->setDelegate(panel);
    popup->view();
    EXPECT_EQ(popup->groupSelectionButton()->title(), "Second");
    auto menu = popup->groupSelectionMenu();
    EXPECT_EQ(menu->items().at(1)->state(), ui::ControlState::On);
    popup->groupSelected(*menu->items().at(0));
    EXPECT_DOUBLE_EQ(selected->value(), 0);
    EXPECT_EQ(history->levelsOfHistory(), levels);
    EXPECT_EQ(popup->groupSelectionButton()->title(), "First");
    EXPECT_EQ(popup->menuLabel()->stringValue(), ":");
    // The pop-up row measures 30 + the controls of its group (group 0: one slider).
    EXPECT_DOUBLE_EQ(popup->preferredContentSize().height, 30 + 25);
}

std::shared_ptr<VXEffectParameter> slider(const std::string& id)
{
    VXEffectParameterDefinition d;
    d.identifier = id;
    d.name = id;
    return std::make_shared<VXEffectParameter>(d);
}

TEST_F(EffectPanelTest, TabRowMeasuresItsDefaultGroupAndSwitches)
{
    auto a = std::make_shared<VXEffectParameterGroup>();
    a->name = "A";
    a->parameters = { slider("a1"), slider("a2") };
    auto b = std::make_shared<VXEffectParameterGroup>();
    b->name = "B";
    b->parameters = { slider("b1"), slider("b2"), slider("b3") };
    b->selectedByDefault = true;
    auto tabs = std::make_shared<VXEffectParametersTabGroupsViewController>();
    tabs->setGroups({ a, b });
    tabs->setEffect(addTestFilter());
    EXPECT_DOUBLE_EQ(tabs->preferredContentSize().height, 33 + 3 * 25);
    tabs->view();
    EXPECT_EQ(tabs->segmentedControl()->selectedSegment(), 1);
    EXPECT_EQ(tabs->outlineView()->childrenOfItem(nullptr).size(), 3u);
    tabs->segmentedControl()->setSelectedSegment(0);
    tabs->onChangeSelectedSegment(*tabs->segmentedControl());
    EXPECT_EQ(tabs->outlineView()->childrenOfItem(nullptr).size(), 2u);
    EXPECT_DOUBLE_EQ(tabs->preferredContentSize().height, 33 + 2 * 25);
    // A reset of the effect goes back to the default tab.
    tabs->effect()->resetParams();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(tabs->segmentedControl()->selectedSegment(), 1);
}

TEST_F(EffectPanelTest, SwatchesActivateOnceAndResetFramesTheFirst)
{
    auto effect = addTestFilter();
    ASSERT_EQ(effect->presets().size(), 7u);
    auto strip = std::make_shared<VXEffectParametersPresetsViewController>();
    strip->setEffect(effect);
    auto window = makeWindow({ 320, 30 });
    window->contentView()->addSubview(strip->view());
    strip->view()->setFrameSize({ 320, 30 });
    strip->collectionView()->reloadData();
    // Only six swatches: the colours stop there.
    EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), 6u);
    auto cell = [&](size_t i) {
        return std::dynamic_pointer_cast<VXEffectParametersPresetCellController>(strip->collectionView()->itemAtIndexPath({ 0, i }));
    };
    ASSERT_NE(cell(5), nullptr);
    EXPECT_EQ(cell(0)->frameColor(), VXEffectParametersPresetsViewController::selectedFrameColor());

    auto amount = effect->parameterWithIdentifier("Amount");
    int changes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        VXEffectParamDidChangeNotification, amount, [&](const base::Notification&) { ++changes; });
    auto click = [&](size_t i) {
        ui::Point p = cell(i)->convertPointToView(cell(i)->bounds().center(), nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window));
    };
    click(2);
    click(2);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(amount->value(), 120);
    EXPECT_EQ(strip->currentIndex(), 2u);
    EXPECT_EQ(cell(0)->frameColor(), VXEffectParametersPresetsViewController::unselectedFrameColor());
    EXPECT_EQ(cell(2)->frameColor(), VXEffectParametersPresetsViewController::selectedFrameColor());
    effect->resetParams();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(strip->currentIndex(), 0u);
    EXPECT_EQ(cell(0)->frameColor(), VXEffectParametersPresetsViewController::selectedFrameColor());
    EXPECT_EQ(cell(2)->frameColor(), VXEffectParametersPresetsViewController::unselectedFrameColor());
}

// --- Snapshots of the generic panel, compared with references looked at by eye.

double differingFraction(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!a.pixel(x, y).isEqual(b.pixel(x, y), 4.0 / 255))
                ++differing;
    return double(differing) / (a.pixelWidth() * a.pixelHeight());
}

struct SnapshotCase {
    std::string name;
    std::string effect;
    std::string reference;
};

void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name; }

class EffectPanelSnapshotTest : public EffectPanelTest, public ::testing::WithParamInterface<SnapshotCase> {
};

TEST_P(EffectPanelSnapshotTest, MatchesTheReference)
{
    auto effect = addFilter(GetParam().effect);
    ASSERT_NE(effect, nullptr);
    auto panel = panelFor(effect);
    double height = panel->preferredContentSize().height;
    auto window = makeWindow({ 250, height });
    window->setBackgroundColor(ui::ControlTheme::windowBackground());
    panel->view()->setFrame(ui::Rect(0, 0, 250, height));
    window->contentView()->addSubview(panel->view());
    base::RunLoop::main().runUntilIdle();
    gfx::Image shot = window->snapshot();
    const std::string reference = testpaths::source("Tests/Classes/Toolbar/References/" + GetParam().reference);
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    // Text edges may differ a little between font builds; everything else must match.
    EXPECT_LT(differingFraction(shot, expected), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Panels, EffectPanelSnapshotTest,
                         ::testing::Values(SnapshotCase { "WhiteBalance", "KAVOWhiteBalanceEffect", "white-balance-panel.png" },
                                           SnapshotCase { "BlackAndWhite", "KAVOBWChannelsEffect", "black-and-white-panel.png" }),
                         [](const ::testing::TestParamInfo<SnapshotCase>& info) { return info.param.name; });

} // namespace
