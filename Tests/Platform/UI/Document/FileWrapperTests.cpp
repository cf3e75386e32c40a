#include "Document/FileWrapper.h"
#include "FileManager.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileWrapperTest : public ::testing::Test {
protected:
    void SetUp() override { root = base::FileManager::makeTemporaryDirectory("solvane-filewrapper-"); }
    void TearDown() override
    {
        ::chmod(root.c_str(), 0700);
        base::FileManager::removeItem(root);
    }

    static ui::FileWrapperPtr package(const std::string& text)
    {
        auto contents = ui::FileWrapper::directoryWithFileWrappers();
        contents->setPreferredFilename("Contents");
        contents->addRegularFileWithContents({ text.begin(), text.end() }, "Info.plist");
        auto inner = ui::FileWrapper::directoryWithFileWrappers();
        inner->setPreferredFilename("History");
        inner->addRegularFileWithContents({ 1, 2, 3 }, "step0");
        contents->addFileWrapper(inner);
        auto root = ui::FileWrapper::directoryWithFileWrappers();
        root->addFileWrapper(contents);
        return root;
    }

    std::string readText(const std::string& path)
    {
        auto bytes = base::FileManager::readFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    std::string root;
};

TEST_F(FileWrapperTest, PackageWritesReadsBackAndReplacesWhole)
{
    const std::string path = root + "/a.slvn";
    ASSERT_TRUE(package("one")->writeToPath(path));
    ASSERT_TRUE(package("two")->writeToPath(path));
    EXPECT_EQ(readText(path + "/Contents/Info.plist"), "two");
    // Nothing is left beside the package.
    EXPECT_EQ(base::FileManager::contentsOfDirectory(root, true), std::vector<std::string> { "a.slvn" });

    auto read = ui::FileWrapper::readFromPath(path);
    ASSERT_TRUE(read && read->isDirectory());
    EXPECT_EQ(read->preferredFilename(), "a.slvn");
    auto history = read->fileWrapperNamed("Contents")->fileWrapperNamed("History");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->fileWrapperNamed("step0")->regularFileContents(), (ui::FileWrapper::Bytes { 1, 2, 3 }));
    EXPECT_EQ(read->contentSize(), 6u);
}

TEST_F(FileWrapperTest, FailedWriteLeavesOldPackageUntouched)
{
    // A name just short of the file-name limit: the package exists, but the new one cannot
    // be built beside it (its temporary name is longer), whoever runs the test.
    const std::string path = root + "/" + std::string(245, 'p') + ".slvn";
    ASSERT_TRUE(base::FileManager::createDirectory(path + "/Contents", true));
    ASSERT_TRUE(base::FileManager::writeAtomically(path + "/Contents/Info.plist", std::string_view("old")));
    std::string error;
    EXPECT_FALSE(package("new")->writeToPath(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readText(path + "/Contents/Info.plist"), "old");
}

TEST_F(FileWrapperTest, WriteIntoMissingFolderFailsWithoutTrace)
{
    std::string error;
    EXPECT_FALSE(package("x")->writeToPath(root + "/missing/a.slvn", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(base::FileManager::fileExists(root + "/missing"));
}

TEST_F(FileWrapperTest, SerializedRepresentationRoundTripsAndRefusesUnsafeNames)
{
    auto blob = package("state")->serializedRepresentation();
    ASSERT_TRUE(blob);
    auto back = ui::FileWrapper::fromSerializedRepresentation(*blob);
    ASSERT_TRUE(back);
    auto info = back->fileWrapperNamed("Contents")->fileWrapperNamed("Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ(std::string(info->regularFileContents().begin(), info->regularFileContents().end()), "state");

    for (const char* bad : { "..", "a/b", "." }) {
        base::Value children = base::Value::Dictionary();
        base::Value file = base::Value::Dictionary();
        file.set("Contents", base::Value(base::Value::Data { 1 }));
        children.set(bad, file);
        base::Value dir = base::Value::Dictionary();
        dir.set("Children", children);
        base::Value top = base::Value::Dictionary();
        top.set("FileWrapper", dir);
        auto data = base::PropertyList::toData(top, base::PropertyList::Format::Binary);
        ASSERT_TRUE(data);
        EXPECT_EQ(ui::FileWrapper::fromSerializedRepresentation(*data), nullptr) << bad;
    }
    EXPECT_EQ(ui::FileWrapper::fromSerializedRepresentation({ 'x', 'y' }), nullptr);
}

TEST_F(FileWrapperTest, SymbolicLinksAreNotRead)
{
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/p", false));
    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/secret", std::string_view("s")));
    ASSERT_EQ(::symlink((root + "/secret").c_str(), (root + "/p/link").c_str()), 0);
    auto read = ui::FileWrapper::readFromPath(root + "/p");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->fileWrappers().empty());
}

// ---- Reading within limits: a package of Info.plist (5 bytes) and History/step0 (3 bytes).

struct ReadingLimitCase {
    const char* name;
    std::function<void(ui::FileWrapper::ReadingLimits&)> limit;
    const char* error; // empty when the read succeeds
};

class FileWrapperLimits : public FileWrapperTest, public ::testing::WithParamInterface<ReadingLimitCase> { };

TEST_P(FileWrapperLimits, RefusesWhatBreaksALimitAndLeavesOutSkippedPaths)
{
    const std::string path = root + "/doc.pkg";
    ASSERT_TRUE(package("hello")->writeToPath(path));
    ui::FileWrapper::ReadingLimits limits;
    GetParam().limit(limits);
    std::string error;
    auto read = ui::FileWrapper::readFromPath(path, limits, &error);
    if (*GetParam().error) {
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(read) << error;
    auto contents = read->fileWrapperNamed("Contents");
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->fileWrapperNamed("History") != nullptr,
              std::find(limits.skippedPaths.begin(), limits.skippedPaths.end(), "Contents/History") == limits.skippedPaths.end());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileWrapperLimits,
    ::testing::Values(
        ReadingLimitCase { "withinAll", [](auto& l) { l.maximumEntries = 5; l.maximumFileBytes = 5; l.maximumTotalBytes = 8; }, "" },
        ReadingLimitCase { "tooManyEntries", [](auto& l) { l.maximumEntries = 4; }, "more than 4 files and folders" },
        ReadingLimitCase { "fileTooLarge", [](auto& l) { l.maximumFileBytes = 4; }, "Info.plist: larger than 4 bytes" },
        ReadingLimitCase { "namedFileTooLarge", [](auto& l) { l.maximumBytesForPath["Contents/History/step0"] = 2; },
                           "step0: larger than 2 bytes" },
        ReadingLimitCase { "totalTooLarge", [](auto& l) { l.maximumTotalBytes = 7; }, "more than 7 bytes in all" },
        ReadingLimitCase { "skippedFolderIsNotCounted",
                           [](auto& l) { l.skippedPaths = { "Contents/History" }; l.maximumEntries = 3; l.maximumTotalBytes = 5; },
                           "" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
