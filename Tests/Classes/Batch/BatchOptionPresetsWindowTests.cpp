// Saving, naming and removing a batch option preset in the batch window of the application's
// real document window, with real clicks and keys.

#include "BatchWindowTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchOptionsPresetCellView.h"
#include "Application/UserStories/Batch/VXSolvaneBatchOptionsViewController.h"
#include "Application/UserStories/Batch/VXSolvaneBatchProcessingWindowController.h"

#include "Controls/FieldEditor.h"
#include "Lists/ScrollView.h"
#include "ReferenceImage.h"

#include <filesystem>

namespace {

class BatchOptionPresetsWindowTest : public BatchWindowTest {
protected:
    void SetUp() override
    {
        BatchWindowTest::SetUp();
        folder = root + "/Shoot";
        ASSERT_TRUE(base::FileManager::createDirectory(folder, true));
        ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), folder + "/DSCN0010.jpg"));
    }

    // Command+B, a folder of photos, then Process: the options page.
    std::shared_ptr<VXSolvaneBatchOptionsViewController> openOptionsPage()
    {
        openPhoto();
        commandKey("b");
        auto batch = VXSolvaneBatchProcessing::sharedBatchProcessing()->shownWindowController();
        if (!sheet() || !batch)
            return nullptr;
        chosenPaths = { folder };
        click(buttonTitled("Add Photos..."));
        if (!waitForAnimated([&] { return grid()->numberOfItemsInSection(0) == 1; }, 60))
            return nullptr;
        click(buttonTitled("Process"));
        return batch->batchOptionsViewController();
    }

    // Chooses an item of a pop-up as the user does: the selection, then its action.
    static void choose(const std::shared_ptr<ui::PopUpButton>& popup, const std::string& title)
    {
        const int index = popup->indexOfItemWithTitle(title);
        ASSERT_GE(index, 0) << title;
        popup->selectItemAtIndex(index);
        popup->sendAction();
    }

    // Types into the field being edited, one character at a time.
    void type(const std::string& text)
    {
        auto field = std::dynamic_pointer_cast<ui::TextField>(sheet()->firstResponder());
        ASSERT_TRUE(field && field->currentEditor());
        for (char ch : text)
            field->currentEditor()->insertText(std::string(1, ch));
        finishAnimations();
    }
    void pressReturn() { sendKey(sheet(), "\r", 36, 0); }

    void clickRow(const std::shared_ptr<ui::TableView>& table, size_t row)
    {
        table->scrollRowToVisible(row);
        finishAnimations();
        const ui::Rect r = table->rectOfRow(row);
        const ui::Point p = table->convertPointToView({ r.midX(), r.midY() }, nullptr);
        auto w = table->window();
        w->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, w));
        w->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, w));
        finishAnimations();
    }

    std::string folder;
};

