#include "../Main/MainTestSupport.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Crop/VXCropTransformNumberFormatter.h"
#include "Application/UserStories/Crop/VXCropCustomRatioWindow.h"
#include "Application/UserStories/Crop/VXCropRatioFormatter.h"
#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "VXQSuperMenu.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Controls/FieldEditor.h"
#include "Controls/TextField.h"
#include "RowName.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "VXAbstractButton.h"
#include "QRRect.h"
#include "VXNCropDescription.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// --- The size fields' formatter

struct ReadRow {
    const char* name;
    const char* text;
    bool accepted;
    std::optional<int64_t> value; // none: the text is no number
};

class CropFormatterReadTest : public ::testing::TestWithParam<ReadRow> { };

TEST_P(CropFormatterReadTest, ReadsWholePixelsInRange)
{
    const auto& row = GetParam();
    VXCropTransformNumberFormatter formatter;
    formatter.setMinimum(50);
    formatter.setMaximum(4000);
    base::Value value("untouched");
    std::string error;
    EXPECT_EQ(formatter.getObjectValue(value, row.text, &error), row.accepted);
    if (row.value) {
        EXPECT_EQ(value.asInt(-1), *row.value);
        EXPECT_TRUE(error.empty());
    } else {
        EXPECT_EQ(value.asString(), "untouched");
        EXPECT_EQ(error, "Couldn’t convert to float");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CropFormatterReadTest,
                         ::testing::Values(ReadRow { "inRange", "1200", true, 1200 },
                                           ReadRow { "leadingSpace", "  300", true, 300 },
                                           ReadRow { "empty", "", false, 50 },
                                           ReadRow { "belowMinimum", "20", false, 50 },
                                           ReadRow { "aboveMaximum", "9000", false, 4000 },
                                           ReadRow { "negative", "-5", false, 50 },
                                           ReadRow { "fraction", "120.7", false, 120 },
                                           ReadRow { "fractionAbove", "5000.5", false, 4000 },
                                           ReadRow { "letters", "12px", false, std::nullopt },
                                           ReadRow { "nan", "nan", false, std::nullopt }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(CropFormatterTest, TypingTakesDigitsOnlyAndShowsWholeNumbers)
{
    VXCropTransformNumberFormatter formatter;
    EXPECT_EQ(formatter.minimumValue(), 1);
    EXPECT_EQ(formatter.maximumValue(), 99999);
    for (const char* ok : { "", "0", "128" })
        EXPECT_TRUE(formatter.isPartialStringValid(ok, nullptr)) << ok;
    for (const char* refused : { "-", "-3", "1a", "1.5", " 1" })
        EXPECT_FALSE(formatter.isPartialStringValid(refused, nullptr)) << refused;
    EXPECT_EQ(formatter.stringForObjectValue(base::Value(12.5)), "13");
    EXPECT_EQ(formatter.stringForObjectValue(base::Value(int64_t(640))), "640");
}

// --- Angles

struct AngleRow {
    const char* name;
    double radians;
    const char* shown;
};

class CropAngleTest : public ::testing::TestWithParam<AngleRow> { };

TEST_P(CropAngleTest, RadiansShowAsDegreesWithinAHalfTurn)
{
    const auto& row = GetParam();
    EXPECT_EQ(VXCropModeViewController::angleText(VXCropModeViewController::degreesValueFromRadialValue(row.radians)),
              row.shown);
}

INSTANTIATE_TEST_SUITE_P(Angles, CropAngleTest,
                         ::testing::Values(AngleRow { "zero", 0, "0.00°" },
                                           AngleRow { "eighth", std::numbers::pi / 4, "45.00°" },
                                           AngleRow { "threeHalfTurns", 3 * std::numbers::pi, "180.00°" },
                                           AngleRow { "minusHalfTurn", -std::numbers::pi, "-180.00°" },
                                           AngleRow { "fiveQuarterTurns", 2.5 * std::numbers::pi, "90.00°" },
                                           AngleRow { "minusSmall", -0.1, "-5.73°" }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// --- The panel in a document window

class CropPanelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        doc = openImage(writePNG(400, 300, "photo.png"));
        ASSERT_TRUE(doc && doc->imageProcessor());
        state = doc->appState();
        host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        ASSERT_TRUE(host);
        observer = base::NotificationCenter::defaultCenter().addObserver(
            VXCropDescParamDidChangeNotification, nullptr,
            [this](const base::Notification& n) { posted.push_back(n.userInfo["param"].asString("none")); });
        enterCrop();
    }

    void enterCrop()
    {
        state->transitStart(kVXModeCrop);
        state->transitRelease("test");
        ASSERT_TRUE(waitFor([&] {
            finishAnimations();
            return state->currentMode() == kVXModeCrop;
        }));
        panel = std::dynamic_pointer_cast<VXCropModeViewController>(host->currentContainer());
        ASSERT_TRUE(panel);
        posted.clear();
    }

    // Ends the tool the way the given step does and waits until the window is back in main
    // editing.
    void leave(const std::function<void()>& step)
    {
        step();
        ASSERT_TRUE(waitFor([&] {
            finishAnimations();
            return state->currentMode() == kVXModeMain;
        }));
    }

    std::shared_ptr<VXNCropDescription> crop() const { return state->cropModeSettings()->cropDescription(); }

    void type(const std::weak_ptr<ui::TextField>& weakField, const std::string& text, bool width)
    {
        auto field = weakField.lock();
        ASSERT_TRUE(field);
        field->setStringValue(text);
        width ? panel->widthChanged(*field) : panel->heightChanged(*field);
    }

    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXAppStateProtocol> state;
    std::shared_ptr<VXOptionSegmentViewController> host;
    std::shared_ptr<VXCropModeViewController> panel;
    base::ObservationToken observer;
    std::vector<std::string> posted;
};

TEST_F(CropPanelTest, ShowsTheCropAndKeepsItAsTheStateCancelReturnsTo)
{
    EXPECT_EQ(panel->widthTextField.lock()->stringValue(), "400");
    EXPECT_EQ(panel->heightTextField.lock()->stringValue(), "300");
    EXPECT_EQ(panel->angleTextField.lock()->stringValue(), "0.00°");
    auto initial = state->cropModeSettings()->initialCropDescription();
    ASSERT_TRUE(initial && crop());
    EXPECT_NE(initial, crop()) << "the initial crop is a copy";
    EXPECT_TRUE(initial->isEqual(*crop()));
    EXPECT_TRUE(panel->ruleOfThirdsButton.lock()->isPushed());
    EXPECT_FALSE(panel->goldenRationButton.lock()->isPushed());
}

TEST_F(CropPanelTest, SizeFieldsClampToTheImageAndPostOnlyRealChanges)
{
    type(panel->widthTextField, "20", true);
    EXPECT_EQ(crop()->cropRect().width(), 50);
    EXPECT_EQ(panel->widthTextField.lock()->stringValue(), "50");
    type(panel->widthTextField, "9000", true);
    EXPECT_EQ(crop()->cropRect().width(), 400);
    type(panel->heightTextField, "", false);
    EXPECT_EQ(crop()->cropRect().height(), 50);
    EXPECT_EQ(posted, (std::vector<std::string> { "width", "width", "height" }));

    posted.clear();
    type(panel->heightTextField, "50", false);
    type(panel->widthTextField, "abc", true);
    EXPECT_TRUE(posted.empty()) << "the current size and text that is no number change nothing";
    EXPECT_EQ(crop()->cropRect().width(), 400);
    EXPECT_EQ(panel->widthTextField.lock()->stringValue(), "400");
}

TEST_F(CropPanelTest, ReturnInASizeFieldTakesEvenRefusedTextAndLeavesTheField)
{
    auto field = panel->widthTextField.lock();
    auto window = field->window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->makeFirstResponder(field));
    ASSERT_TRUE(field->currentEditor());
    field->currentEditor()->selectAll();
    field->currentEditor()->insertText("20");
    field->currentEditor()->doCommandBySelector("insertNewline:");
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(crop()->cropRect().width(), 50) << "text below the minimum is taken in its clamped form";
    EXPECT_EQ(field->stringValue(), "50");

    ASSERT_TRUE(window->makeFirstResponder(field));
    field->currentEditor()->selectAll();
    field->currentEditor()->insertText("120");
    field->currentEditor()->doCommandBySelector("insertNewline:");
    EXPECT_EQ(crop()->cropRect().width(), 120);
    EXPECT_EQ(posted, (std::vector<std::string> { "width", "width" })) << "one action per Return";
    EXPECT_FALSE(field->isEditing());
}

TEST_F(CropPanelTest, LockKeepsTheCropsProportionsAndGuidesSwitchTogether)
{
    type(panel->widthTextField, "200", true);
    auto lock = panel->lockButton.lock();
    lock->performClick();
    EXPECT_TRUE(lock->isPushed());
    EXPECT_TRUE(VXNCropDescription::cropRatioIsEqualToRatio(crop()->aspectRatio(), gfx::Size { 200, 300 }));
    lock->performClick();
    EXPECT_FALSE(lock->isPushed());
    EXPECT_TRUE(VXNCropDescription::cropRatioIsEqualToRatio(crop()->aspectRatio(), VXAspectRatioFreeform));

    panel->goldenRationButton.lock()->performClick();
    EXPECT_EQ(crop()->guidesType(), 1u);
    EXPECT_TRUE(panel->goldenRationButton.lock()->isPushed());
    EXPECT_FALSE(panel->ruleOfThirdsButton.lock()->isPushed());
    panel->ruleOfThirdsButton.lock()->performClick();
    EXPECT_EQ(crop()->guidesType(), 0u);
    EXPECT_TRUE(panel->ruleOfThirdsButton.lock()->isPushed());
    EXPECT_FALSE(panel->goldenRationButton.lock()->isPushed());
}

TEST_F(CropPanelTest, AngleTurnsByHalfDegreesAndStopsAtFortyFive)
{
    panel->angleFineTuneDidChange(4);
    EXPECT_NEAR(crop()->rotation(), VXCropModeViewController::radiansFromDegree(2), 1e-12);
    EXPECT_EQ(panel->angleTextField.lock()->stringValue(), "2.00°");
    panel->angleFineTuneDidChange(400);
    EXPECT_NEAR(crop()->rotation(), VXCropModeViewController::radiansFromDegree(45), 1e-12);
    EXPECT_EQ(panel->angleTextField.lock()->stringValue(), "45.00°");
    panel->updateAngleWithValue(-90);
    EXPECT_EQ(panel->angleTextField.lock()->stringValue(), "-45.00°");
    EXPECT_EQ(posted, (std::vector<std::string> { "none", "none", "none" }));
}

TEST_F(CropPanelTest, ApplyHandsTheCropToTheImageAndTheCanvasEndsTheTransit)
{
    type(panel->widthTextField, "200", true);
    std::weak_ptr<VXCropModeViewController> weak = panel;
    auto apply = panel->applyButton.lock();
    panel.reset();
    leave([&] { apply->performClick(); });
    auto applied = doc->imageProcessor()->cropDescription();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->cropRect().width(), 200);
    EXPECT_TRUE(weak.expired());

    // A second visit starts from the applied crop; Reset differs from it and asks first.
    enterCrop();
    EXPECT_EQ(panel->widthTextField.lock()->stringValue(), "200");
    auto reset = [&] {
        ui::Control& none = *panel->applyButton.lock();
        panel->btnResetPressed(none);
    };
    reset();
    EXPECT_EQ(crop()->cropRect().width(), 400);
    EXPECT_TRUE(state->needAlert());
    EXPECT_EQ(posted, (std::vector<std::string> { "none" }));
}

TEST_F(CropPanelTest, ResetBackToTheCropAtEntryAsksNothing)
{
    type(panel->widthTextField, "200", true);
    panel->btnResetPressed(*panel->applyButton.lock());
    EXPECT_EQ(crop()->cropRect().width(), 400);
    EXPECT_FALSE(state->needAlert());
}

struct DiscardRow {
    const char* name;
    bool byToolStrip; // else by Cancel
    bool applyWithoutChange;
};

class CropDiscardTest : public CropPanelTest, public ::testing::WithParamInterface<DiscardRow> { };

TEST_P(CropDiscardTest, CancelAndLeavingByTheToolStripPutTheEntryCropBack)
{
    const auto& row = GetParam();
    if (!row.applyWithoutChange) {
        type(panel->widthTextField, "200", true);
        panel->updateAngleWithValue(10);
    }
    auto cancel = panel->applyButton.lock(); // any control; the handlers ignore their sender
    if (row.applyWithoutChange)
        leave([&] { panel->applyButtonClick(*cancel); });
    else if (row.byToolStrip)
        leave([&] {
            state->transitStart(kVXModeMain);
            state->transitRelease("test");
        });
    else
        leave([&] { panel->cancelButtonClick(*cancel); });
    EXPECT_EQ(crop()->cropRect().width(), 400);
    EXPECT_EQ(crop()->rotation(), 0);
    auto applied = doc->imageProcessor()->cropDescription();
    EXPECT_TRUE(!applied || applied->isIdentity()) << "nothing reached the image";
}

INSTANTIATE_TEST_SUITE_P(Ways, CropDiscardTest,
                         ::testing::Values(DiscardRow { "cancel", false, false }, DiscardRow { "toolStrip", true, false },
                                           DiscardRow { "applyWithoutChange", false, true }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// --- Typed sizes stay inside the picture

TEST_F(CropPanelTest, TypedSizeMovesTheCropBackInsteadOfReachingPastThePicture)
{
    crop()->setCropRect({ 200, 100, 100, 100 });
    type(panel->widthTextField, "300", true);
    EXPECT_EQ(crop()->cropRect(), gfx::Rect(100, 100, 300, 100));
    type(panel->heightTextField, "250", false);
    EXPECT_EQ(crop()->cropRect(), gfx::Rect(100, 50, 300, 250));
    type(panel->widthTextField, "9000", true);
    EXPECT_EQ(crop()->cropRect(), gfx::Rect(0, 50, 400, 250));
}

// --- Ratios

struct TitleRow {
    const char* name;
    gfx::Size ratio;
    const char* title;
};

class CropRatioTitleTest : public CropPanelTest, public ::testing::WithParamInterface<TitleRow> {};

TEST_P(CropRatioTitleTest, TitleOfTheRatioButton)
{
    EXPECT_EQ(panel->ratioButtonTitleForAspectRatio(GetParam().ratio), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Ratios, CropRatioTitleTest,
                         ::testing::Values(TitleRow { "original", VXAspectRatioOriginal, "Original" },
                                           TitleRow { "transposed", VXAspectRatioTransposed, "Transposed" },
                                           TitleRow { "free", VXAspectRatioFreeform, "Free" },
                                           TitleRow { "square", { 7, 7 }, "1:1 (Square)" },
                                           TitleRow { "threeByTwo", { 6, 4 }, "3:2" },
                                           TitleRow { "twoByThree", { 2, 3 }, "2:3" },
                                           TitleRow { "letter", { 8.5, 11 }, "8.5:11" },
                                           TitleRow { "wide", { 1920, 1080 }, "16:9" },
                                           TitleRow { "cover", VXAspectRatioFacebookCover, "Cover" },
                                           TitleRow { "feed", VXAspectRatioFacebookFeed, "Feed" },
                                           TitleRow { "lockedFrame", { 333, 217 }, "Custom" }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST_F(CropPanelTest, ChoosingFromTheRatioMenuLocksAndTitlesTheButton)
{
    auto menu = panel->cropRatioMenu();
    auto item = [&](int64_t tag) -> ui::MenuItem& {
        for (const auto& i : menu->itemArray())
            if (i->tag() == tag && !i->isSeparatorItem())
                return *i;
        ADD_FAILURE() << "no item " << tag;
        return *menu->itemArray().front();
    };
    EXPECT_EQ(item(22).title(), "Enter Custom...");
    EXPECT_EQ(menu->itemArray().back()->tag(), 22) << "nothing after Enter Custom... without custom ratios";

    panel->cropRatioMenuItemSelected(item(19));
    auto button = panel->btnRatio.lock();
    EXPECT_EQ(button->title(), "Cover");
    EXPECT_EQ(button->titleTextOffset().x, 8);
    EXPECT_TRUE(panel->lockButton.lock()->isPushed());
    EXPECT_EQ(crop()->aspectRatio(), VXAspectRatioFacebookCover);

    panel->cropRatioMenuItemSelected(item(16));
    EXPECT_EQ(button->title(), "Free");
    EXPECT_EQ(button->titleTextOffset().x, 2);
    EXPECT_FALSE(panel->lockButton.lock()->isPushed());

    panel->cropRatioMenuItemSelected(item(5));
    panel->validateMenuSelection();
    EXPECT_EQ(item(5).state(), ui::ControlState::On);
    EXPECT_EQ(item(3).state(), ui::ControlState::Off);
    EXPECT_EQ(item(22).state(), ui::ControlState::Off);
    // The canvas frame follows the ratio.
    base::RunLoop::main().runUntilIdle();
    EXPECT_NEAR(crop()->cropRect().width() / crop()->cropRect().height(), 4.0 / 3, 0.01);

    // The lock takes the frame's own ratio, which no menu names.
    crop()->setCropRect({ 0, 0, 333, 217 });
    auto lock = panel->lockButton.lock();
    lock->setState(ui::ControlState::On);
    panel->toggleLockButton(*lock);
    EXPECT_EQ(button->title(), "Custom");
}

TEST_F(CropPanelTest, CustomRatiosAreKeptNewestFirstFiveAtMost)
{
    auto enter = [&](const char* width, const char* height) {
        panel->enterCustomAspectRatioPressed();
        auto window = panel->cropRatioWindow();
        ASSERT_TRUE(window);
        window->widthTextField.lock()->setStringValue(width);
        window->heightTextField.lock()->setStringValue(height);
        auto ok = window->widthTextField.lock();
        window->onOk(*ok);
    };
    enter("16", "9");
    EXPECT_TRUE(panel->customRatios().empty()) << "a built-in ratio is not stored";
    EXPECT_EQ(crop()->aspectRatio(), gfx::Size(16, 9));
    EXPECT_FALSE(panel->lockButton.lock()->isPushed());

    enter("4.5", "2");
    ASSERT_EQ(panel->customRatios(), std::vector<std::string> { "{4.5, 2}" });
    EXPECT_EQ(panel->btnRatio.lock()->title(), "4.5:2");
    const auto& items = panel->cropRatioMenu()->itemArray();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[items.size() - 3]->tag(), 22);
    auto separator = std::dynamic_pointer_cast<VXSuperMenuItem>(items[items.size() - 2]);
    EXPECT_TRUE(separator && separator->isSeparator());
    EXPECT_EQ(items.back()->title(), "4.5:2");
    EXPECT_EQ(items.back()->tag(), 23);
    EXPECT_EQ(panel->aspectRatioForButtonType(23), gfx::Size(4.5, 2));
    enter("9", "4");
    EXPECT_EQ(panel->customRatios().size(), 1u) << "the same ratio again is not stored twice";

    for (const char* w : { "5.1", "5.2", "5.3", "5.4", "5.5" })
        enter(w, "2");
    EXPECT_EQ(panel->customRatios(), (std::vector<std::string> { "{5.5, 2}", "{5.4, 2}", "{5.3, 2}", "{5.2, 2}", "{5.1, 2}" }));
    auto stored = base::PropertyList::fromFile(VXCropModeViewController::customRatiosPlistPath());
    ASSERT_TRUE(stored && stored->isArray());
    EXPECT_EQ(stored->count(), 5u);
    EXPECT_EQ(stored->at(0).asString(), "{5.5, 2}");
}

// The types without a ratio (the separators, "Enter Custom..." and its neighbour, and an
// empty custom slot) give the zero size and say so in the log; types past the custom
// ones give the zero size quietly; a named ratio logs nothing.
TEST_F(CropPanelTest, ATypeWithoutARatioGivesNoneAndIsLogged)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    struct Row {
        unsigned type;
        bool logged;
    };
    for (const Row& row : { Row { 0, true }, Row { 21, true }, Row { 22, true }, Row { 23, true }, Row { 28, false },
                            Row { 1000, false } }) {
        lines.clear();
        EXPECT_EQ(panel->aspectRatioForButtonType(row.type), gfx::Size()) << row.type;
        const std::string expected = "There is no aspect ratio for button type value = " + std::to_string(row.type);
        EXPECT_EQ(lines.size(), row.logged ? 1u : 0u) << row.type;
        if (row.logged && !lines.empty()) {
            EXPECT_NE(lines.front().find(expected), std::string::npos) << lines.front();
        }
    }
    lines.clear();
    EXPECT_NE(panel->aspectRatioForButtonType(1), gfx::Size());
    EXPECT_TRUE(lines.empty());
    base::Log::setSink({});
}

TEST_F(CropPanelTest, CustomRatioWindowCorrectsAZeroAndStaysOpen)
{
    bool called = false;
    auto window = VXCropCustomRatioWindow::create(nullptr, [&](gfx::Size) { return called = true; });
    auto width = window->widthTextField.lock();
    EXPECT_EQ(width->stringValue(), "1");
    width->setStringValue("0");
    window->onOk(*width);
    EXPECT_FALSE(called);
    EXPECT_EQ(width->stringValue(), "0.001");
    window->heightTextField.lock()->setStringValue("1,000");
    window->onOk(*width);
    EXPECT_TRUE(called);
    EXPECT_EQ(window->ratio().width, 0.001);
    EXPECT_EQ(window->ratio().height, 1000);
}

struct BadListRow {
    const char* name;
    std::string contents;
};

class CropCustomListFileTest : public CropPanelTest, public ::testing::WithParamInterface<BadListRow> {};

TEST_P(CropCustomListFileTest, AnUnusableFileGivesAnEmptyList)
{
    ASSERT_TRUE(base::FileManager::writeAtomically(VXCropModeViewController::customRatiosPlistPath(),
                                                   base::Value::Data(GetParam().contents.begin(), GetParam().contents.end()), nullptr));
    auto fresh = std::make_shared<VXCropModeViewController>();
    EXPECT_TRUE(fresh->customRatios().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, CropCustomListFileTest,
    ::testing::Values(BadListRow { "notAPropertyList", "{4.5, 2}" },
                      BadListRow { "dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>" },
                      BadListRow { "numbers", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><real>1.5</real></array></plist>" }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(CropRatioFormatterTest, ReadsDecimalsInRange)
{
    VXCropRatioFormatter formatter;
    base::Value value;
    EXPECT_TRUE(formatter.getObjectValue(value, "4.5", nullptr));
    EXPECT_EQ(value.asDouble(), 4.5);
    EXPECT_TRUE(formatter.getObjectValue(value, "1,920", nullptr));
    EXPECT_EQ(value.asDouble(), 1920);
    EXPECT_FALSE(formatter.getObjectValue(value, "", nullptr));
    EXPECT_FALSE(formatter.getObjectValue(value, "200000", nullptr));
    EXPECT_EQ(value.asDouble(), 99999);
    std::string error;
    EXPECT_FALSE(formatter.getObjectValue(value, "4:3", &error));
    EXPECT_EQ(error, "Couldn’t convert to float");
    for (const char* ok : { "", "0", "4.", "4.25" })
        EXPECT_TRUE(formatter.isPartialStringValid(ok, nullptr)) << ok;
    for (const char* refused : { "-", "-1", "a", "1.2.3" })
        EXPECT_FALSE(formatter.isPartialStringValid(refused, nullptr)) << refused;
}

} // namespace
