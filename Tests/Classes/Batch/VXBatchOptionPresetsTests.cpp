// Saved batch option presets on the options page: the two-section list, naming a new preset
// in place, the files behind the presets and the options of the last run.

#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchOptionsPresetCellView.h"
#include "Application/UserStories/Batch/VXSolvaneBatchOptionsViewController.h"

#include "Controls/FieldEditor.h"
#include "VXAbstractButton.h"
#include "Window.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using Page = VXSolvaneBatchOptionsViewController;

std::set<std::string> filesBelow(const std::string& folder)
{
    std::set<std::string> files;
    std::error_code code;
    for (std::filesystem::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code))
        if (it->is_regular_file())
            files.insert(std::filesystem::path(it->path()).lexically_relative(folder).string());
    return files;
}

class BatchOptionPresetsTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        folder = VXBatchOptions::presetsFolderPath();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override
    {
        closePage();
        DocumentTest::TearDown();
    }

    // The page in a window, as the batch window shows it.
    void openPage()
    {
        page = Page::create();
        window = std::make_shared<ui::Window>(ui::Rect(20, 20, 960, 570));
        window->setContentView(page->view());
        window->makeKeyAndOrderFront();
        settle();
    }
    void closePage()
    {
        if (window)
            window->close();
        window.reset();
        page.reset();
        base::RunLoop::main().runUntilIdle();
    }
    void settle()
    {
        for (int i = 0; i < 20; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    // A user preset file with options that differ from the defaults by the long edge.
    void writeUserPreset(const std::string& name, double longEdge)
    {
        auto options = VXBatchOptions::create();
        options->setName(name);
        options->setSizeToFitType(1);
        options->setLongEdge(longEdge);
        ASSERT_FALSE(VXBatchOptions::saveBatchOptionsPreset(*options, folder).empty()) << name;
    }

    // Adds the current options as a new preset whose cell comes up editing.
    std::shared_ptr<VXSolvaneBatchOptionsPresetCellView> addPreset()
    {
        page->createPresetButtonPressed(*page->addPresetButton());
        settle();
        const size_t row = page->rowIndexForPreset(page->editingPresetIndex());
        auto cell = page->presetCellAtRow(row);
        return cell;
    }

    // Types text into the editing cell, replacing its title, then presses Return.
    void typeAndReturn(const std::shared_ptr<VXSolvaneBatchOptionsPresetCellView>& cell, const std::string& text)
    {
        auto field = cell->titleEditField();
        ASSERT_TRUE(field->isEditing()) << "the new preset's title is being edited";
        auto editor = field->currentEditor();
        editor->selectAll();
        editor->insertText(text);
        editor->doCommandBySelector("insertNewline:");
        settle();
    }

    void changeAnOption(double longEdge)
    {
        page->batchOptions()->setSizeToFitType(1);
        page->batchOptions()->setLongEdge(longEdge);
        page->adjustPresets();
    }

    std::string folder;
    std::shared_ptr<Page> page;
    ui::WindowPtr window;
};

// --- The list's rows

struct RowCase {
    const char* name;
    bool lastUsed;
    std::vector<std::string> user;
};

class BatchOptionPresetRows : public BatchOptionPresetsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(BatchOptionPresetRows, RowsAndPresetIndexesMatch)
{
    const RowCase& c = GetParam();
    if (c.lastUsed)
        writeUserPreset(VXBOLastUsedPresetName, 1234);
    for (size_t i = 0; i < c.user.size(); ++i)
        writeUserPreset(c.user[i], 100.0 + i);
    openPage();

    const size_t shipped = 2; // the presets in the application's resources
    const size_t d = shipped + (c.lastUsed ? 1 : 0);
    const size_t u = c.user.size();
    ASSERT_EQ(page->defaultBatchOptionsPresets().size(), d);
    ASSERT_EQ(page->userBatchOptionsPresets().size(), u);
    auto table = page->presetsTableView();
    ASSERT_EQ(table->numberOfRows(), d + u + 2);
    EXPECT_EQ(page->numberOfRowsInTablewViewSection(0), d);
    EXPECT_EQ(page->numberOfRowsInTablewViewSection(1), u);
    if (c.lastUsed) {
        EXPECT_EQ(page->defaultBatchOptionsPresets().front()->name(), VXBOLastUsedPresetName);
        EXPECT_EQ(page->selectedBatchPresetIdx(), 0) << "the last run's options are chosen";
        EXPECT_EQ(page->batchOptions()->longEdge(), 1234);
        EXPECT_FALSE(page->removePresetButton()->isEnabled()) << "the last-used preset is not removable";
        EXPECT_TRUE(table->isRowSelected(1));
    }

    // Row r holds preset r - 1 up to D, preset r - 2 after the "User" header.
    for (size_t row = 0; row < d + u + 2; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const bool header = row == 0 || row == d + 1;
        EXPECT_EQ(page->rowIsForSection(row), header);
        EXPECT_EQ(page->sectionIndexForRow(row), row <= d ? 0u : 1u);
        const size_t index = page->presetIndexForRow(row);
        if (header) {
            EXPECT_EQ(index, Page::kNotFound);
            EXPECT_EQ(page->heightOfRow(*table, row), Page::kHeaderRowHeight);
            continue;
        }
        EXPECT_EQ(index, row <= d ? row - 1 : row - 2);
        EXPECT_EQ(page->rowIndexForPreset(index), row);
        EXPECT_EQ(page->heightOfRow(*table, row), Page::kPresetRowHeight);
    }
    // What the rows show.
    auto title = [&](size_t row) { table->scrollRowToVisible(row); settle(); auto cell = std::dynamic_pointer_cast<VXSolvaneBatchOptionsPresetCellView>(table->viewAtRow(row)); return cell ? cell->title() : std::string("<none>"); };
    EXPECT_EQ(title(0), "Default");
    EXPECT_EQ(title(d + 1), "User");
    for (size_t i = 0; i < u; ++i)
        EXPECT_EQ(title(d + 2 + i), c.user[i]);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BatchOptionPresetRows,
                         ::testing::Values(RowCase { "EmptyUserFolder", false, {} },
                                           RowCase { "TwoUserPresets", false, { "A", "B" } },
                                           RowCase { "LastUsedAndOneUserPreset", true, { "Mine" } }),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Naming a new preset in place

struct NameCase {
    const char* name;
    std::string typed;
    bool accepted;
    std::string savedAs;    // file below the presets folder when accepted
    std::string titleAfter; // the cell's title after a refusal
};

class BatchOptionPresetNaming : public BatchOptionPresetsTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(BatchOptionPresetNaming, TypedNameIsAcceptedOrRefused)
{
    const NameCase& c = GetParam();
    writeUserPreset("Mine", 500);
    openPage();
    changeAnOption(777);
    auto cell = addPreset();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), Page::kNewPresetName);
    EXPECT_TRUE(cell->isEditing());
    EXPECT_FALSE(page->addPresetButton()->isEnabled()) << "no second add while a name is typed";
    EXPECT_EQ(page->heightOfRow(*page->presetsTableView(), page->rowIndexForPreset(page->editingPresetIndex())),
              Page::kEditingRowHeight);
    const auto before = filesBelow(root);

    typeAndReturn(cell, c.typed);

    if (c.accepted) {
        EXPECT_FALSE(cell->isEditing());
        EXPECT_EQ(page->editingPresetIndex(), Page::kNotFound);
        EXPECT_TRUE(base::FileManager::fileExists(folder + "/" + c.savedAs)) << c.savedAs;
        EXPECT_EQ(page->userBatchOptionsPresets().back()->name(), std::filesystem::path(c.savedAs).stem().string());
        EXPECT_EQ(page->batchOptions()->longEdge(), 777);
        EXPECT_TRUE(page->removePresetButton()->isEnabled());
        EXPECT_FALSE(page->addPresetButton()->isEnabled()) << "the options equal the new preset";
        return;
    }
    // Refused: red, still editing, and nothing written anywhere.
    EXPECT_TRUE(cell->isEditing());
    EXPECT_TRUE(cell->titleEditField()->isEditing());
    EXPECT_EQ(cell->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::refusedColor());
    EXPECT_EQ(cell->title(), c.titleAfter);
    EXPECT_EQ(filesBelow(root), before);
    EXPECT_FALSE(base::FileManager::fileExists(root + "/x.vxbop"));
    // The next keystroke turns it grey again.
    cell->titleEditField()->currentEditor()->insertText("z");
    EXPECT_EQ(cell->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::normalColor());
}