TEST_F(BatchOptionPresetsWindowTest, SaveNameInPlaceAndDeleteAPreset)
{
    auto page = openOptionsPage();
    ASSERT_TRUE(page);
    const std::string presets = VXBatchOptions::presetsFolderPath();
    auto table = page->presetsTableView();
    const size_t d = page->defaultBatchOptionsPresets().size();
    ASSERT_EQ(table->numberOfRows(), d + 2);

    // Unchanged options: the add button answers with a message.
    click(page->addPresetButton());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "No parameters are changed");

    // Change an option, then add: the new row comes up with its title being edited.
    choose(page->sizeModePopupButton(), "Long edge");
    ASSERT_TRUE(page->addPresetButton()->isEnabled());
    click(page->addPresetButton());
    ASSERT_EQ(table->numberOfRows(), d + 3);
    auto cell = page->presetCellAtRow(d + 2);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isEditing());
    ASSERT_TRUE(cell->titleEditField()->isEditing())
        << "the title takes the keyboard; cell in window " << (cell->window() == sheet()) << " first responder "
        << (sheet()->firstResponder() ? typeid(*sheet()->firstResponder()).name() : "none");
    EXPECT_EQ(cell->title(), "Preset name");

    // A name that reads as a path is refused: red, still editing, nothing written.
    type("../x");
    pressReturn();
    EXPECT_TRUE(cell->titleEditField()->isEditing());
    EXPECT_EQ(cell->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::refusedColor());
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(presets).empty());
    EXPECT_FALSE(base::FileManager::fileExists(root + "/data/x.vxbop"));
    // A click elsewhere does not end the naming while the name is refused.
    click(page->longEdgeTextField());
    EXPECT_TRUE(cell->titleEditField()->isEditing());
    EXPECT_EQ(cell->title(), "../x");

    // Rename it in place: the preset is saved under the typed name.
    std::dynamic_pointer_cast<ui::TextField>(sheet()->firstResponder())->currentEditor()->selectAll();
    type("Long edge web");
    EXPECT_EQ(cell->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::normalColor());
    pressReturn();
    EXPECT_FALSE(cell->isEditing());
    EXPECT_EQ(base::FileManager::contentsOfDirectory(presets), (std::vector<std::string> { "Long edge web.vxbop" }));
    EXPECT_TRUE(table->isRowSelected(d + 2));
    EXPECT_EQ(page->presetCellAtRow(d + 2)->title(), "Long edge web");
    EXPECT_TRUE(page->removePresetButton()->isEnabled());
    EXPECT_FALSE(page->addPresetButton()->isEnabled());

    // Another preset chosen and back: the saved options come back.
    clickRow(table, 1);
    EXPECT_EQ(page->batchOptions()->sizeToFitType(), page->defaultBatchOptionsPresets()[0]->sizeToFitType());
    clickRow(table, d + 2);
    EXPECT_EQ(page->batchOptions()->sizeToFitType(), 1u);
    EXPECT_EQ(page->sizeModePopupButton()->indexOfSelectedItem(), 1);

    // Delete it: the row and the file go.
    click(page->removePresetButton());
    EXPECT_EQ(table->numberOfRows(), d + 2);
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(presets).empty());
    EXPECT_TRUE(page->userBatchOptionsPresets().empty());
    EXPECT_EQ(alerts.size(), 1u);
}

// The saved option presets and their add and remove buttons sit above the row of Back and
// Start, clear of every other control shown on the page. The reference, checked by eye, is the
// page as the sheet shows it.
TEST_F(BatchOptionPresetsWindowTest, PresetListKeepsClearOfTheBackAndStartRow)
{
    auto page = openOptionsPage();
    ASSERT_TRUE(page);
    auto s = sheet();
    s->displayIfNeeded();
    auto inWindow = [](const ui::ViewPtr& view) { return view->convertRectToView(view->bounds(), nullptr); };
    const ui::ViewPtr list = ui::enclosingScrollView(*page->presetsTableView());
    ASSERT_TRUE(list);
    const double rowTop = std::max(inWindow(page->backButton()).maxY(), inWindow(page->startButton()).maxY());
    for (const ui::ViewPtr& own : { list, ui::ViewPtr(page->addPresetButton()), ui::ViewPtr(page->removePresetButton()) }) {
        const ui::Rect frame = inWindow(own);
        EXPECT_GE(frame.minY(), rowTop) << "a preset control reaches into the Back and Start row";
        for (const ui::ViewPtr& other : page->view()->subviews()) {
            if (other == own || other->isHidden() || other->alphaValue() == 0)
                continue;
            if (other == list || other == page->addPresetButton() || other == page->removePresetButton())
                continue;
            const ui::Rect o = inWindow(other);
            EXPECT_FALSE(frame.intersects(o)) << "a preset control at (" << frame.x() << ", " << frame.y() << ", "
                                              << frame.width() << ", " << frame.height() << ") covers a control at ("
                                              << o.x() << ", " << o.y() << ", " << o.width() << ", " << o.height() << ")";
        }
    }
    EXPECT_TRUE(solvane_test::matchesReference(s->snapshot(), "Tests/Classes/Batch/References/batch-options-page.png"));
}

} // namespace
