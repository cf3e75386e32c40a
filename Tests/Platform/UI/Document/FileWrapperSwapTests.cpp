#include "Document/FileWrapper.h"
#include "FileManager.h"
#include "Task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kWriterVariable = "SOLVANE_TEST_SWAP_WRITER"; // "<package>|<writer name>|<saves>"
constexpr int kStepFiles = 12;

// A package whose every file carries the same text: a package made of two saves, or one
// save cut short, shows as files that disagree or are missing.
ui::FileWrapperPtr taggedPackage(const std::string& text)
{
    auto history = ui::FileWrapper::directoryWithFileWrappers();
    history->setPreferredFilename("History");
    for (int i = 0; i < kStepFiles; ++i)
        history->addRegularFileWithContents({ text.begin(), text.end() }, "step-" + std::to_string(i));
    auto contents = ui::FileWrapper::directoryWithFileWrappers();
    contents->setPreferredFilename("Contents");
    contents->addRegularFileWithContents({ text.begin(), text.end() }, "Info.plist");
    contents->addFileWrapper(history);
    auto top = ui::FileWrapper::directoryWithFileWrappers();
    top->addFileWrapper(contents);
    return top;
}

// The text every file of the package at path carries; empty when they disagree or any is
// missing.
std::string wholeText(const std::string& path)
{
    auto read = [](const std::string& file) {
        auto bytes = base::FileManager::readFile(file);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    const std::string text = read(path + "/Contents/Info.plist");
    if (text.empty())
        return {};
    for (int i = 0; i < kStepFiles; ++i)
        if (read(path + "/Contents/History/step-" + std::to_string(i)) != text)
            return {};
    return text;
}

// When a test below starts this executable as one of two writers: save the package over
// and over with slow removal, and after each save reported as made open it and check it is
// whole. Prints "saved <n> refused <n> torn <n>"; a refusal without a reason counts as torn.
const bool swapWriterRan = [] {
    const char* spec = std::getenv(kWriterVariable);
    if (spec == nullptr)
        return false;
    std::string path, name, count;
    std::stringstream in(spec);
    std::getline(in, path, '|');
    std::getline(in, name, '|');
    std::getline(in, count, '|');
    ui::FileWrapper::setWriteFaultsForTesting({ false, false, true });
    int saved = 0, refused = 0, torn = 0;
    for (int i = 0, n = std::atoi(count.c_str()); i < n; ++i) {
        std::string error;
        if (!taggedPackage(name + "-" + std::to_string(i))->writeToPath(path, &error)) {
            ++refused;
            torn += error.empty();
            std::fprintf(stderr, "refused: %s\n", error.c_str());
            continue;
        }
        ++saved;
        auto lock = ui::FileWrapper::prepareForReading(path);
        if (wholeText(path).empty())
            ++torn;
    }
    std::printf("saved %d refused %d torn %d\n", saved, refused, torn);
    std::fflush(stdout);
    std::_Exit(0);
    return true;
}();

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
    EXPECT_TRUE(ui::FileWrapper::hasInterruptedWrite(path));
    EXPECT_FALSE(ui::FileWrapper::hasInterruptedWrite(root + "/other.slvn"));

    // The new copy was whole before the old one was moved aside: it is the one put back.
    EXPECT_TRUE(ui::FileWrapper::recoverInterruptedWrite(path));
    EXPECT_EQ(infoText(path), "newer");
    EXPECT_EQ(entries(), std::vector<std::string> { "doc.slvn" });
    // Nothing to do for a document that is there.
    EXPECT_FALSE(ui::FileWrapper::recoverInterruptedWrite(path));
    EXPECT_FALSE(ui::FileWrapper::hasInterruptedWrite(path));
}

// Something planted where the lock file goes that is not a plain file: it is not a lock.
// Saves go on (it is removed, never followed), and what a link pointed to stays untouched.
struct PlantedLockCase {
    const char* name;
    std::function<void(const std::string& lock, const std::string& root)> plant;
};

class PlantedLockTest : public FileWrapperSwapTest, public ::testing::WithParamInterface<PlantedLockCase> { };

