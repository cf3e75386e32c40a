// Thumbnails of batch processing: the grid's aspect-fill thumbnails and the run page's
// thumbnails of the image in work.

#include "BatchTestSupport.h"

#include "Image.h"
#include "Screen.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <cstdlib>
#include <optional>

namespace {

using Engine = VXSolvaneBatchProcessingController;

struct GeometryRow {
    const char* name;
    gfx::Size pixels;
    gfx::Size points;
    double scale;
    gfx::Size target;
    gfx::Size drawn;
    gfx::Point offset;
    int requested;
};

class ThumbnailGeometryTable : public ::testing::TestWithParam<GeometryRow> {};

TEST_P(ThumbnailGeometryTable, CoversTheCellFromTheMiddle)
{
    const GeometryRow& row = GetParam();
    const auto g = Engine::thumbnailGeometry(row.pixels, row.points, row.scale);
    EXPECT_EQ(g.target.width, row.target.width);
    EXPECT_EQ(g.target.height, row.target.height);
    EXPECT_EQ(g.drawn.width, row.drawn.width);
    EXPECT_EQ(g.drawn.height, row.drawn.height);
    EXPECT_EQ(g.offset.x, row.offset.x);
    EXPECT_EQ(g.offset.y, row.offset.y);
    EXPECT_EQ(g.requestedSize, row.requested);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThumbnailGeometryTable,
    ::testing::Values(
        // 18 rows trimmed at the top and at the bottom, none at the sides.
        GeometryRow { "Landscape4000x3000AtScale2", { 4000, 3000 }, { 224, 150 }, 2, { 448, 300 }, { 448, 336 }, { 0, 18 }, 448 },
        GeometryRow { "PortraitAtScale1", { 3000, 4000 }, { 224, 150 }, 1, { 224, 150 }, { 224, 299 }, { 0, 74 }, 299 },
        GeometryRow { "PanoramaCutAtTheSides", { 8000, 1000 }, { 224, 150 }, 1, { 224, 150 }, { 1200, 150 }, { 488, 0 }, 1200 },
        GeometryRow { "ExactlyTheCellsShape", { 448, 300 }, { 224, 150 }, 2, { 448, 300 }, { 448, 300 }, { 0, 0 }, 448 },
        GeometryRow { "NoPixelSizeAsksForNothing", { 0, 0 }, { 224, 150 }, 2, { 0, 0 }, { 0, 0 }, { 0, 0 }, 0 }),
    [](const ::testing::TestParamInfo<GeometryRow>& info) { return std::string(info.param.name); });

class BatchThumbnailTest : public BatchEngineTest {
protected:
    void SetUp() override
    {
        BatchEngineTest::SetUp();
        const char* previous = std::getenv("TMPDIR");
        if (previous)
            savedTmp = previous;
        tmp = root + "/tmp";
        ASSERT_TRUE(base::FileManager::createDirectory(tmp, true));
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }

