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

class TopbarHistoryInWindowTest : public TopbarDocumentWindowTest { };

} // namespace

TEST_F(TopbarHistoryInWindowTest, AClickOnAHistoryRowKeepsTheListShown)
{
    openPhoto();
    auto processor = doc->imageProcessor();
    for (int i = 0; i < 3; ++i) {
        processor->activeLayer()->setAmount(0.9 - 0.1 * i);
        doc->historyManager()->endCoalescing();
        finishAnimations();
    }
    const int levels = doc->historyManager()->levelsOfHistory();
    ASSERT_GE(levels, 3);
    auto window = windowControllerOf(doc)->window();
    auto history = topbar->historyButton();
    ui::Point at = history->convertPointToView({ history->bounds().midX(), history->bounds().midY() }, nullptr);
    auto app = ui::Application::shared();
    app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, window, 0, 1));
    app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, window, 0, 1));
    finishAnimations();
    auto popover = topbar->popoverController();
    ASSERT_TRUE(popover && popover->isShown());
    auto list = std::dynamic_pointer_cast<VXHistoryPopoverController>(popover->contentViewController());
    ASSERT_TRUE(list);
    auto button = list->cellControllerForRow(1)->clickButton();
    auto popoverWindow = button->window();
    ASSERT_TRUE(popoverWindow);
    popoverWindow->displayIfNeeded();
    at = button->convertPointToView({ button->bounds().midX(), button->bounds().midY() }, nullptr);
    app->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, at, popoverWindow, 0, 0));
    app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, popoverWindow, 0, 1));
    app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, popoverWindow, 0, 1));
    finishAnimations();
    EXPECT_EQ(doc->historyManager()->currentLevelOfHistory(), levels - 2);
    ASSERT_TRUE(topbar->popoverController() && topbar->popoverController()->isShown());
    ASSERT_EQ(list->tableView()->numberOfRows(), size_t(levels));
    for (size_t row = 0; row < size_t(levels); ++row) {
        auto cell = list->cellControllerForRow(row);
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->view()->window(), popoverWindow) << row;
        EXPECT_FALSE(cell->view()->isHiddenOrHasHiddenAncestor()) << row;
    }
    popover->forceClosePopover(nullptr);
    finishAnimations();
}