TEST_P(PlantedLockTest, IsReplacedAndTheSaveGoesOn)
{
    const std::string path = root + "/doc.slvn";
    const std::string lock = root + "/.doc.slvn.lock";
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/elsewhere", false));
    const std::string target = root + "/elsewhere/precious.txt";
    ASSERT_TRUE(base::FileManager::writeAtomically(target, std::string_view("keep me")));
    ASSERT_TRUE(package("one")->writeToPath(path));
    GetParam().plant(lock, root);
    std::string error;
    EXPECT_TRUE(package("two")->writeToPath(path, &error)) << error;
    EXPECT_EQ(infoText(path), "two");
    EXPECT_EQ(base::FileManager::readFile(target), (std::vector<uint8_t> { 'k', 'e', 'e', 'p', ' ', 'm', 'e' }));
    EXPECT_EQ(entries(), (std::vector<std::string> { "doc.slvn", "elsewhere" }));
    // And the next save finds a lock of its own kind again.
    EXPECT_TRUE(package("three")->writeToPath(path, &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedLockTest,
    ::testing::Values(
        PlantedLockCase { "link_to_a_file",
                          [](const std::string& lock, const std::string& root) {
                              std::filesystem::create_symlink(root + "/elsewhere/precious.txt", lock);
                          } },
        PlantedLockCase { "dangling_link",
                          [](const std::string& lock, const std::string& root) {
                              std::filesystem::create_symlink(root + "/elsewhere/nothing", lock);
                          } },
        PlantedLockCase { "link_to_a_folder",
                          [](const std::string& lock, const std::string& root) {
                              std::filesystem::create_directory_symlink(root + "/elsewhere", lock);
                          } },
        PlantedLockCase { "named_pipe", [](const std::string& lock, const std::string&) { ::mkfifo(lock.c_str(), 0600); } },
        PlantedLockCase { "empty_folder",
                          [](const std::string& lock, const std::string&) { std::filesystem::create_directory(lock); } }),
    [](const ::testing::TestParamInfo<PlantedLockCase>& info) { return std::string(info.param.name); });

TEST_F(FileWrapperSwapTest, RecoveryTakesTheOldCopyWhenTheNewOneMayBePartAndLeftoversGoWhenItIsNextOpened)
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

    // A save removes only the hidden copies it made itself: another's may still be at work.
    ASSERT_TRUE(package("half")->writeToPath(root + "/.doc.slvn.new-dddddddd"));
    ASSERT_TRUE(package("old")->writeToPath(root + "/.doc.slvn.old-eeeeeeee"));
    ASSERT_TRUE(package("next")->writeToPath(path));
    EXPECT_EQ(entries(), (std::vector<std::string> { ".doc.slvn.new-dddddddd", ".doc.slvn.old-eeeeeeee",
                                                     ".doc.slvnx.old-cccccccc", "doc.slvn" }));
    // Opening the whole package, with no save running, removes what interrupted saves left.
    {
        auto lock = ui::FileWrapper::prepareForReading(path);
        EXPECT_TRUE(lock);
        EXPECT_EQ(infoText(path), "next");
    }
    EXPECT_EQ(entries(), (std::vector<std::string> { ".doc.slvnx.old-cccccccc", "doc.slvn" }));
    // Nothing at all: nothing to recover.
    EXPECT_FALSE(ui::FileWrapper::recoverInterruptedWrite(root + "/other.slvn"));
}

// Two processes save the same package in a loop, each removing slowly: no save is reported
// as made unless it was, the package is never left empty or mixed, and nothing hidden is
// left beside it once it is opened again.
TEST_F(FileWrapperSwapTest, TwoProcessesSavingOnePackageNeverTearIt)
{
    const std::string path = root + "/doc.slvn";
    ASSERT_TRUE(taggedPackage("first")->writeToPath(path));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::unique_ptr<base::Task>> writers;
    for (const char* name : { "A", "B" }) {
        auto environment = base::Task::currentEnvironment();
        environment[kWriterVariable] = path + "|" + name + "|25";
        environment["HOME"] = root + "/home-" + name;
        environment["XDG_RUNTIME_DIR"] = root + "/run-" + name;
        auto task = std::make_unique<base::Task>(std::vector<std::string> { self });
        task->setEnvironment(environment);
        task->setStandardOutput(base::Task::Stream::Pipe);
        task->setStandardError(base::Task::Stream::Null);
        ASSERT_TRUE(task->launch());
        writers.push_back(std::move(task));
    }
    for (auto& task : writers) {
        std::string output;
        char buffer[256];
        for (ssize_t n; (n = ::read(task->standardOutput(), buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<size_t>(n));
        task->waitUntilExit();
        EXPECT_EQ(task->termination().status, 0);
        int saved = -1, refused = -1, torn = -1;
        ASSERT_EQ(std::sscanf(output.c_str(), "saved %d refused %d torn %d", &saved, &refused, &torn), 3) << output;
        EXPECT_EQ(torn, 0) << output;
        EXPECT_GT(saved, 0) << output;
        EXPECT_EQ(saved + refused, 25);
    }
    {
        auto lock = ui::FileWrapper::prepareForReading(path);
        const std::string last = wholeText(path);
        EXPECT_TRUE(last.starts_with("A-") || last.starts_with("B-")) << "left as \"" << last << "\"";
    }
    EXPECT_EQ(entries(), std::vector<std::string> { "doc.slvn" });
}

} // namespace
