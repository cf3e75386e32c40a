// The chrome around the canvas in the real document window: the background colour list
// and its remembered choice, the View menu's Background submenu, the canvas's right-click
// colour menu, and the image information panel over the canvas.

#include "../Main/MainTestSupport.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColorSelectionMenu.h"
#include "Application/UserStories/Preview/Controllers/ImageInfo/VXImageInfoViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Controls/TextField.h"
#include "Layer.h"
#include "Modal/Menu.h"
#include "Modal/MenuWindow.h"
#include "PropertyList.h"
#include "VXExifInfo.h"

#include "../../Support/ReferenceImage.h"
#include "../../Support/RowName.h"
#include "../../Support/TestPaths.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <gtest/gtest.h>

namespace {

// The bundled list, as the application ships it.
constexpr int64_t kColourCount = 5;
constexpr int64_t kLightGray = 3;
constexpr int64_t kWhite = 4;

class CanvasChromeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        VXBackgroundColors::setColorListPathForTesting("");
    }
    void TearDown() override
    {
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        menus.reset();
        VXBackgroundColors::setColorListPathForTesting("");
        MainWindowTest::TearDown();
    }

    std::shared_ptr<VXPreviewViewController> canvasOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    }
    static gfx::Color colourAt(int64_t index) { return *VXBackgroundColors::colorItems().at(static_cast<size_t>(index))->color(); }
    static void expectCanvasesIn(const std::shared_ptr<VXPreviewViewController>& canvas, const gfx::Color& colour)
    {
        EXPECT_EQ(canvas->imageView()->layer()->backgroundColor(), colour);
        EXPECT_EQ(canvas->compareImageView()->layer()->backgroundColor(), colour);
    }
    static std::vector<int64_t> ticked(const ui::MenuPtr& menu)
    {
        std::vector<int64_t> on;
        for (size_t i = 0; i < menu->numberOfItems(); ++i)
            if (menu->itemAtIndex(i)->state() == ui::ControlState::On)
                on.push_back(static_cast<int64_t>(i));
        return on;
    }
    std::string writeList(const std::string& text)
    {
        const std::string path = root + "/colours.plist";
        std::ofstream(path) << text;
        return path;
    }

    // The View menu as the menu bar opens it.
    ui::MenuPtr openViewMenu()
    {
        if (!menus) {
            menus = VXMainMenuController::create();
            VXMenu::setMainMenu(menus->mainMenu());
        }
        auto view = menus->submenuWithTag(VXMainMenuController::kViewMenuTag);
        view->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
        return view;
    }
    // Opens View > Background and chooses the entry, through the menu windows.
    void chooseFromViewMenu(int64_t index)
    {
        auto view = openViewMenu();
        ASSERT_TRUE(view->isOpen());
        const long background = view->indexOfItemWithTag(VXMainMenuController::kBackgroundItemTag);
        ASSERT_GE(background, 0) << "no Background item";
        auto window = view->menuWindow();
        window->highlightItemAtIndex(static_cast<int>(background));
        window->openSubmenuOfHighlightedItem(false);
        auto colours = window->childWindow();
        ASSERT_TRUE(colours);
        EXPECT_EQ(colours->menu()->numberOfItems(), static_cast<size_t>(kColourCount));
        colours->highlightItemAtIndex(static_cast<int>(index));
        colours->chooseHighlightedItem();
        base::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(view->isOpen());
    }
    // A right click on the canvas at a point of the image view.
    void rightClick(const std::shared_ptr<VXImageView>& view, ui::Point point)
    {
        auto window = view->window();
        auto event = ui::Event::mouse(ui::EventType::RightMouseDown, view->convertPointToView(point, nullptr), window, 0, 1);
        window->sendEvent(*event);
        base::RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<VXImageInfoViewController> infoOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto canvas = canvasOf(doc);
        return canvas ? std::dynamic_pointer_cast<VXImageInfoViewController>(canvas->imageInfoController()) : nullptr;
    }

    std::shared_ptr<VXMainMenuController> menus;
};