INSTANTIATE_TEST_SUITE_P(
    Names, BatchOptionPresetNaming,
    ::testing::Values(
        NameCase { "PlainName", "Web small", true, "Web small.vxbop", "" },
        NameCase { "TrailingSpacesDropped", "Web small   ", true, "Web small.vxbop", "" },
        NameCase { "DefaultTitleWhenUnique", "Preset name", true, "Preset name.vxbop", "" },
        NameCase { "DuplicateRefused", "Mine", false, "", "Mine" },
        NameCase { "DuplicateWithTrailingSpacesRefused", "Mine  ", false, "", "Mine" },
        NameCase { "EmptyRefused", "   ", false, "", "" },
        NameCase { "ParentFolderRefused", "../x", false, "", "../x" },
        NameCase { "SlashRefused", "a/b", false, "", "a/b" },
        NameCase { "LeadingDotRefused", ".hidden", false, "", ".hidden" },
        NameCase { "DotDotInsideRefused", "x..y", false, "", "x..y" },
        NameCase { "LastUsedNameRefused", "Last Used", false, "", "Last Used" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchOptionPresetNames, NamesThatReadAsPathsAreRefused)
{
    for (const std::string& bad : { std::string(), std::string("../x"), std::string(".."), std::string("."),
                                    std::string(".hidden"), std::string("a/b"), std::string("/abs"),
                                    std::string("x..y"), std::string("a\0b", 3) })
        EXPECT_FALSE(Page::isAcceptablePresetName(bad)) << bad;
    for (const std::string& good : { std::string("Web small"), std::string("a.b"), std::string("Preset name"),
                                     std::string("Übersicht 2") })
        EXPECT_TRUE(Page::isAcceptablePresetName(good)) << good;
}

TEST_F(BatchOptionPresetsTest, SecondNewPresetMayNotKeepTheSameTitle)
{
    openPage();
    changeAnOption(640);
    typeAndReturn(addPreset(), Page::kNewPresetName);
    ASSERT_TRUE(base::FileManager::fileExists(folder + "/Preset name.vxbop"));
    changeAnOption(320);
    EXPECT_TRUE(page->addPresetButton()->isEnabled()) << "a changed option can be added";
    auto second = addPreset();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->title(), Page::kNewPresetName);
    typeAndReturn(second, Page::kNewPresetName);
    EXPECT_TRUE(second->isEditing()) << "the title is taken by the first preset";
    typeAndReturn(second, "Small");
    EXPECT_FALSE(second->isEditing());
    auto first = VXBatchOptions::presetFromFile(folder + "/Preset name.vxbop");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->longEdge(), 640) << "the first preset's file is untouched";
}