    void TearDown() override
    {
        if (savedTmp)
            ::setenv("TMPDIR", savedTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        ui::Screen::main().setBackingScaleFactor(1.0);
        BatchEngineTest::TearDown();
    }

    std::string tmp;
    std::optional<std::string> savedTmp;
};

TEST_F(BatchThumbnailTest, FileThumbnailFillsTheCellAtTheScreensScale)
{
    ui::Screen::main().setBackingScaleFactor(2.0);
    int calls = 0;
    gfx::Image thumbnail;
    Engine::thumbnailForPath(photo("photos/DSCN0010.jpg"), { 224, 150 }, [&](const gfx::Image& image) {
        ++calls;
        thumbnail = image;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thumbnail.pixelWidth(), 448);
    EXPECT_EQ(thumbnail.pixelHeight(), 300);
    EXPECT_DOUBLE_EQ(thumbnail.size().width, 224);

    calls = 0;
    Engine::thumbnailForPath(photo("bad/issue_2160_poc.jpg"), { 224, 150 }, [&](const gfx::Image& image) {
        ++calls;
        thumbnail = image;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(thumbnail.isEmpty());
}

// Every thumbnail request of a run writes its source thumbnail to a temporary JPEG; none
// may be left behind, whether the preview was rendered or the run moved on first.
TEST_F(BatchThumbnailTest, NoTemporaryFileIsLeftAfterARun)
{
    std::atomic<int> sourceThumbnails { 0 };
    std::atomic<int> previews { 0 };
    const std::vector<std::string> urls { photo("photos/DSCN0010.jpg"), photo("photos/Nikon_D70.jpg"),
                                          photo("photos/ReaganSmallPng.png") };
    Run r = run(urls, false, [&] {
        engine->getThumbnailWithSize({ 120, 80 }, [&](const gfx::Image& image) {
            if (!image.isEmpty())
                ++sourceThumbnails;
        }, [&](const gfx::Image& image) {
            if (!image.isEmpty())
                ++previews;
        });
    });
    ASSERT_EQ(r.completions, (std::vector<bool> { true }));
    // Wait for the thumbnail queue to finish what the run asked of it.
    Engine::thumbQueue()->sync([] {});
    base::RunLoop::main().runUntilIdle();
    EXPECT_GE(sourceThumbnails.load(), 1);
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(tmp).empty());
    // A request once the run is over calls nothing.
    int late = 0;
    engine->getThumbnailWithSize({ 120, 80 }, [&](const gfx::Image&) { ++late; }, [&](const gfx::Image&) { ++late; });
    Engine::thumbQueue()->sync([] {});
    EXPECT_EQ(late, 0);
}

// The copy of the user's picture the preview is made from is theirs alone: a 0600 file in
// a 0700 folder of its own, whatever the file mode mask, and gone afterwards.
TEST_F(BatchThumbnailTest, TheSourceThumbnailIsPrivateToTheUser)
{
    const mode_t savedMask = ::umask(0);
    std::mutex m;
    std::vector<std::string> seen; // "folder mode / file mode" of each entry
    Run r = run({ photo("photos/DSCN0010.jpg") }, false, [&] {
        engine->getThumbnailWithSize({ 120, 80 }, [&](const gfx::Image&) {
            std::lock_guard lock(m);
            for (const auto& name : base::FileManager::contentsOfDirectory(tmp, true)) {
                struct stat folder {};
                ASSERT_EQ(::lstat((tmp + "/" + name).c_str(), &folder), 0);
                std::string entry = S_ISDIR(folder.st_mode) ? "folder " : "not a folder ";
                char mode[8];
                std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(folder.st_mode & 0777));
                entry += mode;
                for (const auto& inner : base::FileManager::contentsOfDirectory(tmp + "/" + name, true)) {
                    struct stat file {};
                    ASSERT_EQ(::lstat((tmp + "/" + name + "/" + inner).c_str(), &file), 0);
                    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(file.st_mode & 0777));
                    entry += std::string(S_ISREG(file.st_mode) ? " file " : " not a file ") + mode;
                }
                seen.push_back(entry);
            }
        }, {});
    });
    Engine::thumbQueue()->sync([] {});
    ::umask(savedMask);
    ASSERT_EQ(r.completions, (std::vector<bool> { true }));
    std::lock_guard lock(m);
    EXPECT_EQ(seen, (std::vector<std::string> { "folder 700 file 600" }));
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(tmp, true).empty());
}

TEST_F(BatchThumbnailTest, PreviewOfTheImageInWorkFillsTheRequestedSize)
{
    std::mutex m;
    std::condition_variable arrived;
    std::optional<gfx::Image> preview;
    Run r = run({ photo("photos/DSCN0010.jpg") }, false, [&] {
        engine->getThumbnailWithSize({ 120, 80 }, {}, [&](const gfx::Image& image) {
            std::lock_guard lock(m);
            preview = image;
            arrived.notify_all();
        });
        // The image stays in work until its preview has come.
        std::unique_lock lock(m);
        arrived.wait_for(lock, std::chrono::seconds(60), [&] { return preview.has_value(); });
    });
    ASSERT_EQ(r.completions, (std::vector<bool> { true }));
    std::lock_guard lock(m);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->pixelWidth(), 120);
    EXPECT_EQ(preview->pixelHeight(), 80);
    EXPECT_TRUE(engine->thumbnailImageProcessor());
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(tmp).empty());
}

} // namespace
