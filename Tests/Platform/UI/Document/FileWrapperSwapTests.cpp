#include "Document/FileWrapper.h"
#include "FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Replacing a package: the swap into place, a write cut off between its moves on a file
// system without the one-step exchange, and putting that right when the document is opened.
class FileWrapperSwapTest : public ::testing::Test {
protected:
    void SetUp() override { root = base::FileManager::makeTemporaryDirectory("solvane-swap-"); }
    void TearDown() override
    {
        ui::FileWrapper::setWriteFaultsForTesting({});
        base::FileManager::removeItem(root);
    }

    static ui::FileWrapperPtr package(const std::string& text)
    {
        auto contents = ui::FileWrapper::directoryWithFileWrappers();
        contents->setPreferredFilename("Contents");
        contents->addRegularFileWithContents({ text.begin(), text.end() }, "Info.plist");
        auto top = ui::FileWrapper::directoryWithFileWrappers();
        top->addFileWrapper(contents);
        return top;
    }

    std::string infoText(const std::string& path)
    {
        auto bytes = base::FileManager::readFile(path + "/Contents/Info.plist");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }

    std::vector<std::string> entries()
    {
        auto list = base::FileManager::contentsOfDirectory(root, true);
        std::sort(list.begin(), list.end());
        return list;
    }

    std::string root;
};

TEST_F(FileWrapperSwapTest, ReplacingSwapsWithOrWithoutTheExchangeAndLeavesNothingBeside)
{
    for (bool refuse : { false, true }) {
        SCOPED_TRACE(refuse ? "moving aside" : "exchange");
        const std::string path = root + "/doc.slvn";
        base::FileManager::removeItem(path);
        ui::FileWrapper::setWriteFaultsForTesting({ refuse, false });
        ASSERT_TRUE(package("one")->writeToPath(path));
        ASSERT_TRUE(package("two")->writeToPath(path));
        EXPECT_EQ(infoText(path), "two");
        EXPECT_EQ(entries(), std::vector<std::string> { "doc.slvn" });
        // A regular file is replaced by a package and back.
        const std::string flat = root + "/flat.slvn";
        ASSERT_TRUE(ui::FileWrapper::regularFileWithContents({ 'x' })->writeToPath(flat));
        ASSERT_TRUE(package("three")->writeToPath(flat));
        EXPECT_EQ(infoText(flat), "three");
        ASSERT_TRUE(ui::FileWrapper::regularFileWithContents({ 'y' })->writeToPath(flat));
        EXPECT_EQ(base::FileManager::readFile(flat), (std::vector<uint8_t> { 'y' }));
        base::FileManager::removeItem(flat);
    }
}

TEST_F(FileWrapperSwapTest, AWriteCutOffBetweenItsMovesIsPutBackOnOpen)
{
    const std::string path = root + "/doc.slvn";
    ASSERT_TRUE(package("saved")->writeToPath(path));
    ui::FileWrapper::setWriteFaultsForTesting({ true, true });
    EXPECT_FALSE(package("newer")->writeToPath(path));
    ui::FileWrapper::setWriteFaultsForTesting({});
    ASSERT_FALSE(base::FileManager::fileExists(path)) << "the fault hook did not stop between the moves";
    EXPECT_EQ(entries().size(), 2u) << "both copies survive under hidden names";

    // The new copy was whole before the old one was moved aside: it is the one put back.
    EXPECT_TRUE(ui::FileWrapper::recoverInterruptedWrite(path));
    EXPECT_EQ(infoText(path), "newer");
    EXPECT_EQ(entries(), std::vector<std::string> { "doc.slvn" });
    // Nothing to do for a document that is there.
    EXPECT_FALSE(ui::FileWrapper::recoverInterruptedWrite(path));
}

TEST_F(FileWrapperSwapTest, RecoveryTakesTheOldCopyWhenTheNewOneMayBePartAndLeftoversGoAtTheNextSave)
{
    const std::string path = root + "/doc.slvn";
    ASSERT_TRUE(package("saved")->writeToPath(path));
    // An old copy moved aside, and a new copy of another write that never finished.
    ASSERT_TRUE(base::FileManager::moveItem(path, root + "/.doc.slvn.old-aaaaaaaa"));
    ASSERT_TRUE(package("half")->writeToPath(root + "/.doc.slvn.new-bbbbbbbb"));
    // Someone else's hidden file with a similar name is not ours.
    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/.doc.slvnx.old-cccccccc", std::string_view("z")));

    EXPECT_TRUE(ui::FileWrapper::recoverInterruptedWrite(path));
    EXPECT_EQ(infoText(path), "saved");
    EXPECT_TRUE(base::FileManager::fileExists(root + "/.doc.slvnx.old-cccccccc"));

    ASSERT_TRUE(package("half")->writeToPath(root + "/.doc.slvn.new-dddddddd"));
    ASSERT_TRUE(package("next")->writeToPath(path));
    EXPECT_EQ(entries(), (std::vector<std::string> { ".doc.slvnx.old-cccccccc", "doc.slvn" }));
    // Nothing at all: nothing to recover.
    EXPECT_FALSE(ui::FileWrapper::recoverInterruptedWrite(root + "/other.slvn"));
}

} // namespace
