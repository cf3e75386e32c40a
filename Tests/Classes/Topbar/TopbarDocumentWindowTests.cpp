#include "../Main/MainTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Topbar/VXHistoryPopoverCellController.h"
#include "Application/UserStories/Topbar/VXHistoryPopoverController.h"
#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "Application.h"
#include "Event.h"
#include "VXSuperPopoverController.h"
#include "Lists/TableView.h"

#include <cstdlib>

namespace {

// The top bar in a real document window over a photograph, with the canvas behind it.
class TopbarDocumentWindowTest : public MainWindowTest {
protected:
    void openPhoto()
    {
        doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_FALSE(doc->isClosed());
        auto wc = windowControllerOf(doc);
        ASSERT_TRUE(wc);
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController());
        ASSERT_TRUE(topbar) << "the factory gives the top bar";
        canvas = std::dynamic_pointer_cast<VXPreviewViewController>(mainViewOf(doc)->previewHandler());
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(waitFor([&] { return canvas->imageView() && canvas->imageView()->previewImage(); }));
        finishAnimations();
    }

    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXTopbarViewController> topbar;
    std::shared_ptr<VXPreviewViewController> canvas;
};

TEST_F(TopbarDocumentWindowTest, ZoomAndFitReachTheCanvas)
{
    openPhoto();
    auto view = canvas->imageView();
    ASSERT_TRUE(view->isFit());
    EXPECT_TRUE(topbar->fitButton()->isHidden());
    ASSERT_FALSE(topbar->originalSizeButton()->isHidden());

    topbar->originalSizeButton()->performClick();
    finishAnimations();
    EXPECT_FALSE(view->isFit());
    EXPECT_FALSE(topbar->fitButton()->isHidden()) << "the canvas's fit state comes back to the bar";
    EXPECT_TRUE(topbar->originalSizeButton()->isHidden());

    const bool zoomInAvailable = view->isZoomInAvailable();
    EXPECT_EQ(topbar->zoomInButton()->isEnabled(), zoomInAvailable);
    topbar->zoomOutButton()->performClick();
    finishAnimations();
    EXPECT_TRUE(topbar->zoomInButton()->isEnabled());

    topbar->fitButton()->performClick();
    finishAnimations();
    EXPECT_TRUE(view->isFit());
    EXPECT_TRUE(topbar->fitButton()->isHidden());
}

TEST_F(TopbarDocumentWindowTest, CompareReachesTheDocumentsAppState)
{
    openPhoto();
    auto state = doc->appState();
    ASSERT_TRUE(topbar->toggleCompareButton()->isEnabled());
    topbar->toggleCompareButton()->performClick();
    EXPECT_TRUE(state->compareEnabled());
    topbar->quickCompareButton()->performClick();
    EXPECT_TRUE(state->quickCompareEnabled());
    EXPECT_FALSE(state->compareEnabled());
    topbar->quickCompareButton()->performClick();
    EXPECT_FALSE(state->quickCompareEnabled());
    EXPECT_TRUE(state->compareEnabled());
}

TEST_F(TopbarDocumentWindowTest, OpenShowsTheOpenPanelAndBatchIsAvailable)
{
    openPhoto();
    ASSERT_TRUE(topbar->openButton()->isEnabled());
    topbar->openButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(openPanels, 1);
    EXPECT_FALSE(topbar->openButton()->isPushed());
    EXPECT_TRUE(topbar->batchButton()->isEnabled());
}

// The bar over a photograph, against a reference checked by eye (SOLVANE_UPDATE_REFERENCES
// writes it anew). Text edges may differ a little between font builds.
TEST_F(TopbarDocumentWindowTest, SnapshotOverAPhoto)
{
    openPhoto();
    EXPECT_EQ(topbar->fileNameField()->stringValue(), "DSCN0010.jpg");
    auto window = windowControllerOf(doc)->window();
    window->displayIfNeeded();
    gfx::Image shot = window->snapshot();
    // The top of the window: the bar and a strip of the canvas under it.
    const int rows = static_cast<int>(60 * shot.backingScale());
    ASSERT_GT(shot.pixelHeight(), rows);
    gfx::Image strip(shot.pixelWidth(), rows, gfx::PixelFormat::RGBA8, shot.backingScale());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < shot.pixelWidth(); ++x)
            strip.setPixel(x, y, shot.pixel(x, y));

    EXPECT_TRUE(solvane_test::matchesReference(strip, "Tests/Classes/Topbar/References/topbar-over-photo.png"));
}

} // namespace

