#include "FileManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using base::FileManager;
using base::AtomicFile;

namespace {

class FileManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = FileManager::makeTemporaryDirectory("filemanager-test-");
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override { FileManager::removeItem(folder); }

    std::string text(const std::string& path)
    {
        auto bytes = FileManager::readFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }

    std::string folder;
};

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// While it lives, files of this process can grow to `bytes` at most, and a write past
// that fails instead of raising SIGXFSZ: a write failing part-way, even for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_set = getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_saved {};
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace

TEST_F(FileManagerTest, AtomicWriteReplacesContent)
{
    std::string path = folder + "/file.txt";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("old")));
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("new content")));
    EXPECT_EQ(text(path), "new content");
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), std::vector<std::string>{"file.txt"});
}

TEST_F(FileManagerTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    // A file-size limit makes the write fail part-way, even for root.
    std::string path = folder + "/file.txt";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("old")));

    std::string error;
    bool written;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isSet());
        written = FileManager::writeAtomically(path, std::string(5000, 'x'), &error);
    }

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(text(path), "old");
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), std::vector<std::string>{"file.txt"});
}

// A file written in pieces is not at its path until it is committed, and one given up
// leaves the old file and no temporary behind; so does one whose piece failed to write.
TEST_F(FileManagerTest, FileWrittenInPiecesTakesThePlaceOnlyWhenCommitted)
{
    std::string path = folder + "/file.txt";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("old")));
    {
        auto file = AtomicFile::create(path);
        ASSERT_TRUE(file);
        const std::string big(5 << 20, 'b'); // past the step at which pieces are written back
        ASSERT_TRUE(file->write("new ", 4));
        ASSERT_TRUE(file->write(big.data(), big.size()));
        EXPECT_EQ(text(path), "old");
        ASSERT_TRUE(file->commit());
        EXPECT_FALSE(file->commit()); // once only
    }
    EXPECT_EQ(FileManager::fileSize(path), 4u + (5u << 20));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), std::vector<std::string>{"file.txt"});

    {
        auto file = AtomicFile::create(path);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("given up", 8));
    }
    EXPECT_EQ(FileManager::fileSize(path), 4u + (5u << 20));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), std::vector<std::string>{"file.txt"});

    std::unique_ptr<AtomicFile> file;
    bool wrote;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.isSet());
        file = AtomicFile::create(path);
        wrote = file && file->write(std::string(5000, 'x').data(), 5000);
    }
    ASSERT_TRUE(file);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(file->write("y", 1));
    std::string error;
    EXPECT_FALSE(file->commit(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FileManager::fileSize(path), 4u + (5u << 20));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), std::vector<std::string>{"file.txt"});
}

TEST_F(FileManagerTest, FailedRenameKeepsTheTargetAndLeavesNoTemporary)
{
    std::string path = folder + "/target";
    ASSERT_TRUE(FileManager::createDirectory(path + "/inside", true));
    std::string error;
    EXPECT_FALSE(FileManager::writeAtomically(path, std::string_view("data"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(FileManager::isDirectory(path + "/inside"));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), std::vector<std::string>{"target"});

    EXPECT_FALSE(FileManager::writeAtomically(folder + "/missing/file", std::string_view("data")));
}

TEST_F(FileManagerTest, AtomicWriteKeepsPermissions)
{
    std::string path = folder + "/private";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("a")));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("b")));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(FileManagerTest, ListingHiddenAndRecursive)
{
    ASSERT_TRUE(FileManager::createDirectory(folder + "/a/b", true));
    ASSERT_TRUE(FileManager::createDirectory(folder + "/.hidden", false));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/a/b/file", std::string_view("1")));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/.hidden/inner", std::string_view("1")));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/a/.dotfile", std::string_view("1")));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/top", std::string_view("1")));

    using List = std::vector<std::string>;
    EXPECT_EQ(FileManager::contentsOfDirectory(folder), (List{"a", "top"}));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true), (List{".hidden", "a", "top"}));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, false, true), (List{"a", "a/b", "a/b/file", "top"}));
    EXPECT_EQ(FileManager::contentsOfDirectory(folder, true, true),
              (List{".hidden", ".hidden/inner", "a", "a/.dotfile", "a/b", "a/b/file", "top"}));

    std::string error;
    EXPECT_TRUE(FileManager::contentsOfDirectory(folder + "/none", false, false, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST_F(FileManagerTest, CopyMoveRemove)
{
    ASSERT_TRUE(FileManager::createDirectory(folder + "/src/sub", true));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/src/sub/f", std::string_view("content")));

    EXPECT_TRUE(FileManager::copyItem(folder + "/src", folder + "/copy"));
    EXPECT_EQ(text(folder + "/copy/sub/f"), "content");
    EXPECT_FALSE(FileManager::copyItem(folder + "/src", folder + "/copy")); // destination exists

    EXPECT_TRUE(FileManager::moveItem(folder + "/copy", folder + "/moved"));
    EXPECT_FALSE(FileManager::fileExists(folder + "/copy"));
    EXPECT_EQ(text(folder + "/moved/sub/f"), "content");
    EXPECT_FALSE(FileManager::moveItem(folder + "/moved", folder + "/src")); // destination exists
    EXPECT_EQ(text(folder + "/src/sub/f"), "content");

    EXPECT_TRUE(FileManager::removeItem(folder + "/moved"));
    EXPECT_FALSE(FileManager::fileExists(folder + "/moved"));
    EXPECT_FALSE(FileManager::removeItem(folder + "/moved"));
}

TEST_F(FileManagerTest, SizeDateAndReading)
{
    std::string path = folder + "/f";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("12345")));
    EXPECT_EQ(FileManager::fileSize(path), 5u);
    auto date = FileManager::modificationDate(path);
    ASSERT_TRUE(date);
    EXPECT_LT(std::chrono::abs(*date - std::chrono::system_clock::now()), std::chrono::hours(1));
    EXPECT_FALSE(FileManager::fileSize(folder + "/none"));
    EXPECT_FALSE(FileManager::readFile(folder + "/none"));
    EXPECT_FALSE(FileManager::readFile(folder)); // a folder is not a file
    EXPECT_TRUE(FileManager::isDirectory(folder));
    EXPECT_FALSE(FileManager::isDirectory(path));
}

