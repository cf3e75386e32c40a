// Two photographs open as tabs of one document window: the tab of a document with unsaved
// changes carries the edited dot, as the window shows it, and loses it once the change is
// undone; the other tab is left alone.

#include "../Preview/CanvasWindowTestSupport.h"

#include "Controls/TabBarView.h"
#include "VXEffectParameterProtocol.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "WindowTabGroup.h"

namespace {

class EditedTabMarkTest : public CanvasWindowTest {
protected:
    void TearDown() override
    {
        ui::Window::setAllowsAutomaticWindowTabbing(false);
        CanvasWindowTest::TearDown();
    }

    // A change the history records, as a filter added to the photograph makes one.
    static void edit(const std::shared_ptr<VXDocument>& doc)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        ASSERT_TRUE(filter);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(1.0);
        doc->historyManager()->registerHistoryWithActionName("Exposure");
        base::RunLoop::main().runUntilIdle();
    }

    // How many pixels of the tab's edited-dot place, as the shown window draws its bar, are
    // light (the dot) rather than the bar's dark ground.
    static int markPixels(const ui::WindowPtr& shown, size_t tab)
    {
        shown->displayIfNeeded();
        auto bar = std::dynamic_pointer_cast<ui::TabBarView>(shown->tabBarView());
        if (!bar)
            return -1;
        const gfx::Image shot = shown->snapshot();
        const double scale = shown->backingScaleFactor();
        const ui::Rect r = bar->convertRectToView(bar->editedMarkRect(tab), nullptr);
        const double height = shown->frame().height();
        int count = 0;
        for (int y = int((height - r.maxY()) * scale); y < int((height - r.minY()) * scale); ++y)
            for (int x = int(r.minX() * scale); x < int(r.maxX() * scale); ++x) {
                if (x < 0 || y < 0 || x >= shot.pixelWidth() || y >= shot.pixelHeight())
                    continue;
                const gfx::Color c = shot.pixel(x, y);
                count += (c.red() + c.green() + c.blue()) / 3 > 0.45;
            }
        return count;
    }
};

TEST_F(EditedTabMarkTest, EditedDocumentsTabShowsTheMarkUntilUndone)
{
    ui::Window::setAllowsAutomaticWindowTabbing(true);
    auto first = openImage(writeGrey(120, 90, 80));
    ASSERT_TRUE(first && first->imageProcessor());
    windowOf(first)->toggleTabBar(nullptr); // a shown tab bar takes the next window in as a tab
    auto second = openImage(testpaths::testdata("photos/BlueSquare.jpg"));
    ASSERT_TRUE(second && second->imageProcessor());
    auto shown = windowOf(second);
    ASSERT_EQ(shown->tabGroup(), windowOf(first)->tabGroup());
    const auto tabs = shown->tabGroup()->windows();
    ASSERT_EQ(tabs.size(), 2u);
    const size_t firstTab = tabs[0] == windowOf(first) ? 0 : 1;
    const size_t secondTab = 1 - firstTab;
    EXPECT_EQ(markPixels(shown, firstTab), 0);
    EXPECT_EQ(markPixels(shown, secondTab), 0);

    // The tab waiting behind, edited: its tab shows the mark; the shown one's does not.
    edit(first);
    ASSERT_TRUE(first->isDocumentEdited());
    EXPECT_GT(markPixels(shown, firstTab), 10) << "the edited document's tab has no mark";
    EXPECT_EQ(markPixels(shown, secondTab), 0);

    // The shown one edited too, then the first's change undone.
    edit(second);
    EXPECT_GT(markPixels(shown, secondTab), 10);
    ASSERT_TRUE(first->historyManager()->canUndo());
    while (first->historyManager()->canUndo())
        first->historyManager()->undo();
    base::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(first->isDocumentEdited());
    EXPECT_EQ(markPixels(shown, firstTab), 0) << "the mark stayed after the change was undone";
    EXPECT_GT(markPixels(shown, secondTab), 10);
}

} // namespace