TEST_F(CanvasChromeTest, TheBundledListKeepsItsOrderAndAllEntriesHaveOpaqueColours)
{
    const auto& items = VXBackgroundColors::colorItems();
    ASSERT_EQ(static_cast<int64_t>(items.size()), kColourCount);
    const std::vector<std::string> names { "Dark Gray", "Black", "Medium Gray", "Light Gray", "White" };
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->name(), names[i]);
        ASSERT_TRUE(items[i]->color()) << names[i];
        EXPECT_EQ(items[i]->color()->alpha(), 1.0) << names[i];
    }
    EXPECT_EQ(*items[0]->color(), gfx::Color::fromCalibratedRGBA(28 / 255.0, 28 / 255.0, 30 / 255.0, 1));
    EXPECT_EQ(&VXBackgroundColors::colorItems(), &items) << "read once";
}

// Entries of a list file: three parts give an opaque calibrated colour, anything else
// none; what cannot be a colour list gives an empty one.
TEST_F(CanvasChromeTest, ListEntriesWithoutThreePartsHaveNoColour)
{
    const std::string path = writeList(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array>
<dict><key>name</key><string>Grey</string><key>color</key><string>40,40,40</string></dict>
<dict><key>name</key><string>Two</string><key>color</key><string>40,40</string></dict>
<dict><key>name</key><string>Four</string><key>color</key><string>1,2,3,4</string></dict>
<dict><key>name</key><string>None</string></dict>
<string>not an entry</string>
<dict><key>name</key><string>Wild</string><key>color</key><string>300,-5,nan</string></dict>
</array></plist>)");
    auto items = VXBackgroundColors::colorItemsFromFile(path);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(*items[0]->color(), gfx::Color::fromCalibratedRGBA(40 / 255.0, 40 / 255.0, 40 / 255.0, 1));
    EXPECT_FALSE(items[1]->color());
    EXPECT_FALSE(items[2]->color());
    EXPECT_FALSE(items[3]->color());
    EXPECT_EQ(items[3]->name(), "None");
    // Numbers from a file are brought into 0...255.
    EXPECT_EQ(*items[4]->color(), gfx::Color::fromCalibratedRGBA(1, 0, 0, 1));

    EXPECT_TRUE(VXBackgroundColors::colorItemsFromFile(root + "/missing.plist").empty());
    EXPECT_TRUE(VXBackgroundColors::colorItemsFromFile(writeList("<plist><dict/></plist>")).empty());
    VXBackgroundColors::setColorListPathForTesting(root + "/missing.plist");
    EXPECT_TRUE(VXBackgroundColors::colorItems().empty());
    EXPECT_EQ(VXBackgroundColors::itemAtIndex(0), nullptr);
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), 0);
}

// A stored index that names no entry (a list shortened since, a hand-edited settings file)
// falls back to the first colour, as the canvas and the menus use it.
struct StoredIndexCase {
    const char* name;
    std::optional<int64_t> stored;
    int64_t expected;
};

class StoredIndexTest : public CanvasChromeTest, public ::testing::WithParamInterface<StoredIndexCase> { };

TEST_P(StoredIndexTest, SavedIndexAndTheCanvasColour)
{
    const auto& row = GetParam();
    if (row.stored)
        base::UserDefaults::standard().setInteger(*row.stored, VXBackgroundColors::kSavedIndexKey);
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), row.expected);
    if (row.stored) {
        EXPECT_EQ(VXBackgroundColors::itemAtIndex(*row.stored), VXBackgroundColors::colorItems()[size_t(row.expected)]);
    }

    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(doc->appState()->selectedBackgroundColorIdx(), row.expected);
    expectCanvasesIn(canvas, colourAt(row.expected));
}