TEST_F(FileManagerTest, ReadsOnlyRegularFilesOfABoundedSize)
{
    // A FIFO nobody writes to would block the reader forever; /dev/zero never ends.
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        std::string error;
        EXPECT_FALSE(FileManager::readFile(path, &error)) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    const std::string path = folder + "/f";
    ASSERT_TRUE(FileManager::writeAtomically(path, std::string_view("12345")));
    EXPECT_TRUE(FileManager::readFile(path, 5));
    std::string error;
    EXPECT_FALSE(FileManager::readFile(path, 4, &error));
    EXPECT_NE(error.find("larger than 4 bytes"), std::string::npos) << error;
}

TEST_F(FileManagerTest, UserFoldersFollowXDGAndHome)
{
    ScopedEnvironment home("HOME", folder.c_str());
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
        ScopedEnvironment data("XDG_DATA_HOME", nullptr);
        ScopedEnvironment cache("XDG_CACHE_HOME", nullptr);
        EXPECT_EQ(FileManager::userConfigurationDirectory(), folder + "/.config");
        EXPECT_EQ(FileManager::applicationSupportDirectory(), folder + "/.local/share");
        EXPECT_EQ(FileManager::cachesDirectory(), folder + "/.cache");
    }
    ScopedEnvironment config("XDG_CONFIG_HOME", "/somewhere/config");
    ScopedEnvironment relative("XDG_CACHE_HOME", "relative/is/ignored");
    ScopedEnvironment tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(FileManager::userConfigurationDirectory(), "/somewhere/config");
    EXPECT_EQ(FileManager::cachesDirectory(), folder + "/.cache");
    EXPECT_EQ(FileManager::temporaryDirectory(), "/var/tmp");
}

TEST(FileManagerPaths, StandardizedPathsAreAbsoluteAndPlainButKeepWhatLinksMayChange)
{
    const std::string here = std::filesystem::current_path().string();
    const std::pair<std::string, std::string> rows[] = {
        { "", "" },
        { "/", "/" },
        { "/a//b/./c/", "/a/b/c" },
        { "/a/../b", "/a/../b" }, // "a" may be a link: ".." stays
        { "w/photo.jpg", here + "/w/photo.jpg" },
        { "./w//./photo.jpg", here + "/w/photo.jpg" },
    };
    for (const auto& [given, expected] : rows)
        EXPECT_EQ(FileManager::standardizedPath(given), expected) << "\"" << given << "\"";
}

// Every spelling of one file resolves to the file itself: "..", links, a relative path from
// another folder; a name not yet written keeps its name in its resolved folder.
TEST_F(FileManagerTest, ResolvedPathsNameTheFileItself)
{
    const std::string real = FileManager::resolvedPath(folder);
    ASSERT_EQ(real.front(), '/');
    ASSERT_TRUE(FileManager::createDirectory(folder + "/w", false));
    ASSERT_TRUE(FileManager::createDirectory(folder + "/launch", false));
    ASSERT_TRUE(FileManager::writeAtomically(folder + "/w/photo.jpg", std::string_view("x")));
    std::filesystem::create_directory_symlink(folder + "/w", folder + "/link");
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(folder + "/launch");
    const std::pair<std::string, std::string> rows[] = {
        { "", "" },
        { "../w/photo.jpg", real + "/w/photo.jpg" },
        { folder + "/launch/../w/./photo.jpg", real + "/w/photo.jpg" },
        { folder + "/link/photo.jpg", real + "/w/photo.jpg" },
        { folder + "/link/../w", real + "/w" },
        { "../link/edit.slvn", real + "/w/edit.slvn" },           // not written yet
        { folder + "/gone/../edit.slvn", folder + "/gone/../edit.slvn" }, // no such folder
    };
    for (const auto& [given, expected] : rows)
        EXPECT_EQ(FileManager::resolvedPath(given), expected) << "\"" << given << "\"";
    std::filesystem::current_path(here);
}

TEST_F(FileManagerTest, SharedContainerIsCreatedAndNamesAreChecked)
{
    ScopedEnvironment data("XDG_DATA_HOME", folder.c_str());
    std::string container = FileManager::sharedContainerDirectory("group.com.example.shared");
    EXPECT_EQ(container, folder + "/containers/group.com.example.shared");
    EXPECT_TRUE(FileManager::isDirectory(container));
    for (const char* bad : {"", ".", "..", "a/b", "../escape"})
        EXPECT_EQ(FileManager::sharedContainerDirectory(bad), "") << bad;
}

TEST_F(FileManagerTest, TemporaryDirectoriesArePrivateAndDistinct)
{
    ScopedEnvironment tmp("TMPDIR", folder.c_str());
    std::string first = FileManager::makeTemporaryDirectory("x-");
    std::string second = FileManager::makeTemporaryDirectory("x-");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(folder + "/x-", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(FileManager::makeTemporaryDirectory("a/b"), "");
}