namespace {

// Clicks on rows of the open history list, as the hand makes them in the popover's window
// (row 0 is the newest step; -1 stands for the last row, the first step).
struct HistoryClickCase {
    const char* name;
    std::vector<int> rows;
};

class TopbarHistoryInWindowTest : public TopbarDocumentWindowTest, public ::testing::WithParamInterface<HistoryClickCase> {
protected:
    // Moves the pointer over the view's middle, then presses and releases there.
    static void clickIn(const ui::WindowPtr& window, const ui::ViewPtr& view)
    {
        const ui::Point at = view->convertPointToView({ view->bounds().midX(), view->bounds().midY() }, nullptr);
        auto app = ui::Application::shared();
        app->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, at, window, 0, 0));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, window, 0, 1));
        app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, window, 0, 1));
    }
};

} // namespace

// The list stays shown in front of the document, with every row, and marks the step gone to
// (and only it) in the colour of the current step.
TEST_P(TopbarHistoryInWindowTest, AClickOnARowGoesToItsStepAndTheListStaysShowingIt)
{
    openPhoto();
    auto processor = doc->imageProcessor();
    for (int i = 0; i < 4; ++i) {
        processor->activeLayer()->setAmount(0.9 - 0.1 * i);
        doc->historyManager()->endCoalescing();
        finishAnimations();
    }
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();
    ASSERT_GE(levels, 5);
    auto window = windowControllerOf(doc)->window();
    clickIn(window, topbar->historyButton());
    finishAnimations();
    auto popover = topbar->popoverController();
    ASSERT_TRUE(popover && popover->isShown());
    auto list = std::dynamic_pointer_cast<VXHistoryPopoverController>(popover->contentViewController());
    ASSERT_TRUE(list);
    auto popoverWindow = list->view()->window();
    ASSERT_TRUE(popoverWindow);

    int row = 0;
    for (int clicked : GetParam().rows) {
        row = clicked < 0 ? levels - 1 : clicked;
        auto cell = list->cellControllerForRow(size_t(row));
        ASSERT_TRUE(cell) << row;
        popoverWindow->displayIfNeeded();
        clickIn(popoverWindow, cell->clickButton());
        finishAnimations();
    }
    EXPECT_EQ(history->currentLevelOfHistory(), levels - 1 - row);
    ASSERT_TRUE(topbar->popoverController() && topbar->popoverController()->isShown());
    EXPECT_TRUE(topbar->historyButton()->isPushed());
    // Keeping the keyboard, the popover stays in front of the document window.
    EXPECT_EQ(ui::Application::shared()->keyWindow(), popoverWindow);
    ASSERT_EQ(list->tableView()->numberOfRows(), size_t(levels));
    popoverWindow->displayIfNeeded();
    const gfx::Image shot = popoverWindow->snapshot();
    const double scale = popoverWindow->backingScaleFactor(), height = popoverWindow->contentView()->bounds().height();
    const gfx::Color current(108 / 255.0, 131 / 255.0, 162 / 255.0, 1);
    for (size_t r = 0; r < size_t(levels); ++r) {
        auto cell = list->cellControllerForRow(r);
        ASSERT_TRUE(cell) << r;
        EXPECT_EQ(cell->view()->window(), popoverWindow) << r;
        EXPECT_FALSE(cell->view()->isHiddenOrHasHiddenAncestor()) << r;
        EXPECT_EQ(cell->isSelected(), int(r) == row) << r;
        // What the window shows at the row's left end.
        const ui::Rect frame = cell->view()->convertRectToView(cell->view()->bounds(), nullptr);
        const gfx::Color shown = shot.pixel(int(4 * scale), int((height - frame.midY()) * scale));
        EXPECT_EQ(shown.isEqual(current, 3.0 / 255), int(r) == row) << "row " << r;
    }
    popover->forceClosePopover(nullptr);
    finishAnimations();
}

INSTANTIATE_TEST_SUITE_P(Clicks, TopbarHistoryInWindowTest,
    ::testing::Values(HistoryClickCase { "AnOlderStep", { 2 } }, HistoryClickCase { "TheFirstStep", { -1 } },
                      HistoryClickCase { "TheCurrentStep", { 0 } }, HistoryClickCase { "OneStepThenANewerOne", { 3, 1 } }),
    [](const auto& info) { return std::string(info.param.name); });