INSTANTIATE_TEST_SUITE_P(Colours, StoredIndexTest,
    ::testing::Values(StoredIndexCase { "NeverStored", std::nullopt, 0 }, StoredIndexCase { "Stored3", 3, 3 },
                      StoredIndexCase { "LastEntry", kColourCount - 1, kColourCount - 1 },
                      StoredIndexCase { "OnePastTheEnd", kColourCount, 0 }, StoredIndexCase { "Negative", -1, 0 },
                      StoredIndexCase { "Huge", std::numeric_limits<int64_t>::max(), 0 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The menu on its own: the saved-choice index ticks the saved entry, an index beyond the
// list ticks nothing, and a choice ticks one entry, tells the delegate once and is stored.
TEST_F(CanvasChromeTest, ColourMenuTicksReportsAndStores)
{
    struct Delegate : VXColorSelectionMenuDelegate {
        std::vector<int64_t> told;
        void colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable&, const std::shared_ptr<VXColorSelectionMenuItem>& item,
                                             int64_t index) override
        {
            EXPECT_EQ(item, VXBackgroundColors::itemAtIndex(index));
            told.push_back(index);
        }
    };
    auto delegate = std::make_shared<Delegate>();
    base::UserDefaults::standard().setInteger(2, VXBackgroundColors::kSavedIndexKey);
    EXPECT_EQ(VXBackgroundColorSelectionMenu::menuWithType(2), nullptr);
    for (uint64_t type : { 0u, 1u }) {
        auto colours = VXBackgroundColorSelectionMenu::menuWithType(type, delegate);
        ASSERT_TRUE(colours) << type;
        auto menu = colours->menu();
        ASSERT_EQ(static_cast<int64_t>(menu->numberOfItems()), kColourCount);
        EXPECT_EQ(menu->itemAtIndex(kWhite)->title(), "White");
        EXPECT_EQ(menu->itemAtIndex(kWhite)->image().size(), gfx::Size(20, 20));
        EXPECT_EQ(menu->itemAtIndex(kWhite)->image().pixel(10, 10).alpha(), 1.0);
        EXPECT_EQ(menu->itemAtIndex(kWhite)->image().pixel(10, 10).red(), 1.0);
        colours->selectItemWithIndex(VXColorSelectionMenuRepresentable::kNotFound);
        EXPECT_EQ(ticked(menu), std::vector<int64_t> { 2 }) << type;
        colours->selectItemWithIndex(kColourCount);
        EXPECT_TRUE(ticked(menu).empty()) << type;
    }
    auto colours = VXBackgroundColorSelectionMenu::menuWithType(0, delegate);
    colours->selectBackground(colours->menu()->itemAtIndex(kLightGray));
    EXPECT_EQ(ticked(colours->menu()), std::vector<int64_t> { kLightGray });
    EXPECT_EQ(delegate->told, std::vector<int64_t> { kLightGray });
    EXPECT_EQ(base::UserDefaults::standard().integerForKey(VXBackgroundColors::kSavedIndexKey), kLightGray);
    colours->selectBackground(nullptr);
    EXPECT_EQ(delegate->told.size(), 1u);
}

// View > Background in the real window: the choice paints both canvases, is ticked the
// next time the menu opens and is the colour of the next launch.
TEST_F(CanvasChromeTest, ViewMenuBackgroundChoiceIsAppliedAndSurvivesARestart)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    windowControllerOf(doc)->window()->makeKeyAndOrderFront();
    expectCanvasesIn(canvas, colourAt(0));

    chooseFromViewMenu(kWhite);
    expectCanvasesIn(canvas, colourAt(kWhite));
    EXPECT_EQ(doc->appState()->selectedBackgroundColorIdx(), kWhite);
    auto view = openViewMenu();
    auto submenu = view->itemWithTag(VXMainMenuController::kBackgroundItemTag)->submenu();
    ASSERT_TRUE(submenu);
    EXPECT_EQ(ticked(submenu), std::vector<int64_t> { kWhite });
    view->cancelTracking();
    doc->close();
    base::RunLoop::main().runUntilIdle();

    // A new launch reads its settings afresh from the file the last one wrote.
    const std::string relaunched = root + "/relaunched.plist";
    std::filesystem::copy_file(base::UserDefaults::standard().path(), relaunched);
    base::UserDefaults::setStandardPath(root + "/empty.plist");
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), 0);
    base::UserDefaults::setStandardPath(relaunched);
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), kWhite);
    auto again = openImage(writePNG(96, 64, "again.png"));
    auto second = canvasOf(again);
    ASSERT_TRUE(second);
    expectCanvasesIn(second, colourAt(kWhite));
    EXPECT_EQ(again->appState()->selectedBackgroundColorIdx(), kWhite);
}

