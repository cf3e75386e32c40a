#include "../../Document/DocumentTestSupport.h"

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionCellController.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionController.h"
#include "Common/VXSearchField.h"
#include "Controls/Button.h"
#include "Controls/KeyInput.h"
#include "Controls/Slider.h"
#include "PropertyList.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Text.h"
#include "VXAbstractButton.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

base::Value entry(const std::string& identifier, const std::string& name, const std::string& description)
{
    base::Value::Dictionary d;
    if (!identifier.empty())
        d["Identifier"] = base::Value(identifier);
    d["Name"] = base::Value(name);
    if (!description.empty())
        d["InfoDescription"] = base::Value(description);
    return base::Value(std::move(d));
}

base::Value group(const std::string& name, base::Value::Array entries, bool hidden = false)
{
    base::Value::Dictionary d;
    d["Name"] = base::Value(name);
    d["AdjustmentLayers"] = base::Value(std::move(entries));
    if (hidden)
        d["HiddenForAddFiltersPanel"] = base::Value(true);
    return base::Value(std::move(d));
}

std::vector<std::string> valuesOf(const base::Value::Array& list, const char* key)
{
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e[key].asString());
    return out;
}

} // namespace

TEST(VXEffectSelectionLists, AllListTakesTheFirstOfEachExactNameSortsWithoutCaseAndSkipsUnusableEntries)
{
    base::Value::Array catalogue {
        group("Color", { entry("g1", "Soft Glow", "d"), entry("e2", "exposure", "d"), entry("", "No Identifier", "d"),
                         entry("n1", "No Description", "") }),
        group("Creative", { entry("g2", "Soft Glow", "d"), entry("e1", "Exposure", "d"), entry("b1", "blur", "d") }),
        group("Tonal Enhance", { entry("z1", "Zeta", "d") }, true),
    };
    auto all = VXEffectSelectionController::allAdjLayersOfCatalogue(catalogue);
    EXPECT_EQ(valuesOf(all, "Name"), (std::vector<std::string> { "blur", "exposure", "Exposure", "Soft Glow" }));
    EXPECT_EQ(valuesOf(all, "Identifier"), (std::vector<std::string> { "b1", "e2", "e1", "g1" }));
    for (const auto& e : all)
        EXPECT_EQ(e.asDictionary().size(), 3u) << e.description();

    // A hidden group still lists its entries under its own category.
    auto picker = std::make_shared<VXEffectSelectionController>();
    picker->setEffectsInfo(base::Value(catalogue));
    EXPECT_EQ(valuesOf(picker->adjustmentLayersForGroupName("Tonal Enhance"), "Name"), (std::vector<std::string> { "Zeta" }));
    EXPECT_EQ(valuesOf(picker->adjustmentLayersForGroupName("Color"), "Name"),
              (std::vector<std::string> { "exposure", "Soft Glow" }));
    EXPECT_TRUE(picker->adjustmentLayersForGroupName("New").empty());
    EXPECT_EQ(picker->adjustmentLayerNameForIdentifier("z1"), "Zeta");
    EXPECT_EQ(VXEffectSelectionController::categoryNameForId(2), "Tonal Enhance");
    EXPECT_EQ(VXEffectSelectionController::categoryNameForId(9), "");
}

struct SearchCase {
    const char* name;
    const char* text;
    std::vector<std::string> expected;
};

class VXEffectSelectionSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(VXEffectSelectionSearch, PhraseMatchesComeFirstThenEntriesHoldingEveryWord)
{
    base::Value::Array list { entry("1", "Glow", "A soft light"), entry("2", "Soft Glow", "x"),
                              entry("3", "Softness", "none"), entry("4", "Blur", "Makes a SOFT GLOW") };
    auto result = VXEffectSelectionController::filteredArrayUsingSearchString(list, GetParam().text);
    EXPECT_EQ(valuesOf(result, "Name"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VXEffectSelectionSearch,
    ::testing::Values(SearchCase { "PhraseThenBothWords", "soft glow", { "Soft Glow", "Blur", "Glow" } },
                      SearchCase { "ExtraSpacesCollapse", "  soft \t glow ", { "Soft Glow", "Blur", "Glow" } },
                      SearchCase { "WordsInAnyOrderAndField", "glow soft", { "Glow", "Soft Glow", "Blur" } },
                      SearchCase { "CaseIsIgnored", "GLOW", { "Glow", "Soft Glow", "Blur" } },
                      SearchCase { "OneWordInDescriptionOrName", "soft", { "Glow", "Soft Glow", "Softness", "Blur" } },
                      SearchCase { "OneWordMissingLeavesItOut", "soft haze", {} }),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

namespace {

// A document with a photo and the picker over the engine's catalogue, the way the side
// panel sets it up; the close handler only counts.
class PickerTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        base::UserDefaults::setStandardPath(root + "/defaults.plist");
    }

    void makePicker(const std::string& photo = "photos/BlueSquare.jpg")
    {
        document = openImage(testpaths::testdata(photo));
        ASSERT_TRUE(document && document->imageProcessor());
        picker = std::make_shared<VXEffectSelectionController>();
        picker->setMainModel(document);
        picker->setCloseHandler([this] { ++closes; });
        picker->setEffectsInfo(document->imageProcessor()->effectsProvider()->effectsInfo());
        picker->view();
    }

    std::shared_ptr<VXEffectSelectionCellController> row(const std::string& identifier)
    {
        auto cell = picker->effectSelectionCellControllForLayerIdentifier(identifier);
        cell->view();
        return cell;
    }

    size_t filterCount() { return document->imageProcessor()->activeLayer()->subLayers().size(); }

    static std::string favouritesPath() { return VXEffectSelectionController::plistPathForName("Favorites"); }
    static std::string recentsPath() { return VXEffectSelectionController::plistPathForName("Recents"); }

    static std::string fileText(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static base::Value::Array fileList(const std::string& path)
    {
        auto value = base::PropertyList::fromFile(path);
        return value && value->isArray() ? value->asArray() : base::Value::Array {};
    }

    std::shared_ptr<VXDocument> document;
    std::shared_ptr<VXEffectSelectionController> picker;
    int closes = 0;
};

} // namespace

TEST_F(PickerTest, RecentsMoveAnAddedFilterToTheEndAndKeepTwenty)
{
    base::Value::Array stored;
    for (int i = 0; i < 20; ++i) {
        std::string id = i == 5 ? "KAVOExposureEffect" : "Old" + std::to_string(i);
        stored.push_back(entry(id, "Name " + std::to_string(i), ""));
    }
    ASSERT_TRUE(base::PropertyList::writeFile(base::Value(stored), recentsPath(), base::PropertyList::Format::XML));
    makePicker();

    // Already in the recents: only its old entry goes.
    ASSERT_TRUE(row("KAVOExposureEffect")->addAdjustmentLayerAndClosePopover(false));
    auto recents = fileList(recentsPath());
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front()["Identifier"].asString(), "Old0");
    EXPECT_EQ(recents.back(), entry("KAVOExposureEffect", "Exposure", ""));
    EXPECT_EQ(std::count(recents.begin(), recents.end(), entry("KAVOExposureEffect", "Exposure", "")), 1);

    // A new one drops the oldest.
    ASSERT_TRUE(row("KAVOContrastEffect")->addAdjustmentLayerAndClosePopover(false));
    recents = fileList(recentsPath());
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front()["Identifier"].asString(), "Old1");
    EXPECT_EQ(recents.back()["Identifier"].asString(), "KAVOContrastEffect");
    EXPECT_EQ(filterCount(), 2u);
    EXPECT_EQ(closes, 0);
}

TEST_F(PickerTest, DamagedFavouritesReadAsEmptyAndAreReplacedOnlyByTheNextChange)
{
    base::FileManager::writeAtomically(favouritesPath(), std::string_view("<plist><array><dict>broken"));
    makePicker();
    EXPECT_TRUE(picker->favorites().empty());
    picker->pushCategoryButton(VXEffectSelectionController::Favorites);
    EXPECT_EQ(picker->tableView()->numberOfRows(), 0u);
    EXPECT_EQ(fileText(favouritesPath()), "<plist><array><dict>broken");

    auto exposure = row("KAVOExposureEffect");
    exposure->btnFavorite()->performClick();
    EXPECT_EQ(fileList(favouritesPath()), (base::Value::Array { entry("KAVOExposureEffect", "Exposure", "") }));
    EXPECT_EQ(picker->favorites().size(), 1u);
}

