// The batch window opened from the application's real document window.

#include "BatchWindowTestSupport.h"

#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"

#include <filesystem>
#include <optional>

namespace {

// Test photographs in a folder beside a broken file and a picture too narrow to use.
class BatchImagePageWindowTest : public BatchWindowTest {
protected:
    void SetUp() override
    {
        BatchWindowTest::SetUp();
        folder = root + "/Shoot";
        ASSERT_TRUE(base::FileManager::createDirectory(folder, true));
        for (const char* name : { "photos/DSCN0010.jpg", "photos/Nikon_D70.jpg", "photos/ReaganSmallPng.png",
                                  "photos/Rudless.tiff", "bad/issue_2160_poc.jpg", "bad/issue_2027_poc.jpg" }) {
            const std::string base = std::filesystem::path(name).filename().string();
            ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata(name), folder + "/" + base)) << name;
        }
        const std::string narrow = writePNG(40, 400, "narrow.png");
        ASSERT_TRUE(base::FileManager::moveItem(narrow, folder + "/narrow.png"));
    }

    std::string folder;
};

TEST_F(BatchImagePageWindowTest, CommandBOpensTheSheetChosenFolderShowsThumbnailsEscCloses)
{
    openPhoto();
    ASSERT_FALSE(sheet());
    commandKey("b");
    auto batch = sheet();
    ASSERT_TRUE(batch) << "Command+B shows the batch sheet on the document window";
    EXPECT_TRUE(VXSolvaneBatchProcessing::sharedBatchProcessing()->batchProcessingShown());

    // A second batch command while the sheet shows does nothing.
    commandKey("b");
    EXPECT_EQ(sheet(), batch);

    auto load = buttonTitled("Add Photos...");
    ASSERT_TRUE(load);
    chosenPaths = { folder };
    click(load);
    EXPECT_EQ(openPanels, 1);
    ASSERT_TRUE(waitForAnimated([&] { return grid() && grid()->numberOfItemsInSection(0) == 4; }, 60))
        << "listed: " << (grid() ? grid()->numberOfItemsInSection(0) : 0);
    // Every listed photo shows its thumbnail; the narrow picture is left out without a
    // message, the two broken files are left out and named.
    ASSERT_TRUE(waitForAnimated([&] {
        auto cells = shownCells();
        return cells.size() == 4 && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
                   return !cell->imagePreview()->image().isEmpty() && cell->previewNotAvailableView()->isHidden();
               });
    }, 60));
    std::vector<std::string> names;
    for (const auto& cell : shownCells())
        names.push_back(std::filesystem::path(cell->imageURL()).filename().string());
    EXPECT_EQ(names, (std::vector<std::string> { "DSCN0010.jpg", "Nikon_D70.jpg", "ReaganSmallPng.png", "Rudless.tiff" }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "2 files could not be opened.");
    EXPECT_NE(alerts[0].informative.find("\"Shoot/issue_2027_poc.jpg\", \"Shoot/issue_2160_poc.jpg\""), std::string::npos)
        << alerts[0].informative;
    EXPECT_TRUE(buttonTitled("Process")->isEnabled());

    escape(batch);
    EXPECT_FALSE(sheet()) << "Esc closes the batch sheet";
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(VXSolvaneBatchProcessing::sharedBatchProcessing()->batchProcessingShown());

    // The next batch command makes a new window with an empty list.
    commandKey("b");
    ASSERT_TRUE(sheet());
    EXPECT_EQ(grid()->numberOfItemsInSection(0), 0u);
    escape(sheet());
    EXPECT_FALSE(sheet());
}

TEST_F(BatchImagePageWindowTest, FileMenuItemOpensTheSheet)
{
    openPhoto();
    ui::MenuItemPtr item;
    for (const auto& top : menus->mainMenu()->items())
        if (top->submenu())
            for (const auto& candidate : top->submenu()->items())
                if (candidate->action() == "batchProcessingAction:")
                    item = candidate;
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Batch Processing...");
    EXPECT_TRUE(item->performAction());
    finishAnimations();
    ASSERT_TRUE(sheet());
    escape(sheet());
    EXPECT_FALSE(sheet());
}

TEST_F(BatchImagePageWindowTest, TopBarBatchButtonOpensTheSheet)
{
    openPhoto();
    auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
    ASSERT_TRUE(topbar);
    ASSERT_TRUE(topbar->batchButton()->isEnabled());
    click(topbar->batchButton());
    ASSERT_TRUE(sheet());
    click(buttonTitled("Cancel"));
    EXPECT_FALSE(sheet());
}

TEST_F(BatchImagePageWindowTest, WelcomeWindowButtonOpensTheSheet)
{
    doc = makeWelcomeDocument();
    window = windowControllerOf(doc)->window();
    auto button = findView<VXButton>(window->contentView(), [](const VXButton& b) {
        return b.title() == "Batch Processing...";
    });
    ASSERT_TRUE(button);
    click(button);
    ASSERT_TRUE(sheet());
    escape(sheet());
    EXPECT_FALSE(sheet());
}

// Files and folders dropped on the page are scanned like chosen ones; a broken file is told
// whether dropped by itself or found in a dropped folder, and a file already listed is not
// listed again.
TEST_F(BatchImagePageWindowTest, DroppedItemsAreListedOnce)
{
    openPhoto();
    commandKey("b");
    auto batch = sheet();
    ASSERT_TRUE(batch);
    auto drop = [&](const std::vector<std::string>& paths) {
        auto target = grid();
        const ui::Point p = target->convertPointToView({ 100, 100 }, nullptr);
        EXPECT_TRUE(ui::DragAndDrop::dropFiles(batch, p, paths));
    };
    drop({ folder + "/DSCN0010.jpg", folder + "/issue_2160_poc.jpg" });
    ASSERT_TRUE(waitForAnimated([&] { return grid()->numberOfItemsInSection(0) == 1; }, 60));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The file \"issue_2160_poc.jpg\" could not be opened.");
    drop({ folder });
    ASSERT_TRUE(waitForAnimated([&] { return grid()->numberOfItemsInSection(0) == 4; }, 60));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].message, "2 files could not be opened.");
}

} // namespace

namespace {

// A sheet on the batch window (here the image page's open panel) hangs 64 points below
// the window's top edge, clear of its title, and stays centred.
TEST_F(BatchImagePageWindowTest, SheetsOnTheBatchWindowHang64PointsLower)
{
    openPhoto();
    commandKey("b");
    auto batch = sheet();
    ASSERT_TRUE(batch);
    std::optional<ui::Rect> parentFrame, sheetFrame;
    auto placing = batch->onSheetBegin;
    ASSERT_TRUE(placing);
    batch->onSheetBegin = [&](ui::Window& parent, ui::Window& shown) {
        placing(parent, shown);
        parentFrame = parent.frame();
        sheetFrame = shown.frame();
    };
    chosenPaths = { folder };
    click(buttonTitled("Add Photos..."));
    batch->onSheetBegin = placing;
    ASSERT_TRUE(parentFrame && sheetFrame) << "the open panel shows as a sheet on the batch window";
    EXPECT_DOUBLE_EQ(sheetFrame->maxY(), parentFrame->maxY() - 64);
    EXPECT_DOUBLE_EQ(sheetFrame->midX(), parentFrame->midX());
}

} // namespace