// A right click beside the picture offers the colours ticked at the current one; on the
// picture it offers nothing.
TEST_F(CanvasChromeTest, RightClickBesideThePictureOffersTheColours)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    auto view = canvas->imageView();
    const ui::Rect picture = view->frameForImageVisiblePart();
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_GT(view->bounds().height(), picture.height() + 10) << "the picture fills the canvas";

    rightClick(view, picture.center());
    EXPECT_EQ(canvas->shownBackgroundMenu(), nullptr);

    rightClick(view, { picture.center().x, view->bounds().maxY() - 4 });
    auto colours = canvas->shownBackgroundMenu();
    ASSERT_TRUE(colours);
    auto menu = colours->menu();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(ticked(menu), std::vector<int64_t> { 0 });
    menu->menuWindow()->highlightItemAtIndex(static_cast<int>(kLightGray));
    menu->menuWindow()->chooseHighlightedItem();
    base::RunLoop::main().runUntilIdle();
    expectCanvasesIn(canvas, colourAt(kLightGray));
    EXPECT_EQ(doc->appState()->selectedBackgroundColorIdx(), kLightGray);
    EXPECT_EQ(VXBackgroundColors::savedSelectedColorIndex(), kLightGray);

    rightClick(view, { 3, 3 });
    ASSERT_TRUE(canvas->shownBackgroundMenu());
    EXPECT_EQ(ticked(canvas->shownBackgroundMenu()->menu()), std::vector<int64_t> { kLightGray });
    canvas->shownBackgroundMenu()->menu()->cancelTracking();
}

// The shooting-data lines for records of the forms cameras write.
struct ExifCase {
    const char* name;
    double shutter, fNumber, iso, focal, minFocal, maxFocal, minAperture, maxAperture;
    const char* top;
    const char* bottom;
    const char* denominator;
};

class ExifLinesTest : public ::testing::TestWithParam<ExifCase> { };

TEST_P(ExifLinesTest, Lines)
{
    const auto& row = GetParam();
    VXExifInfo exif;
    exif.shutterSpeed = row.shutter;
    exif.fNumber = row.fNumber;
    exif.isoSpeed = row.iso;
    exif.focaleLen = row.focal;
    exif.minFocalLen = row.minFocal;
    exif.maxFocalLen = row.maxFocal;
    exif.minShutter = row.minAperture;
    exif.maxShutter = row.maxAperture;
    auto lines = VXImageInfoViewController::linesForExif(exif);
    EXPECT_EQ(lines.top, row.top);
    EXPECT_EQ(lines.bottom, row.bottom);
    EXPECT_EQ(lines.denominator, row.denominator);
}