TEST_F(BatchOptionPresetsTest, AddingUnchangedOptionsIsRefusedWithAMessage)
{
    openPage();
    page->createPresetButtonPressed(*page->addPresetButton());
    settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "No parameters are changed");
    EXPECT_TRUE(page->userBatchOptionsPresets().empty());
}

// --- Files

TEST_F(BatchOptionPresetsTest, SavedPresetComesBackAfterRestartAndIsChosenAgain)
{
    openPage();
    page->batchOptions()->setSaveType("public.png");
    changeAnOption(1600);
    page->batchOptions()->suffixNamingOptions()->setStringValue("-web");
    page->adjustPresets();
    auto saved = page->batchOptions()->copy();
    typeAndReturn(addPreset(), "For the web");
    closePage();

    openPage();
    EXPECT_FALSE(page->batchOptions()->isEqual(*saved)) << "a new page starts from new options";
    const auto& user = page->userBatchOptionsPresets();
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0]->name(), "For the web");
    const size_t row = page->rowIndexForPreset(page->defaultBatchOptionsPresets().size());
    auto table = page->presetsTableView();
    // A click on the row chooses it.
    table->scrollRowToVisible(row);
    settle();
    const ui::Rect r = table->rectOfRow(row);
    const ui::Point p = table->convertPointToView({ r.midX(), r.midY() }, nullptr);
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window));
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window));
    settle();
    EXPECT_TRUE(table->isRowSelected(row));
    EXPECT_TRUE(page->batchOptions()->isEqual(*saved));
    EXPECT_EQ(page->batchOptions()->saveType(), "public.png");
    EXPECT_EQ(page->batchOptions()->suffixNamingOptions()->stringValue(), "-web");
    EXPECT_TRUE(page->removePresetButton()->isEnabled());
    EXPECT_FALSE(page->addPresetButton()->isEnabled());

    // A header click changes nothing.
    table->scrollRowToVisible(0);
    settle();
    const ui::Rect h = table->rectOfRow(0);
    const ui::Point hp = table->convertPointToView({ h.midX(), h.midY() }, nullptr);
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, hp, window));
    window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, hp, window));
    settle();
    EXPECT_TRUE(table->isRowSelected(row));

    // Changing an option leaves the preset.
    changeAnOption(1700);
    EXPECT_EQ(page->selectedBatchPresetIdx(), Page::kNoPreset);
    EXPECT_TRUE(page->addPresetButton()->isEnabled());
    EXPECT_FALSE(page->removePresetButton()->isEnabled());
}