TEST_F(PickerTest, EachFilterIsAFavouriteAtMostOnce)
{
    // A list written by an older version, with the same filter twice.
    base::Value::Array twice { entry("KAVOExposureEffect", "Exposure", ""), entry("KAVOExposureEffect", "Exposure", "") };
    ASSERT_TRUE(base::PropertyList::writeFile(base::Value(twice), favouritesPath(), base::PropertyList::Format::XML));
    makePicker();
    auto exposure = row("KAVOExposureEffect");
    ASSERT_TRUE(exposure->favotireEnabled());
    EXPECT_EQ(exposure->btnFavorite()->state(), ui::ControlState::On);

    exposure->btnFavorite()->performClick(); // off: every entry goes
    EXPECT_TRUE(fileList(favouritesPath()).empty());
    exposure->btnFavorite()->performClick(); // on
    // Starred again from a row made afresh for the same filter.
    picker->applySearchStringIfExists();
    auto again = row("KAVOExposureEffect");
    again->btnFavorite()->setState(ui::ControlState::Off);
    again->btnFavorite()->performClick();
    EXPECT_EQ(fileList(favouritesPath()), (base::Value::Array { entry("KAVOExposureEffect", "Exposure", "") }));
}

TEST_F(PickerTest, AFavouriteThatCannotBeStoredLeavesTheStarAsTheFileHasIt)
{
    makePicker();
    // A folder where the file should be: the write fails.
    base::FileManager::removeItem(favouritesPath());
    ASSERT_TRUE(base::FileManager::createDirectory(favouritesPath(), true));
    auto exposure = row("KAVOExposureEffect");
    exposure->btnFavorite()->performClick();
    EXPECT_EQ(exposure->btnFavorite()->state(), ui::ControlState::Off);
    EXPECT_FALSE(exposure->btnFavorite()->isPushed());
    EXPECT_TRUE(picker->favorites().empty());
}

TEST_F(PickerTest, NoWayOfChoosingARowAddsPastTheEnginesFilterLimit)
{
    makePicker();
    auto processor = document->imageProcessor();
    auto provider = processor->effectsProvider();
    while (processor->canAddNewFilters())
        processor->activeLayer()->addLayer(provider->makeAdjustmentLayerWithIdentifier("KAVOContrastEffect", false));
    base::RunLoop::main().runUntilIdle();
    const size_t full = filterCount();
    auto exposure = row("KAVOExposureEffect");
    EXPECT_FALSE(exposure->enabled());
    EXPECT_FALSE(exposure->btnAdd()->isEnabled());

    exposure->backgroundPressed();
    exposure->btnAddPressed(*exposure->btnAdd());
    EXPECT_FALSE(exposure->addAdjustmentLayerAndClosePopover(true));
    EXPECT_EQ(filterCount(), full);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(fileList(recentsPath()).empty());

    // Room again: the row follows the engine.
    processor->activeLayer()->removeLayer(processor->activeLayer()->subLayers().back());
    base::RunLoop::main().runUntilIdle();
    exposure->updateEnabledState();
    exposure->backgroundPressed();
    EXPECT_EQ(filterCount(), full);
    EXPECT_EQ(closes, 1);
}

TEST_F(PickerTest, ATransitFromTheVignetteCentreModeKeepsThePickerOpen)
{
    makePicker();
    auto state = document->appState();
    state->setCurrentMode(1001);
    state->transitStart(kVXModeMain);
    EXPECT_EQ(closes, 0);
    base::RunLoop::main().runUntilIdle();
    state->setCurrentMode(kVXModeMain);
    state->transitStart(1001);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(picker->mouseUpLocked());
}

namespace {

// The photo beside the picker in one window, with an add button standing in for the side
// panel: it asks the app state to show the picker, and the picker's close hides it.
class PickerEndToEndTest : public PickerTest {
protected:
    static constexpr double kWidth = 1400, kHeight = 760;

    double meanLuminance()
    {
        gfx::Image shot = window->snapshot();
        ui::Rect r = preview->imageView()->frameForImageVisiblePart().insetBy(4, 4);
        double sum = 0;
        int n = 0;
        for (int y = int(kHeight - r.maxY()); y < int(kHeight - r.minY()); y += 3)
            for (int x = int(r.minX()); x < int(r.maxX()); x += 3) {
                gfx::Color p = shot.pixel(x, y);
                sum += 255 * (0.2126 * p.red() + 0.7152 * p.green() + 0.0722 * p.blue());
                ++n;
            }
        return n ? sum / n : 0;
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(waitFor([&] { return !document->imageProcessor()->isProcessing(); }));
            clock->advance(1.1);
        }
        EXPECT_TRUE(waitFor([&] {
            return !document->imageProcessor()->isProcessing() && preview->pendingBackgroundRenders() == 0
                && preview->imageView()->croppedPreview();
        }));
    }

    void send(const ui::EventPtr& e) { window->sendEvent(*e); }
    void mouse(ui::EventType type, ui::Point p) { send(ui::Event::mouse(type, p, window)); }
    static ui::Point centerOf(const ui::View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }

    std::shared_ptr<VXPreviewViewController> preview;
    ui::WindowPtr window;
};

} // namespace

TEST_F(PickerEndToEndTest, SearchPickExposureDragItsSliderAndUndo)
{
    makePicker("photos/jolla.jpg");
    window = std::make_shared<ui::Window>(ui::Rect(20, 20, kWidth, kHeight));
    preview = std::make_shared<VXPreviewViewController>(document);
    auto canvas = preview->contentView();
    canvas->setFrame(ui::Rect(0, 0, 800, 600));
    window->contentView()->addSubview(canvas);
    auto pickerView = picker->view();
    pickerView->setFrameOrigin({ 820, 20 });
    pickerView->setHidden(true);
    window->contentView()->addSubview(pickerView);
    auto addButton = std::make_shared<ui::Button>(ui::Rect(820, 720, 100, 28), "Add filter");
    std::weak_ptr<VXDocument> weakDoc = document;
    addButton->onAction = [weakDoc](ui::Control&) {
        if (auto doc = weakDoc.lock())
            doc->appState()->setEffectControllerVisible(true);
    };
    window->contentView()->addSubview(addButton);
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXToolbarEffectControllerNotification, document->appState(), [&](const base::Notification&) {
            picker->setShown(true);
            pickerView->setHidden(false);
            picker->viewDidAppear();
        });
    picker->setCloseHandler([&] {
        ++closes;
        pickerView->setHidden(true);
        picker->setShown(false);
    });
    window->makeKeyAndOrderFront();
    settle();
    const double first = meanLuminance();
    auto history = document->historyManager();
    const int startLevel = history->currentLevelOfHistory();

    // Open the picker, choose Favorites, then type: the search runs over All.
    mouse(ui::EventType::LeftMouseDown, centerOf(*addButton));
    mouse(ui::EventType::LeftMouseUp, centerOf(*addButton));
    ASSERT_FALSE(pickerView->isHidden());
    ASSERT_TRUE(picker->shown());
    std::shared_ptr<VXAbstractButton> favourites;
    for (auto& b : picker->groupButtons()) {
        if (b->tag() == VXEffectSelectionController::Favorites)
            favourites = b;
        // Every category shows its whole name ("Tonal Enhance" the longest).
        EXPECT_LE(gfx::Text::measure(b->title(), b->font()).width, b->bounds().width() - 12) << b->title();
    }
    ASSERT_TRUE(favourites);
    mouse(ui::EventType::LeftMouseDown, centerOf(*favourites));
    mouse(ui::EventType::LeftMouseUp, centerOf(*favourites));
    EXPECT_EQ(picker->selectedCategoryBtnType(), VXEffectSelectionController::Favorites);
    auto field = picker->searchFieldController()->searchField();
    mouse(ui::EventType::LeftMouseDown, centerOf(*field));
    mouse(ui::EventType::LeftMouseUp, centerOf(*field));
    send(ui::Key::typing("expo", window));
    EXPECT_EQ(picker->selectedCategoryBtnType(), VXEffectSelectionController::All);
    ASSERT_GE(picker->filteredAdjLayersOfSelectedGroup().size(), 1u);
    EXPECT_EQ(picker->filteredAdjLayersOfSelectedGroup().front()["Identifier"].asString(), "KAVOExposureEffect");

    // Move over the Exposure row, then click it: the filter is added and the picker closes.
    auto table = picker->tableView();
    table->layoutSubtreeIfNeeded();
    auto rowView = table->viewAtRow(0);
    ASSERT_TRUE(rowView);
    mouse(ui::EventType::MouseMoved, centerOf(*rowView));
    base::RunLoop::main().runUntilIdle();
    auto selected = picker->selectedCell();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->layerIdentifier(), "KAVOExposureEffect");
    EXPECT_EQ(picker->infoEffectTitle()->stringValue(), "Exposure");
    mouse(ui::EventType::LeftMouseDown, centerOf(*rowView));
    mouse(ui::EventType::LeftMouseUp, centerOf(*rowView));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(pickerView->isHidden());
    auto filters = document->imageProcessor()->activeLayer()->subLayers();
    ASSERT_EQ(filters.size(), 1u);
    auto effect = filters.front()->effects().front();
    EXPECT_EQ(fileList(recentsPath()).back()["Identifier"].asString(), "KAVOExposureEffect");
    settle();

    // Drag the filter's exposure slider to its right end: the canvas brightens.
    auto panel = std::make_shared<VXEffectViewController>();
    panel->setMainModel(document);
    panel->setEffect(effect);
    panel->view()->setFrame(ui::Rect(820, 20, 250, 500));
    window->contentView()->addSubview(panel->view());
    base::RunLoop::main().runUntilIdle();
    std::shared_ptr<VXParamSliderView> sliderView;
    auto outline = panel->outlineView();
    for (size_t r = 0; r < outline->numberOfRows(); ++r)
        if (auto c = std::dynamic_pointer_cast<VXContinuousParamViewController>(outline->itemAtRow(r)))
            if (c->parameter()->identifier() == "Exposure")
                sliderView = c->sliderView();
    ASSERT_TRUE(sliderView);
    auto track = sliderView->slider();
    ui::Rect knob = track->knobRect();
    ui::Rect rail = track->trackRect();
    mouse(ui::EventType::LeftMouseDown, track->convertPointToView(knob.center(), nullptr));
    for (int step = 1; step <= 4; ++step) {
        clock->advance(0.05);
        mouse(ui::EventType::LeftMouseDragged,
              track->convertPointToView({ knob.midX() + (rail.maxX() - knob.midX()) * step / 4.0, knob.midY() }, nullptr));
    }
    mouse(ui::EventType::LeftMouseUp, track->convertPointToView({ rail.maxX(), knob.midY() }, nullptr));
    EXPECT_GT(effect->parameterWithIdentifier("Exposure")->value(), 0.5);
    settle();
    const double brightened = meanLuminance();
    EXPECT_GT(brightened, first + 20) << "first " << first << ", after " << brightened;

    // Undo back to where the picker was opened: the canvas shows its first render again.
    while (history->currentLevelOfHistory() > startLevel)
        ASSERT_TRUE(history->undo());
    settle();
    EXPECT_NEAR(meanLuminance(), first, 1.0);
    EXPECT_TRUE(document->imageProcessor()->activeLayer()->subLayers().empty());
    base::NotificationCenter::defaultCenter().removeObserver(token);
}