INSTANTIATE_TEST_SUITE_P(ImageInfo, ExifLinesTest,
    ::testing::Values(
        ExifCase { "Fraction", 1.0 / 250, 2.8, 200, 0, 0, 0, 0, 0, "sec at f/2.8     ISO 200", "", "250" },
        ExifCase { "WholeSeconds", 2, 8, 0, 0, 0, 0, 0, 0, "2 sec  at f/8", "", "" },
        ExifCase { "OneSecond", 1, 0, 0, 0, 0, 0, 0, 0, "1 sec ", "", "" },
        ExifCase { "LongExposure", 2.5, 5.6, 0, 0, 0, 0, 0, 0, "2.5 sec  at f/5.6", "", "" },
        ExifCase { "NoExposureTime", 0, 8, 0, 0, 0, 0, 0, 0, " at f/8", "", "" },
        ExifCase { "WholeAperture", 0, 4.0, 0, 0, 0, 0, 0, 0, " at f/4", "", "" },
        ExifCase { "ZoomLens", 0, 0, 0, 50, 24, 70, 2.8, 4, "", "50 mm (24.0-70.0 mm f/2.8-4.0)", "" },
        ExifCase { "PrimeLens", 0, 0, 0, 35, 35, 35, 1.4, 1.4, "", "35 mm (35.0 mm f/1.4)", "" },
        ExifCase { "OnlyMinimumFocal", 0, 0, 0, 0, 24, 0, 0, 0, "", " (24.0 mm)", "" },
        ExifCase { "NothingRecorded", 0, 0, 0, 0, 0, 0, 0, 0, "", "", "" },
        ExifCase { "NotANumber", std::nan(""), std::nan(""), std::nan(""), std::nan(""), std::nan(""), 0, 0, 0, "", "", "" },
        ExifCase { "HugeNumbers", 0, 0, 1e300, 1e300, 0, 0, 0, 0, "", "", "" }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The panel in the real window, for a photograph with shooting data and for a PNG without
// (the name alone).
TEST_F(CanvasChromeTest, InfoPanelShowsTheDocumentsPicture)
{
    auto photo = openImage(testpaths::testdata("photos/Canon_40D.jpg"));
    auto info = infoOf(photo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->titleTextField()->stringValue(), "Canon_40D.jpg");
    EXPECT_EQ(info->titleTextField()->alphaValue(), 1.0);
    EXPECT_EQ(info->dimensionTextField()->stringValue(), "100 x 68");
    EXPECT_EQ(info->dimensionTextField()->alphaValue(), 1.0);
    EXPECT_EQ(info->topTextField()->stringValue(), "sec at f/7.1     ISO 100");
    EXPECT_EQ(info->topTextField()->alphaValue(), 1.0);
    EXPECT_EQ(info->bottomTextField()->stringValue(), "135 mm");
    EXPECT_EQ(info->exposureContainer()->alphaValue(), 1.0);
    EXPECT_EQ(info->shutterSpeedNumerator()->stringValue(), "1");
    EXPECT_EQ(info->shutterSpeedDenominator()->stringValue(), "160");
    EXPECT_EQ(info->topTextFieldLeadingPriority(), VXImageInfoViewController::kLeadingBesideFraction);
    EXPECT_EQ(canvasOf(photo)->imageInfoContainer()->subviews().size(), 1u);
    // Turned a quarter, the size line follows the picture.
    photo->imageProcessor()->rotateFlip(1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(info->dimensionTextField()->stringValue(), "68 x 100");

    auto png = openImage(writePNG(96, 64, "drawing.png"));
    auto plain = infoOf(png);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->titleTextField()->stringValue(), "drawing.png");
    EXPECT_EQ(plain->titleTextField()->alphaValue(), 1.0);
    EXPECT_EQ(plain->dimensionTextField()->stringValue(), "96 x 64");
    // Without shooting data the panel shows the name alone.
    EXPECT_EQ(plain->dimensionTextField()->alphaValue(), 0.0);
    EXPECT_EQ(plain->topTextField()->alphaValue(), 0.0);
    EXPECT_EQ(plain->bottomTextField()->alphaValue(), 0.0);
    EXPECT_EQ(plain->topTextField()->stringValue(), "");
    EXPECT_EQ(plain->bottomTextField()->stringValue(), "");
    EXPECT_EQ(plain->exposureContainer()->alphaValue(), 0.0);
}

// The panel shown over a light canvas, as the user sees it.
TEST_F(CanvasChromeTest, SnapshotOfTheInfoPanelOverALightBackground)
{
    base::UserDefaults::standard().setInteger(kLightGray, VXBackgroundColors::kSavedIndexKey);
    base::UserDefaults::standard().setBool(true, VXPreviewViewController::kShowImageInfoKey);
    auto doc = openImage(testpaths::testdata("photos/Canon_40D.jpg"));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    auto window = windowControllerOf(doc)->window();
    auto rendered = [&] {
        return canvas->imageView()->previewImage() != nullptr && !canvas->processing() && !canvas->regionRenderPending()
            && canvas->pendingBackgroundRenders() == 0;
    };
    ASSERT_TRUE(waitForAnimated(rendered));
    finishAnimations();
    ASSERT_TRUE(waitForAnimated(rendered));
    EXPECT_EQ(canvas->imageInfoContainer()->alphaValue(), 1.0);
    // The panel and the light canvas beside the picture (the picture's own render is not
    // what this looks at).
    const gfx::Image shot = window->snapshot().cropped(gfx::IntRect { 48, 78, 140, 110 });
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Preview/References/canvas-info-light.png"));
}

} // namespace
