// The batch image page: what a scan of dropped or chosen items lists.

#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchPreviewViewController.h"
#include "RowName.h"
#include "VXAbstractButton.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A folder of pictures as a user has them: images beside their subfolders, hidden files
// and folders, packages, a picture too narrow to use, a broken file and a note; in the
// subfolder a photo cut short in copying and a letter saved under a picture's name.
class BatchScanTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        folder = root + "/Pictures";
        for (const char* sub : { "", "/sub", "/sub/deeper", "/.hidden", "/Old.slvn", "/Tool.app" })
            ASSERT_TRUE(base::FileManager::createDirectory(folder + sub, true));
        copy("photos/DSCN0010.jpg", "a.jpg");
        copy("photos/ReaganSmallPng.png", "b.png");
        copy("photos/Canon_40D.jpg", ".secret.jpg");
        copy("photos/Nikon_D70.jpg", ".hidden/c.jpg");
        copy("photos/Pentax_K10D.jpg", "sub/d.jpg");
        copy("photos/Reagan.tiff", "sub/deeper/e.tiff");
        copy("photos/Canon_40D.jpg", "Old.slvn/f.jpg");
        copy("photos/Canon_40D.jpg", "Tool.app/g.jpg");
        copy("bad/issue_2160_poc.jpg", "broken.jpg");
        ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/notes.txt", std::string_view("not a picture")));
        ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/sub/letter.jpg", std::string_view("Dear Sir,\n")));
        auto photo = base::FileManager::readFile(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_TRUE(photo);
        photo->resize(photo->size() / 2);
        ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/sub/cut.jpg", *photo));
        const std::string narrow = writePNG(40, 400, "narrow.png");
        ASSERT_TRUE(base::FileManager::moveItem(narrow, folder + "/narrow.png"));
        page = VXSolvaneBatchPreviewViewController::create();
        page->view();
    }

    void TearDown() override
    {
        if (page)
            page->cancelGeneratingThumbs();
        page.reset();
        DocumentTest::TearDown();
    }

    void copy(const std::string& testdata, const std::string& name)
    {
        ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata(testdata), folder + "/" + name)) << name;
    }

    std::string path(const std::string& relative) const
    {
        return relative.empty() ? folder : folder + "/" + relative;
    }

    // Scans the items as a drop does and waits until the scan has ended.
    void scan(const std::vector<std::string>& relative)
    {
        std::vector<std::string> urls;
        for (const auto& r : relative)
            urls.push_back(path(r));
        bool done = false;
        page->parseUrls(urls, [&] { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    std::vector<std::string> listedNames() const
    {
        std::vector<std::string> names;
        for (const auto& url : page->urls())
            names.push_back(url.substr(folder.size() + 1));
        return names;
    }

    std::string folder;
    std::shared_ptr<VXSolvaneBatchPreviewViewController> page;
};

struct ScanRow {
    const char* name;
    bool includeSubfolders;
    std::vector<std::string> dropped;  // relative to the folder ("" is the folder itself)
    std::vector<std::string> listed;   // in list order
    std::vector<std::string> alertedFiles;
    // The files found unusable inside the folders, named in one alert after those above.
    std::vector<std::string> unreadableInFolders = {};
};

class BatchScanTable : public BatchScanTest, public ::testing::WithParamInterface<ScanRow> {};

TEST_P(BatchScanTable, ListsOnlyUsableImagesOnce)
{
    const ScanRow& row = GetParam();
    base::UserDefaults::standard().setBool(row.includeSubfolders, kVXBatchPreviewIncludeSubfoldersKey);
    scan(row.dropped);
    EXPECT_EQ(listedNames(), row.listed);
    std::vector<std::string> alerted;
    for (const auto& alert : alerts)
        alerted.push_back(alert.message);
    std::vector<std::string> expected;
    for (const auto& name : row.alertedFiles)
        expected.push_back("The file \"" + name + "\" could not be opened.");
    if (row.unreadableInFolders.size() == 1)
        expected.push_back("The file \"" + row.unreadableInFolders[0] + "\" could not be opened.");
    else if (!row.unreadableInFolders.empty())
        expected.push_back(std::to_string(row.unreadableInFolders.size()) + " files could not be opened.");
    ASSERT_EQ(alerted, expected);
    // Every file left out is named.
    for (const auto& name : row.unreadableInFolders) {
        EXPECT_NE((alerts.back().message + alerts.back().informative).find("\"" + name + "\""), std::string::npos)
            << name << " in " << alerts.back().informative;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BatchScanTable,
    ::testing::Values(
        ScanRow { "FolderWithoutSubfolders", false, { "" }, { "a.jpg", "b.png" }, {}, { "Pictures/broken.jpg" } },
        ScanRow { "FolderWithSubfolders", true, { "" }, { "a.jpg", "b.png", "sub/d.jpg", "sub/deeper/e.tiff" }, {},
                  { "Pictures/broken.jpg", "Pictures/sub/cut.jpg", "Pictures/sub/letter.jpg" } },
        ScanRow { "SameFileTwiceAndInItsFolder", false, { "a.jpg", "a.jpg", "", "./a.jpg" }, { "a.jpg", "b.png" }, {},
                  { "Pictures/broken.jpg" } },
        ScanRow { "PackagesAreNeitherListedNorEntered", true, { "Old.slvn", "Tool.app" }, {}, {} },
        ScanRow { "SubfolderDroppedAlone", true, { "sub" }, { "sub/d.jpg", "sub/deeper/e.tiff" }, {},
                  { "sub/cut.jpg", "sub/letter.jpg" } },
        ScanRow { "NarrowPictureSkippedWithoutMessage", true, { "narrow.png" }, {}, {} },
        ScanRow { "UnusableFilesGivenDirectlyAreTold", true, { "broken.jpg", "notes.txt", "missing.jpg", "b.png" },
                  { "b.png" }, { "broken.jpg", "notes.txt", "missing.jpg" } }),
    [](const ::testing::TestParamInfo<ScanRow>& info) { return std::string(info.param.name); });

TEST_F(BatchScanTest, AnImageAlreadyListedIsNotListedAgain)
{
    base::UserDefaults::standard().setBool(false, kVXBatchPreviewIncludeSubfoldersKey);
    scan({ "a.jpg" });
    scan({ "", "a.jpg" });
    EXPECT_EQ(listedNames(), (std::vector<std::string> { "a.jpg", "b.png" }));
    int kind = -1;
    EXPECT_FALSE(page->isUrlValidForBatch(path("a.jpg"), &kind));
    EXPECT_EQ(kind, VXSolvaneBatchPreviewViewController::kFileTypeImage);
}

TEST_F(BatchScanTest, SizeTestPassesFoldersUnreadableSizesAndDocumentFiles)
{
    EXPECT_TRUE(VXSolvaneBatchPreviewViewController::validateSizeForPath(folder));
    EXPECT_FALSE(VXSolvaneBatchPreviewViewController::validateSizeForPath(path("narrow.png")));
    EXPECT_TRUE(VXSolvaneBatchPreviewViewController::validateSizeForPath(path("broken.jpg")));
    EXPECT_TRUE(VXSolvaneBatchPreviewViewController::validateSizeForPath(path("a.jpg")));
    ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/session.vxn", std::string_view("x")));
    EXPECT_TRUE(VXSolvaneBatchPreviewViewController::validateSizeForPath(path("session.vxn")));
    const std::string square = writePNG(50, 50, "square.png");
    EXPECT_TRUE(VXSolvaneBatchPreviewViewController::validateSizeForPath(square));
}

TEST_F(BatchScanTest, FirstUseSwitchesSubfoldersOn)
{
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(kVXBatchPreviewIncludeSubfoldersKey));
    EXPECT_EQ(page->includeSubfoldersCheckBox()->state(), ui::ControlState::On);
    base::UserDefaults::standard().setBool(false, kVXBatchPreviewIncludeSubfoldersKey);
    auto second = VXSolvaneBatchPreviewViewController::create();
    second->view();
    EXPECT_EQ(second->includeSubfoldersCheckBox()->state(), ui::ControlState::Off);
    EXPECT_EQ(second->includeSubfoldersAccessoryCheckBox()->state(), ui::ControlState::Off);
}

TEST_F(BatchScanTest, DeletingFromASelectedCellRemovesTheWholeSelection)
{
    base::UserDefaults::standard().setBool(true, kVXBatchPreviewIncludeSubfoldersKey);
    scan({ "" });
    ASSERT_EQ(page->urls().size(), 4u);
    auto cell = [&](size_t index) {
        return page->singleCollectionView()->itemAtIndexPath({ 0, index });
    };
    page->view()->setFrame({ 0, 0, 960, 570 });
    page->reloadData();
    ASSERT_TRUE(cell(0) && cell(1) && cell(2));
    // Select the first two with clicks on the cells.
    for (size_t i : { 0u, 1u })
        cell(i)->mouseUp(*ui::Event::mouse(ui::EventType::LeftMouseUp, {}, nullptr));
    EXPECT_EQ(page->selectedURLs().size(), 2u);
    EXPECT_EQ(page->singleCollectionView()->selectionIndexPaths().size(), 2u);
    // Deleting from an unselected cell removes only it.
    auto third = std::dynamic_pointer_cast<VXBatchPreviewCell>(cell(3));
    ASSERT_TRUE(third);
    third->deleteCallback(third->imageURL());
    EXPECT_EQ(listedNames(), (std::vector<std::string> { "a.jpg", "b.png", "sub/d.jpg" }));
    auto first = std::dynamic_pointer_cast<VXBatchPreviewCell>(cell(0));
    first->deleteCallback(first->imageURL());
    EXPECT_EQ(listedNames(), (std::vector<std::string> { "sub/d.jpg" }));
    EXPECT_TRUE(page->selectedURLs().empty());
}

} // namespace