// The description pane names the highlighted row, and the highlight follows the list as the
// search narrows: the row stays while its filter is still listed, moves to the first row
// (the one Return adds) once it is not, and an empty list describes nothing.
TEST_F(PickerEndToEndTest, DescriptionFollowsTheHighlightedRowAsTheSearchNarrows)
{
    makePicker();
    window = std::make_shared<ui::Window>(ui::Rect(20, 20, kWidth, kHeight));
    auto pickerView = picker->view();
    pickerView->setFrameOrigin({ 20, 20 });
    window->contentView()->addSubview(pickerView);
    window->makeKeyAndOrderFront();
    picker->setShown(true);
    picker->viewDidAppear();
    base::RunLoop::main().runUntilIdle();

    auto expectDescribed = [&](const std::string& step, const std::string& name) {
        SCOPED_TRACE(step);
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(picker->infoEffectTitle()->stringValue(), name);
        auto cell = picker->selectedCell();
        if (name.empty()) {
            EXPECT_TRUE(picker->filteredAdjLayersOfSelectedGroup().empty());
            EXPECT_FALSE(cell && cell->isSelect()) << cell->itemName();
            return;
        }
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->isSelect());
        EXPECT_EQ(cell->itemName(), name);
        // The highlighted row is one the table shows now.
        auto table = picker->tableView();
        table->layoutSubtreeIfNeeded();
        bool shown = false;
        for (size_t row = 0; row < table->numberOfRows(); ++row)
            shown = shown || table->viewAtRow(row) == cell->view();
        EXPECT_TRUE(shown);
    };
    auto typeAndExpect = [&](const std::string& text, const std::vector<std::string>& names) {
        for (size_t i = 0; i < text.size(); ++i) {
            send(ui::Key::typing(std::string(1, text[i]), window));
            expectDescribed("after typing \"" + text.substr(0, i + 1) + "\"", names[i]);
        }
    };
    expectDescribed("opened", "Black & White");
    typeAndExpect("expo", { "Black & White", "Exposure", "Exposure", "Exposure" });

    // The pointer chooses the second row; narrowing keeps it while it is listed.
    auto table = picker->tableView();
    table->layoutSubtreeIfNeeded();
    auto second = table->viewAtRow(1);
    ASSERT_TRUE(second);
    mouse(ui::EventType::MouseMoved, centerOf(*second));
    expectDescribed("pointer on the second row", "Graduated Filter");
    for (int i = 0; i < 4; ++i)
        send(ui::Key::down(ui::Key::Backspace, 0, window));
    expectDescribed("search emptied", "Graduated Filter");
    typeAndExpect("cu", { "Graduated Filter", "Curves" });
    typeAndExpect("zz", { "", "" });
}