TEST_F(BatchOptionPresetsTest, BadPresetFilesAreLeftOut)
{
    writeUserPreset("Good", 900);
    ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/Broken.vxbop", "bplist00 not a plist"));
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("bad/corrupted.jpg"), folder + "/Picture.vxbop"));
    const std::string big(Page::kMaximumPresetFileSize + 1, '\0');
    ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/Huge.vxbop", std::string_view(big)));
    ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/notes.txt", "hi"));
    ASSERT_TRUE(base::FileManager::createDirectory(folder + "/Trips", true));
    writeUserPreset("Trips-inner", 901);
    ASSERT_TRUE(base::FileManager::moveItem(folder + "/Trips-inner.vxbop", folder + "/Trips/Coast.vxbop"));
    openPage();
    std::vector<std::string> names;
    for (const auto& preset : page->userBatchOptionsPresets())
        names.push_back(preset->name());
    EXPECT_EQ(names, (std::vector<std::string> { "Good", "Trips/Coast" }));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(BatchOptionPresetsTest, RemovingDeletesTheFileItCameFrom)
{
    writeUserPreset("Keep", 300);
    writeUserPreset("Drop", 400);
    ASSERT_TRUE(base::FileManager::createDirectory(folder + "/Trips", true));
    writeUserPreset("inner", 401);
    ASSERT_TRUE(base::FileManager::moveItem(folder + "/inner.vxbop", folder + "/Trips/Coast.vxbop"));
    openPage();
    const size_t d = page->defaultBatchOptionsPresets().size();
    auto table = page->presetsTableView();
    for (const std::string& name : { std::string("Drop"), std::string("Trips/Coast") }) {
        SCOPED_TRACE(name);
        size_t index = Page::kNotFound;
        for (size_t i = 0; i < page->userBatchOptionsPresets().size(); ++i)
            if (page->userBatchOptionsPresets()[i]->name() == name)
                index = d + i;
        ASSERT_NE(index, Page::kNotFound);
        ASSERT_TRUE(page->shouldSelectRow(*table, page->rowIndexForPreset(index)));
        ASSERT_TRUE(page->removePresetButton()->isEnabled());
        page->removePresetButton()->performClick();
        settle();
    }
    EXPECT_EQ(filesBelow(folder), (std::set<std::string> { "Keep.vxbop" }));
    ASSERT_EQ(page->userBatchOptionsPresets().size(), 1u);
    EXPECT_EQ(table->numberOfRows(), d + 1 + 2);
}

TEST_F(BatchOptionPresetsTest, StartSavesTheLastUsedOptions)
{
    openPage();
    changeAnOption(2222);
    page->startButtonPressed(*page->startButton());
    auto last = VXBatchOptions::presetFromFile(folder + "/" + VXBOLastUsedPresetName + "." + kVXBatchOptionsPresetExtension);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->longEdge(), 2222);
    EXPECT_TRUE(last->saveOutputPath());
}

TEST_F(BatchOptionPresetsTest, ShippedPresetsReadAndChooseWithoutRemove)
{
    openPage();
    ASSERT_EQ(page->defaultBatchOptionsPresets().size(), 2u);
    auto table = page->presetsTableView();
    ASSERT_TRUE(page->shouldSelectRow(*table, 1));
    EXPECT_TRUE(page->batchOptions()->isEqual(*page->defaultBatchOptionsPresets()[0]));
    EXPECT_FALSE(page->removePresetButton()->isEnabled()) << "shipped presets stay";
}

// --- Cells

TEST_F(BatchOptionPresetsTest, CellLooks)
{
    auto header = VXSolvaneBatchOptionsPresetCellView::cellViewForSection(true);
    auto preset = VXSolvaneBatchOptionsPresetCellView::cellViewForSection(false);
    EXPECT_EQ(header->titleEditField()->font().size, 13);
    EXPECT_EQ(preset->titleEditField()->font().size, 12);
    EXPECT_EQ(header->titleFieldLeadingInset(), 5);
    EXPECT_EQ(preset->titleFieldLeadingInset(), 19);
    header->setSelected(true);
    EXPECT_EQ(header->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::headerColor());
    preset->setSelected(true);
    EXPECT_EQ(preset->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::selectedColor());
    preset->setEditing(true);
    EXPECT_EQ(preset->titleEditField()->textColor(), VXSolvaneBatchOptionsPresetCellView::normalColor());
    EXPECT_EQ(preset->titleFieldHeight(), 16);
    EXPECT_EQ(preset->textfieldBackgroundImageName(), "textfield");
    preset->setSelected(false, false);
    EXPECT_FALSE(preset->isEditing());
    EXPECT_EQ(preset->titleFieldHeight(), 18);
    EXPECT_EQ(preset->textfieldBackgroundImageName(), "");

    // One line of text sits in the vertical middle, drawn and edited at the same place.
    VXVertCenteredTextFieldCell field(ui::Rect(0, 0, 120, 22));
    const ui::Rect r = field.drawingRectForBounds(field.bounds());
    const double line = r.height() - 2;
    EXPECT_EQ(r.y(), std::floor((22 - line) * 0.5));
}

} // namespace
