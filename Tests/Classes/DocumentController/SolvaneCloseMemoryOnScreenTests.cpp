// What closing a large picture gives back, measured as the system sees the running
// application: its resident memory before the picture is opened, while it is open, and
// once its window is closed again.

#include "TestPaths.h"

#include "SolvaneScreenSession.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// A 56-megapixel 16-bit RGB TIFF as a camera's converter writes one, row by row: a warm,
// bright picture with grain, so the canvas shows it plainly against its dark background.
bool writeLargeSixteenBitTiff(const std::string& path)
{
    constexpr uint32_t kWidth = 9152, kHeight = 6144;
    TIFF* tiff = TIFFOpen(path.c_str(), "w8");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint16_t> row(size_t(kWidth) * 3);
    uint32_t seed = 1;
    bool written = true;
    for (uint32_t y = 0; y < kHeight && written; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 22) - 512;
            row[size_t(x) * 3 + 0] = uint16_t(52000 + grain);
            row[size_t(x) * 3 + 1] = uint16_t(30000 + int(x * 8000 / kWidth) + grain);
            row[size_t(x) * 3 + 2] = uint16_t(14000 + int(y * 8000 / kHeight) + grain);
        }
        written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}

// A size the system reports for a process in /proc/<pid>/status, in bytes: VmRSS its
// resident memory now, VmHWM the most it has had resident. None once it is gone.
std::optional<long long> statusBytes(int pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    return std::nullopt;
}

std::optional<long long> residentBytes(int pid) { return statusBytes(pid, "VmRSS"); }

// The processor time a process has used so far, in clock ticks, from /proc/<pid>/stat.
std::optional<long long> processorTicks(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            return user + system;
        }
    }
    return std::nullopt;
}

constexpr long long kMegabyte = 1 << 20;

enum class CloseMoment {
    WhileItLoads, // the window's close button as soon as the window shows
    OnceShown,    // File > Close's keys once the canvas shows the picture
};

struct CloseRow {
    const char* name;
    CloseMoment moment;
};

class SolvaneCloseMemoryTest : public SolvaneOnScreen, public ::testing::WithParamInterface<CloseRow> {};

// A photograph is open; a 56-megapixel 16-bit TIFF is opened beside it through File > Open
// and closed again: the application goes on answering, and its resident memory comes back
// to near what it was before the open.
TEST_P(SolvaneCloseMemoryTest, ClosingALargeSixteenBitTiffGivesItsMemoryBack)
{
    const CloseRow& row = GetParam();
    const std::string large = home() + "/Large16.tif";
    ASSERT_TRUE(writeLargeSixteenBitTiff(large));

    const Window first = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(first, 0u);
    const int pid = app().processIdentifier();
    // The first window at rest: its canvas, thumbnails and panels drawn.
    const auto firstFrame = screen().frameOf(first);
    ASSERT_TRUE(firstFrame);
    ASSERT_TRUE(screen().waitForStill(*firstFrame, 60));
    const auto before = residentBytes(pid);
    ASSERT_TRUE(before);

    // File > Open, the TIFF's path typed into the panel's location field, Return.
    ASSERT_TRUE(screen().keyInWindow(first, "ctrl+o"));
    const Window panel = screen().waitForWindow("Open", 30);
    ASSERT_NE(panel, 0u) << "no open panel\n" << app().standardError();
    const auto panelFrame = screen().frameOf(panel);
    ASSERT_TRUE(panelFrame);
    ASSERT_TRUE(screen().waitForStill(*panelFrame));
    ASSERT_TRUE(screen().type(large, *panelFrame, "the path typed into the open panel"));
    ASSERT_TRUE(screen().key("Return"));
    const Window window = screen().waitForWindow("Large16", 90);
    ASSERT_NE(window, 0u) << "no window for the TIFF\n" << app().standardError();

    long long whileOpen = 0;
    if (row.moment == CloseMoment::WhileItLoads) {
        whileOpen = residentBytes(pid).value_or(0);
        screen().askToClose(window);
    } else {
        // The canvas shows the bright picture and the window has come to rest.
        const auto frame = screen().frameOf(window);
        ASSERT_TRUE(frame);
        const int probeX = frame->x + frame->width * 2 / 5, probeY = frame->y + frame->height * 2 / 5;
        ASSERT_TRUE(screen().waitUntil([&] { return screen().level(probeX, probeY) > 90; }, 120))
            << "the canvas does not show the TIFF: " << describeColour(screen().colour(probeX, probeY)) << "\n"
            << app().standardError();
        screen().setWindow(window);
        ASSERT_TRUE(screen().waitForStill(*frame, 120));
        whileOpen = residentBytes(pid).value_or(0);
        screen().setWindow(first);
        ASSERT_TRUE(screen().keyInWindow(window, "ctrl+w"));
    }
    screen().setWindow(first);
    ASSERT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(window); }, 60))
        << "the TIFF's window stayed open\n" << app().standardError();
    // The application still takes its events: closing did not stop it.
    ASSERT_TRUE(screen().roundTrip());

    // Measured once the application is at rest, all work on the picture ended (a load goes
    // on after its window closed): no processor time used over a quarter of a second. The
    // margin covers what opening a second window may leave in caches, far below what the
    // picture itself held.
    const long long margin = 128 * kMegabyte;
    long long after = 0;
    std::optional<std::pair<std::chrono::steady_clock::time_point, long long>> quietSince;
    const bool givenBack = screen().waitUntil([&] {
        const auto ticks = processorTicks(pid);
        if (!ticks)
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (!quietSince || *ticks > quietSince->second + 1)
            quietSince = std::pair { now, *ticks };
        after = residentBytes(pid).value_or(0);
        return now - quietSince->first >= std::chrono::milliseconds(250) && after > 0 && after <= *before + margin;
    }, 120);
    const long long peak = statusBytes(pid, "VmHWM").value_or(0);
    std::printf("[ figures  ] %s: resident before the open %lld MB, open %lld MB (peak %lld MB), after the close %lld MB\n",
                row.name, *before / kMegabyte, whileOpen / kMegabyte, peak / kMegabyte, after / kMegabyte);
    EXPECT_TRUE(givenBack) << "resident before the open " << *before / kMegabyte << " MB, open " << whileOpen / kMegabyte
                           << " MB, at rest after the close " << after / kMegabyte << " MB";
    if (row.moment == CloseMoment::OnceShown) {
        EXPECT_GT(whileOpen, *before + 4 * margin) << "the open picture held hardly any memory";
    }
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Moments, SolvaneCloseMemoryTest,
                         ::testing::Values(CloseRow { "WhileItLoads", CloseMoment::WhileItLoads },
                                           CloseRow { "OnceShown", CloseMoment::OnceShown }),
                         [](const ::testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });

} // namespace
