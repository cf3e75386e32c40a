// The filter plug-in's entry and hand-over: selectors, the state-file rules, the launch
// arguments, the EXIF copy, and whole runs of the built plug-in library in the test host
// against the stand-in application.

#include "BridgeTestSupport.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "Modal/ModalSession.h"
#include "RunLoop.h"
#include "UUID.h"
#include "VXFilterController.h"
#include "VXFilterMain.h"
#include "VXFilterTestHost.h"
#include "Window.h"
#include "Workspace.h"
#include "XServerTestSupport.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Arguments = std::vector<std::string>;

VXPluginMainProc plugin()
{
    static VXPluginMainProc entry = [] {
        std::string error;
        VXPluginMainProc loaded = VXFilterTestHost::loadPlugin(SOLVANE_FILTER_PLUGIN, &error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }();
    return entry;
}

// Points temporary files at a folder of the test's own for its lifetime.
class TemporaryFolderScope {
public:
    explicit TemporaryFolderScope(const std::string& folder)
    {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderScope()
    {
        if (m_old) setenv("TMPDIR", m_old->c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

Arguments filterEntries(const std::string& folder)
{
    Arguments names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("solvane-filter", 0) == 0) names.push_back(entry.path().string());
    return names;
}

TEST(FilterSelectors, PrepareLowersTheMaximumSpaceToTwoTilesAndNeverRaisesIt)
{
    VXFilterTestHost host(100, 40, 3, 8);
    host.selectRect({ 0, 0, 40, 100 });
    host.setMaxSpace(1 << 30);
    EXPECT_EQ(host.call(plugin(), kVXSelectorPrepare), 0);
    EXPECT_EQ(host.record().maxSpace, 2 * 100 * 40 * 4);
    EXPECT_EQ(host.record().bufferSpace, 0);
    EXPECT_EQ(host.record().bigDocumentData->plugInWantsBigDocument, 1);

    VXFilterTestHost big(1000, 1000, 3, 16);
    big.setMaxSpace(1000);
    EXPECT_EQ(big.call(plugin(), kVXSelectorPrepare), 0);
    EXPECT_EQ(big.record().maxSpace, 1000);
}

TEST(FilterSelectors, AboutAndUnknownSelectorsTouchNoHandles)
{
    VXFilterTestHost host(8, 8, 3, 8);
    EXPECT_EQ(host.call(plugin(), kVXSelectorAbout), 0);
    EXPECT_EQ(*host.dataSlot(), 0);
    EXPECT_EQ(host.call(plugin(), 6), 0);
    EXPECT_EQ(*host.dataSlot(), 0);
    EXPECT_FALSE(host.record().parameters);
    // Start without its handles: the host gave none.
    EXPECT_EQ(host.call(plugin(), kVXSelectorStart), kVXBadParameters);
}

TEST(FilterSelectors, ContinueEmptiesTheRectangles)
{
    VXFilterTestHost host(8, 8, 3, 8);
    host.record().inRect = host.record().outRect = host.record().maskRect = { 1, 2, 3, 4 };
    EXPECT_EQ(host.call(plugin(), kVXSelectorContinue), 0);
    for (const VXRect32* r : { &host.record().inRect, &host.record().outRect, &host.record().maskRect })
        EXPECT_TRUE(r->top == 0 && r->left == 0 && r->bottom == 0 && r->right == 0);
}

struct StateRuleCase {
    const char* name;
    bool blob, playingCallSucceeded, playing, showDialog;
    bool written;
};

class FilterStateFileRule : public testing::TestWithParam<StateRuleCase> { };

TEST_P(FilterStateFileRule, DecidesWhetherTheStateFileIsWritten)
{
    const auto& row = GetParam();
    EXPECT_EQ(vxfilter::ShouldWriteStateFile(row.blob, row.playingCallSucceeded, row.playing, row.showDialog), row.written);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FilterStateFileRule,
    testing::Values(StateRuleCase { "NoBlob", false, true, true, false, false },
                    StateRuleCase { "PlayingAnAction", true, true, true, true, true },
                    StateRuleCase { "NoDialog", true, true, false, false, true },
                    StateRuleCase { "InteractiveRun", true, true, false, true, false },
                    StateRuleCase { "PlayingCallFailed", true, false, true, true, false }),
    [](const testing::TestParamInfo<StateRuleCase>& info) { return std::string(info.param.name); });

struct DescriptorCase {
    const char* name;
    bool parameters;
    int16_t playInfo;
    bool descriptor;
    bool showDialog;
    bool blob;
};

class FilterDescriptor : public testing::TestWithParam<DescriptorCase> { };

TEST_P(FilterDescriptor, GivesTheBlobAndTheDialogFlag)
{
    const auto& row = GetParam();
    VXFilterTestHost host(2, 2, 3, 8);
    host.hasDescriptorParameters = row.parameters;
    host.playInfo = row.playInfo;
    if (row.descriptor) host.descriptorBlob = std::vector<uint8_t> { 1, 2, 3 };
    host.setUpDescriptor();

    auto preset = vxfilter::ReadScriptPreset(host.record());
    EXPECT_EQ(preset.showDialog, row.showDialog);
    EXPECT_EQ(preset.blob.has_value(), row.blob);
    if (row.blob) {
        EXPECT_EQ(*preset.blob, (std::vector<uint8_t> { 1, 2, 3 }));
    }
    if (row.parameters && row.descriptor) {
        EXPECT_FALSE(host.record().descriptorParameters->descriptor);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FilterDescriptor,
    testing::Values(DescriptorCase { "NoDescriptorParameters", false, 0, true, true, false },
                    DescriptorCase { "RecordedWithoutDialog", true, 0, true, false, true },
                    DescriptorCase { "RecordedWithDialog", true, 1, true, true, true },
                    DescriptorCase { "NoDescriptorHandle", true, 0, false, true, false }),
    [](const testing::TestParamInfo<DescriptorCase>& info) { return std::string(info.param.name); });

TEST(FilterStateFile, LivesInAPrivateFolderAndOnlyOursIsRemoved)
{
    BridgeSandbox sandbox;
    TemporaryFolderScope scope(sandbox.folder());
    std::string first = vxfilter::GetTempPresetPath();
    std::string second = vxfilter::GetTempPresetPath();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_NE(fs::path(first).parent_path(), fs::path(second).parent_path());
    EXPECT_EQ(fs::path(first).parent_path().parent_path(), fs::path(sandbox.folder()));
    EXPECT_EQ(fs::path(first).extension(), ".mtp");
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(first).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_TRUE(base::FileManager::writeAtomically(first, std::string_view("state")));
    vxfilter::RemoveStateFile(first);
    vxfilter::RemoveStateFile(second);
    EXPECT_FALSE(fs::exists(fs::path(first).parent_path()));
    EXPECT_FALSE(fs::exists(fs::path(second).parent_path()));

    // A path the plug-in did not make is never removed.
    std::string foreign = sandbox.makeFile("notes.mtp");
    vxfilter::RemoveStateFile(foreign);
    EXPECT_TRUE(fs::exists(foreign));
}

// The process id of a program that has run and ended (and been reaped).
int endedProcessId()
{
    base::Task done(Arguments { "/bin/true" });
    done.setStandardInput(base::Task::Stream::Null);
    std::string error;
    EXPECT_TRUE(done.launch(&error)) << error;
    EXPECT_TRUE(done.waitUntilExit(30));
    return done.processIdentifier();
}

// What a run finds in the temporary folder before it makes its state folder: of the state
// folders named after their process, it removes those whose process has ended that are
// empty or hold their state file alone, and nothing else.
TEST(FilterStateFile, ARunRemovesOnlyTheFoldersOfEndedRunsThatHoldNothingButTheirState)
{
    BridgeSandbox sandbox;
    TemporaryFolderScope scope(sandbox.folder());
    const std::string ended = std::to_string(endedProcessId());
    const std::string live = "1";
    const std::string self = std::to_string(::getpid());
    const std::string stateName = base::makeUUIDString() + ".mtp";
    // What a folder holds: (name, kind) with kind 'f' a file, 'd' a folder, 'l' a link to a file.
    using Contents = std::vector<std::pair<std::string, char>>;
    struct Leftover {
        const char* name;
        std::string entry;
        Contents contents;
        bool removed;
    };
    const std::string elsewhere = sandbox.makeFolder("elsewhere");
    const std::string outsideFile = sandbox.makeFile("outside.mtp");
    const std::vector<Leftover> leftovers {
        { "EmptyOfAnEndedRun", "solvane-filter-state-" + ended + "-AbC123", {}, true },
        { "StateFileOfAnEndedRun", "solvane-filter-state-" + ended + "-Full01", { { stateName, 'f' } }, true },
        { "StateFileAndAnotherFile", "solvane-filter-state-" + ended + "-Two001",
          { { stateName, 'f' }, { "notes.txt", 'f' } }, false },
        { "AnotherFileOnly", "solvane-filter-state-" + ended + "-Other1", { { "notes.txt", 'f' } }, false },
        { "FileNotNamedAsAState", "solvane-filter-state-" + ended + "-Named1", { { "state.mtp", 'f' } }, false },
        { "FolderNamedAsAState", "solvane-filter-state-" + ended + "-Dir001", { { stateName, 'd' } }, false },
        { "LinkNamedAsAState", "solvane-filter-state-" + ended + "-Lnk001", { { stateName, 'l' } }, false },
        { "StateFileOfARunningProcess", "solvane-filter-state-" + live + "-Live01", { { stateName, 'f' } }, false },
        { "StateFileOfThisProcess", "solvane-filter-state-" + self + "-Self01", { { stateName, 'f' } }, false },
        { "LinkToAnEmptyFolder", "solvane-filter-state-" + ended + "-Link01", {}, false },
        { "FileOfThatName", "solvane-filter-state-" + ended + "-File01", {}, false },
        { "NameWithoutItsProcess", "solvane-filter-state-Old001", {}, false },
        { "NameWithAnotherEnding", "solvane-filter-state-" + ended + "-toolong", { { stateName, 'f' } }, false },
    };
    for (const Leftover& l : leftovers) {
        const std::string path = sandbox.path(l.entry);
        if (std::string(l.name) == "LinkToAnEmptyFolder")
            fs::create_directory_symlink(elsewhere, path);
        else if (std::string(l.name) == "FileOfThatName")
            sandbox.makeFile(l.entry);
        else
            sandbox.makeFolder(l.entry);
        for (const auto& [name, kind] : l.contents) {
            if (kind == 'f') sandbox.makeFile(l.entry + "/" + name);
            else if (kind == 'd') sandbox.makeFolder(l.entry + "/" + name);
            else fs::create_symlink(outsideFile, path + "/" + name);
        }
    }

    const std::string path = vxfilter::GetTempPresetPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path().filename().string().rfind("solvane-filter-state-" + self + "-", 0), 0u)
        << "the state folder does not name its process: " << path;
    for (const Leftover& l : leftovers) {
        EXPECT_EQ(fs::symlink_status(sandbox.path(l.entry)).type() == fs::file_type::not_found, l.removed) << l.name;
        // A folder kept keeps all it held.
        if (l.removed)
            continue;
        for (const auto& [name, kind] : l.contents) {
            EXPECT_NE(fs::symlink_status(sandbox.path(l.entry + "/" + name)).type(), fs::file_type::not_found)
                << l.name << ": " << name << " was removed";
        }
    }
    EXPECT_TRUE(fs::is_directory(elsewhere)) << "the link was followed";
    EXPECT_TRUE(fs::exists(outsideFile)) << "the link was followed";
    vxfilter::RemoveStateFile(path);
}

struct LaunchCase {
    const char* name;
    std::optional<std::string> title;
    bool showDialog;
    const char* host;
    Arguments expected; // "$image" and "$state" are replaced
};

class FilterLaunchArguments : public testing::TestWithParam<LaunchCase> { };

TEST_P(FilterLaunchArguments, AreInTheirOrder)
{
    const auto& row = GetParam();
    VXFilterController::Request request;
    request.statePath = "/private/state.mtp";
    request.title = row.title;
    request.showDialog = row.showDialog;
    request.hostProcessName = row.host;
    Arguments expected;
    for (const auto& a : row.expected) expected.push_back(a == "$image" ? "/x/a.tiff" : a == "$state" ? request.statePath : a);
    EXPECT_EQ(VXFilterController::launchArguments("/x/a.tiff", request), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FilterLaunchArguments,
    testing::Values(LaunchCase { "Interactive", std::string("Beach.psd"), true, "EditorHost",
                                 { "$image", "-VXPresetPath", "$state", "-VXPluginOriginalImageName", "Beach.psd",
                                   "-VXPhotoshopPluginOwner", "-VXPluginMode" } },
                    LaunchCase { "ElementsHostNoTitleAutomatic", std::nullopt, false, "Editor Elements 2026",
                                 { "$image", "-VXPresetPath", "$state", "-VXShouldProcessAutomatically",
                                   "-VXElementsPluginOwner", "-VXPluginMode" } }),
    [](const testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

std::vector<uint8_t> exifBlock()
{
    Exiv2::ExifData data;
    data["Exif.Image.Model"] = "Test Camera";
    data["Exif.Image.Orientation"] = uint16_t(6);
    data["Exif.Thumbnail.Orientation"] = uint16_t(8);
    data["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    return std::vector<uint8_t>(blob.begin(), blob.end());
}

TEST(FilterHandOver, ExifIsCopiedWithoutItsOrientationsAndABadBlockStaysInside)
{
    BridgeSandbox sandbox;
    std::string path = sandbox.path("a.tiff");
    gfx::Image image(8, 6, gfx::PixelFormat::RGBA16);
    image.fill(gfx::Color(0.2, 0.4, 0.6, 1));
    ASSERT_TRUE(VXFilterController::saveImage(image, path, 300, {}));
    ASSERT_TRUE(VXFilterController::addExifFromData(exifBlock(), path));

    auto file = Exiv2::ImageFactory::open(path);
    file->readMetadata();
    const Exiv2::ExifData& data = file->exifData();
    EXPECT_EQ(data.findKey(Exiv2::ExifKey("Exif.Image.Orientation")), data.end());
    EXPECT_EQ(data.findKey(Exiv2::ExifKey("Exif.Thumbnail.Orientation")), data.end());
    ASSERT_NE(data.findKey(Exiv2::ExifKey("Exif.Image.Model")), data.end());
    EXPECT_EQ(data.findKey(Exiv2::ExifKey("Exif.Image.Model"))->toString(), "Test Camera");
    EXPECT_NE(data.findKey(Exiv2::ExifKey("Exif.Photo.ExposureTime")), data.end());

    auto source = gfx::ImageSource::createWithFile(path);
    EXPECT_EQ(source->properties().depth, 16);
    EXPECT_EQ(source->properties().dpiWidth, 300);

    // A block that is not EXIF at all: logged, nothing thrown, the picture still reads.
    std::string second = sandbox.path("b.tiff");
    ASSERT_TRUE(VXFilterController::saveImage(image, second, 72, {}));
    std::vector<uint8_t> garbage { 'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3 };
    (void)VXFilterController::addExifFromData(garbage, second);
    EXPECT_FALSE(gfx::ImageSource::createWithFile(second)->createImage().isEmpty());
}

// Whole runs of the built plug-in in the test host; the stand-in application records its
// arguments and leaves the hand-over file alone, as Solvane does on Cancel.
TEST(FilterRun, CancelLeavesTheDocumentAndCleansUpAndTheStateComesBack)
{
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    setenv("SOLVANE_STANDIN_LOG", sandbox.path("runs.log").c_str(), 1);
    setenv("SOLVANE_HEADLESS", "1", 1);

    VXFilterTestHost host(30, 20, 3, 16);
    host.fillPattern();
    host.selectRect({ 2, 3, 18, 25 });
    host.title = "Beach.psd";
    host.exif = exifBlock();
    host.playInfo = 0; // recorded without its dialog: process automatically with the state
    host.descriptorBlob = std::vector<uint8_t> { 's', 't', 'a', 't', 'e' };
    const int handlesBefore = VXFilterTestHost::liveHandles();

    VXResult result = host.run(plugin());
    unsetenv("SOLVANE_STANDIN_LOG");
    unsetenv("SOLVANE_HEADLESS");

    EXPECT_EQ(result, kVXUserCanceled);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) ASSERT_EQ(host.result(x, y, p), host.sample(x, y, p));

    ASSERT_TRUE(sandbox.waitForEnd(1));
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    const Arguments& args = runs[0].arguments;
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(fs::path(args[0]).parent_path().parent_path(), fs::path(temporary));
    EXPECT_EQ(args[1], "-VXPresetPath");
    EXPECT_EQ(fs::path(args[2]).extension(), ".mtp");
    EXPECT_EQ((Arguments { args.begin() + 3, args.end() }),
              (Arguments { "-VXPluginOriginalImageName", "Beach.psd", "-VXShouldProcessAutomatically",
                           "-VXPhotoshopPluginOwner", "-VXPluginMode" }));
    // Both the hand-over folder and (after a cancelled start) the state folder are gone.
    EXPECT_FALSE(fs::exists(args[0]));
    EXPECT_EQ(filterEntries(temporary), Arguments {}) << "left behind in the temporary folder";
    EXPECT_FALSE(host.recordedBlob) << "a cancelled run records no state";
    EXPECT_EQ(VXFilterTestHost::liveHandles(), handlesBefore + 2) << "only the parameters and data handles stay";
}

TEST(FilterRun, StateFileIsRecordedAtFinishAndThenRemoved)
{
    BridgeSandbox sandbox;
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    VXFilterTestHost host(4, 4, 3, 8);
    host.playInfo = 0;
    ASSERT_EQ(host.call(plugin(), kVXSelectorPrepare), 0);
    // What Solvane wrote on Apply, at the path the start step stored.
    std::string path = vxfilter::GetTempPresetPath();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(base::FileManager::writeAtomically(path, std::string_view("edited state")));
    auto* handle = reinterpret_cast<VXHandle>(*host.dataSlot());
    char* bytes = host.record().handleProcs->lockHandle(handle, 0);
    std::snprintf(bytes, sizeof(VXFilterData::statePath), "%s", path.c_str());
    host.record().handleProcs->unlockHandle(handle);

    EXPECT_EQ(host.call(plugin(), kVXSelectorFinish), 0);
    ASSERT_TRUE(host.recordedBlob);
    EXPECT_EQ(std::string(host.recordedBlob->begin(), host.recordedBlob->end()), "edited state");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(filterEntries(temporary), Arguments {});
}

// The built plug-in run headless in `host` on its patterned picture: the run's result.
VXResult runHeadless(VXFilterTestHost& host)
{
    setenv("SOLVANE_HEADLESS", "1", 1);
    host.fillPattern();
    const VXResult result = host.run(plugin());
    unsetenv("SOLVANE_HEADLESS");
    return result;
}

// Documents the image work does not handle (it reads and writes RGB at 8 and 16 bits only):
// refused before anything is handed over, as an error the host reports, never as a success
// that wrote nothing.
struct UnsupportedModeCase {
    const char* name;
    int planes;
    int depth;
    int16_t mode;
};

class FilterUnsupportedDocument : public testing::TestWithParam<UnsupportedModeCase> { };

TEST_P(FilterUnsupportedDocument, IsRefusedAsAnErrorBeforeTheHandOver)
{
    const auto& row = GetParam();
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    setenv("SOLVANE_STANDIN_LOG", sandbox.path("runs.log").c_str(), 1);
    VXFilterTestHost host(40, 30, row.planes, row.depth);
    host.setImageMode(row.mode);
    const VXResult result = runHeadless(host);
    unsetenv("SOLVANE_STANDIN_LOG");

    EXPECT_EQ(result, kVXBadMode);
    EXPECT_TRUE(sandbox.runs().empty()) << "the document was handed over";
    EXPECT_EQ(filterEntries(temporary), Arguments {}) << "left behind in the temporary folder";
    for (int p = 0; p < row.planes; ++p)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(host.result(x, y, p), host.sample(x, y, p));
}

INSTANTIATE_TEST_SUITE_P(Modes, FilterUnsupportedDocument,
                         testing::Values(UnsupportedModeCase { "CMYK8", 4, 8, kVXModeCMYK },
                                         UnsupportedModeCase { "CMYK16", 4, 16, kVXModeCMYK64 },
                                         UnsupportedModeCase { "Lab8", 3, 8, kVXModeLab },
                                         UnsupportedModeCase { "Lab16", 3, 16, kVXModeLab48 },
                                         UnsupportedModeCase { "Grayscale", 1, 8, kVXModeGrayScale },
                                         UnsupportedModeCase { "RGBModeAt16BitsSaidToBe8", 3, 16, kVXModeRGB }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterRun, NotInstalledEndsAsCancelWithAMessage)
{
    BridgeSandbox sandbox;
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    VXFilterTestHost host(8, 8, 3, 8);
    EXPECT_EQ(runHeadless(host), kVXUserCanceled);
    EXPECT_EQ(filterEntries(temporary), Arguments {});
    EXPECT_EQ(host.result(3, 3, 1), host.sample(3, 3, 1));
}

// An installed bundle whose program cannot be started: the run ends at once, as a cancel,
// instead of waiting for an instance that never comes.
TEST(FilterRun, ALaunchThatStartsNoProcessEndsTheWait)
{
    BridgeSandbox sandbox;
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    std::string bundle = sandbox.makeBundle("Solvane.app", "com.veltrix.solvaneQE");
    fs::remove(bundle + "/Contents/MacOS/Solvane");
    ASSERT_TRUE(base::FileManager::writeAtomically(bundle + "/Contents/MacOS/Solvane", std::string_view("not a program")));
    std::string error;
    ASSERT_TRUE(ui::Workspace::registerApplication(bundle, &error)) << error;

    VXFilterTestHost host(8, 8, 3, 8);
    EXPECT_EQ(runHeadless(host), kVXUserCanceled);
    EXPECT_EQ(filterEntries(temporary), Arguments {});
}

TEST(FilterRun, TheTestHostProgramRunsThePlugin)
{
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    base::Task task(Arguments { SOLVANE_FILTER_TEST_HOST, SOLVANE_FILTER_PLUGIN, "20", "10", "16", "1", "1", "9", "19" });
    auto environment = base::Task::currentEnvironment();
    environment["SOLVANE_STANDIN_LOG"] = sandbox.path("runs.log");
    environment["SOLVANE_HEADLESS"] = "1";
    environment["TMPDIR"] = sandbox.makeFolder("tmp");
    task.setEnvironment(environment);
    auto result = task.runAndCapture({}, 60.0);
    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    EXPECT_EQ(result.standardOutput, "result -128 changed-inside 0 changed-outside 0\n");
    EXPECT_EQ(sandbox.runs().size(), 1u);
}

// The waiting window as the hand-over builds it: its title, its status line found by tag,
// and its Cancel.
class FilterWaitingWindow : public ::testing::TestWithParam<bool> {};

TEST_P(FilterWaitingWindow, ShowsTheStatusLineAndCancelCallsBack)
{
    int cancels = 0;
    auto window = VXFilterController::makeWaitingWindow(GetParam(), [&] { ++cancels; });
    EXPECT_EQ(window->title(), "SOLVANE");
    auto info = std::dynamic_pointer_cast<ui::TextField>(VXFilterController::controlWithTag(*window, 1));
    ASSERT_TRUE(info) << "no text field with tag 1";
    EXPECT_EQ(info->stringValue(), GetParam() ? "Plugin started..." : "Plugin started in automatic mode...");
    EXPECT_FALSE(VXFilterController::controlWithTag(*window, 7));
    std::shared_ptr<ui::Button> cancel;
    for (const auto& view : window->contentView()->subviews())
        if (view->identifier() == "cancel") cancel = std::dynamic_pointer_cast<ui::Button>(view);
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->title(), "Cancel");
    cancel->performClick();
    EXPECT_EQ(cancels, 1);
}

INSTANTIATE_TEST_SUITE_P(Dialog, FilterWaitingWindow, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("WithDialog") : std::string("Automatic"); });

// Sets an environment variable for a scope and puts the old value back.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (m_old) setenv(m_name.c_str(), m_old->c_str(), 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A connection to the test's X server, closed with the object; X errors are ignored, as a
// window may go while it is looked at.
struct XConnection {
    explicit XConnection(const std::string& name) : display(XOpenDisplay(name.c_str()))
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~XConnection()
    {
        if (display) XCloseDisplay(display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    Display* display;
};

// The plug-in's waiting window, if the screen shows it.
std::optional<Window> waitingWindowOn(Display* x)
{
    std::vector<std::pair<Window, std::string>> named;
    collectNamedWindows(x, DefaultRootWindow(x), named);
    for (const auto& [window, name] : named)
        if (name == "SOLVANE") return window;
    return std::nullopt;
}

// Solvane ends while the host shows a modal alert of its own above the waiting window: the
// alert's run and the wait's run both end, the alert's without an answer. With no other modal
// window the wait alone ends, with the code given.
TEST(FilterWaitingRun, EndsTheModalWindowsAboveItAndThenItself)
{
    auto waiting = std::make_shared<ui::Window>(ui::Rect { 0, 0, 200, 100 });
    auto alert = std::make_shared<ui::Window>(ui::Rect { 0, 0, 120, 60 });
    std::optional<int> alertAnswer;
    int passes = 0;
    // A scripted display: the waiting window's run opens the host's alert; the alert's run is
    // where Solvane's end arrives.
    ui::ModalSession::setRunner([&](const ui::WindowPtr& window, const std::function<bool()>& isDone) {
        if (window == waiting)
            alertAnswer = ui::ModalSession::runModalForWindow(alert);
        else
            VXFilterController::endWaitingRun(waiting, ui::ModalResponse::Stop);
        while (!isDone() && ++passes < 1000)
            base::RunLoop::main().runUntilIdle();
    });
    const int waitAnswer = ui::ModalSession::runModalForWindow(waiting);
    EXPECT_EQ(alertAnswer, ui::ModalResponse::Abort);
    EXPECT_EQ(waitAnswer, ui::ModalResponse::Stop) << "the wait went on after Solvane ended";
    EXPECT_LT(passes, 1000);

    ui::ModalSession::setRunner([&](const ui::WindowPtr&, const std::function<bool()>& isDone) {
        VXFilterController::endWaitingRun(waiting, ui::ModalResponse::Cancel);
        EXPECT_TRUE(isDone());
    });
    EXPECT_EQ(ui::ModalSession::runModalForWindow(waiting), ui::ModalResponse::Cancel);
    ui::ModalSession::setRunner(nullptr);
    EXPECT_EQ(ui::ModalSession::modalWindow(), nullptr);
}

// How the wait ends: the user's Cancel in the waiting window, or the stand-in ending on its own.
enum class WaitEnd { UserCancels, SolvaneEnds };

class FilterWaitOnScreen : public ::testing::TestWithParam<WaitEnd> {};

// The built plug-in in the test host on a private screen: while the stand-in application
// runs, the host shows the waiting window. The user's Cancel ends the wait as a cancel and
// ends the stand-in; the stand-in ending on its own (leaving the file as it was) ends the
// wait too. Either way no hand-over files stay.
TEST_P(FilterWaitOnScreen, TheWaitingWindowShowsWhileSolvaneRunsUntilTheWaitEnds)
{
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    if (!xdotool(server.display(), { "getmouselocation" })) GTEST_SKIP() << "xdotool is not available";

    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    EnvironmentScope log("SOLVANE_STANDIN_LOG", sandbox.path("runs.log").c_str());
    // The stand-in stays until released, as Solvane stays until the user is done.
    EnvironmentScope gate("SOLVANE_STANDIN_GATE", sandbox.path("gate").c_str());
    EnvironmentScope display("DISPLAY", server.display().c_str());
    EnvironmentScope wayland("WAYLAND_DISPLAY", nullptr);
    EnvironmentScope headless("SOLVANE_HEADLESS", nullptr);

    VXFilterTestHost host(40, 30, 3, 8);
    host.fillPattern();
    std::atomic<bool> ended { false };
    std::atomic<VXResult> result { 0 };
    VXPluginMainProc entry = plugin();
    ASSERT_TRUE(entry);
    std::thread run([&] {
        result = host.run(entry);
        ended = true;
    });
    struct Joiner {
        std::thread& thread;
        ~Joiner()
        {
            if (thread.joinable()) thread.join();
        }
    } joiner { run };

    XConnection connection(server.display());
    Display* x = connection.display;
    ASSERT_NE(x, nullptr);

    auto waitingWindow = [&] { return waitingWindowOn(x); };
    std::optional<Window> window;
    ASSERT_TRUE(waitUntil([&] { return ended || (window = waitingWindow()).has_value(); }, 60));
    ASSERT_TRUE(window) << "the hand-over ended without showing its waiting window";
    ASSERT_TRUE(sandbox.waitForStart(1)) << "the stand-in was not started inside the wait";
    EXPECT_FALSE(ended) << "the wait ended while the stand-in runs";
    const int pid = sandbox.runs()[0].pid;

    if (GetParam() == WaitEnd::SolvaneEnds) {
        sandbox.release(1);
        ASSERT_TRUE(waitUntil([&] { return ended.load(); }, 60)) << "the stand-in's end did not end the wait";
        run.join();
        EXPECT_EQ(result, kVXUserCanceled);
        EXPECT_EQ(filterEntries(temporary), Arguments {}) << "hand-over files left behind";
        ASSERT_TRUE(sandbox.waitForEnd(1));
        return;
    }

    // Cancel sits at the bottom right of the window's content.
    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(x, *window, &attributes));
    const double scale = attributes.width / 360.0;
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(x, *window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
    const int clickX = left + int((360 - 20 - 45) * scale);
    const int clickY = top + attributes.height - int((14 + 14) * scale);
    // The first click may come before the window takes input: click until the wait ends.
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool(server.display(), { "mousemove", std::to_string(clickX), std::to_string(clickY), "click", "1" });
            return waitUntil([&] { return ended.load(); }, 5);
        },
        60))
        << "Cancel did not end the wait";
    run.join();

    EXPECT_EQ(result, kVXUserCanceled);
    EXPECT_EQ(host.result(5, 5, 0), host.sample(5, 5, 0));
    EXPECT_EQ(filterEntries(temporary), Arguments {}) << "hand-over files left behind";
    // The stand-in was asked to end: it is gone without reaching its own end.
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "the stand-in still runs";
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ended);
}

INSTANTIATE_TEST_SUITE_P(Ends, FilterWaitOnScreen, ::testing::Values(WaitEnd::UserCancels, WaitEnd::SolvaneEnds),
                         [](const auto& info) {
                             return info.param == WaitEnd::UserCancels ? std::string("UserCancels")
                                                                       : std::string("SolvaneEnds");
                         });

// Whether a process has ended: gone, or a zombie its new parent has still to reap.
bool processEnded(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

// The test host program, with the plug-in's waiting window up while the stand-in runs, is sent
// SIGTERM: the host's own handling of it holds (here the default one: the host ends, not the
// wait as a cancel), and the instance it started ends with it instead of living on.
TEST(FilterWaitOnScreenHost, SigtermToTheHostEndsTheStartedInstance)
{
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";

    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    const std::string runtime = sandbox.makeFolder("run");
    ::chmod(runtime.c_str(), 0700);
    auto environment = base::Task::currentEnvironment();
    environment.erase("WAYLAND_DISPLAY");
    environment.erase("SOLVANE_HEADLESS");
    environment["DISPLAY"] = server.display();
    environment["HOME"] = sandbox.makeFolder("home");
    environment["XDG_RUNTIME_DIR"] = runtime;
    environment["SOLVANE_RUNTIME_DIR"] = runtime;
    environment["XDG_CONFIG_HOME"] = sandbox.makeFolder("config");
    environment["XDG_CACHE_HOME"] = sandbox.makeFolder("cache");
    environment["TMPDIR"] = sandbox.makeFolder("tmp");
    environment["SOLVANE_STANDIN_LOG"] = sandbox.path("runs.log");
    // The stand-in stays until released, as Solvane stays until the user is done.
    environment["SOLVANE_STANDIN_GATE"] = sandbox.path("gate");
    base::Task host(Arguments { SOLVANE_FILTER_TEST_HOST, SOLVANE_FILTER_PLUGIN, "40", "30", "8" });
    host.setEnvironment(environment);
    host.setStandardInput(base::Task::Stream::Null);
    host.setStandardOutput(base::Task::Stream::Null);
    host.setStandardError(base::Task::Stream::Null);
    std::string error;
    ASSERT_TRUE(host.launch(&error)) << error;

    XConnection connection(server.display());
    Display* x = connection.display;
    ASSERT_NE(x, nullptr);
    auto waitingWindowShown = [&] { return waitingWindowOn(x).has_value(); };
    ASSERT_TRUE(waitUntil([&] { return !host.isRunning() || waitingWindowShown(); }, 60));
    ASSERT_TRUE(host.isRunning()) << "the host ended without showing the waiting window";
    ASSERT_TRUE(sandbox.waitForStart(1)) << "the stand-in was not started inside the wait";
    const int instance = sandbox.runs()[0].pid;
    ASSERT_GT(instance, 0);

    ASSERT_EQ(::kill(host.processIdentifier(), SIGTERM), 0);
    ASSERT_TRUE(host.waitUntilExit(60)) << "the host did not end on SIGTERM";
    const auto ending = host.termination();
    EXPECT_EQ(ending.reason, base::Task::TerminationReason::UncaughtSignal);
    EXPECT_EQ(ending.status, SIGTERM) << "something other than the host's own handling took the signal";

    const bool ended = waitUntil([&] { return processEnded(instance); }, 30);
    if (!ended) ::kill(instance, SIGKILL);
    EXPECT_TRUE(ended) << "the started instance " << instance << " lives on";
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].ended) << "the instance ran to its own end instead of being asked to end";
}

// The hand-over folders in a temporary folder (not the state files' folders).
Arguments handOverFolders(const std::string& temporary)
{
    Arguments folders;
    for (const std::string& entry : filterEntries(temporary))
        if (fs::path(entry).filename().string().rfind("solvane-filter-state-", 0) != 0) folders.push_back(entry);
    return folders;
}

// The state folders a host process made in a temporary folder.
Arguments stateFoldersOf(const std::string& temporary, int pid)
{
    Arguments folders;
    const std::string prefix = "solvane-filter-state-" + std::to_string(pid) + "-";
    for (const std::string& entry : filterEntries(temporary))
        if (fs::path(entry).filename().string().rfind(prefix, 0) == 0) folders.push_back(entry);
    return folders;
}

// A host ended by a signal while Solvane edits never clears its hand-over folder, with its
// two copies of the picture, nor its state folder with the state Solvane wrote: the next run
// clears both, but leaves the folders of a run that still waits alone. Real host programs,
// headless, in a private home and temporary folder.
class FilterHandOverLeftovers : public testing::TestWithParam<int> { };

TEST_P(FilterHandOverLeftovers, TheNextRunClearsWhatAnEndedHostLeftButNotALiveRunsFolder)
{
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    const std::string temporary = sandbox.makeFolder("tmp");
    auto environment = base::Task::currentEnvironment();
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    environment["SOLVANE_HEADLESS"] = "1";
    environment["HOME"] = sandbox.makeFolder("home");
    environment["TMPDIR"] = temporary;
    environment["SOLVANE_STANDIN_LOG"] = sandbox.path("runs.log");
    // Each stand-in stays until released, as Solvane stays until the user is done.
    environment["SOLVANE_STANDIN_GATE"] = sandbox.path("gate");
    std::vector<std::unique_ptr<base::Task>> hosts;
    auto startHost = [&] {
        auto host = std::make_unique<base::Task>(Arguments { SOLVANE_FILTER_TEST_HOST, SOLVANE_FILTER_PLUGIN, "12", "10", "8" });
        host->setEnvironment(environment);
        host->setStandardInput(base::Task::Stream::Null);
        host->setStandardOutput(base::Task::Stream::Null);
        host->setStandardError(base::Task::Stream::Null);
        std::string error;
        EXPECT_TRUE(host->launch(&error)) << error;
        hosts.push_back(std::move(host));
        return hosts.back().get();
    };
    base::Task* ended = startHost();
    ASSERT_TRUE(sandbox.waitForStart(1));
    base::Task* waiting = startHost();
    ASSERT_TRUE(sandbox.waitForStart(2));
    const std::string endedFolder = fs::path(sandbox.runs()[0].arguments.at(0)).parent_path().string();
    const std::string waitingFolder = fs::path(sandbox.runs()[1].arguments.at(0)).parent_path().string();
    EXPECT_EQ(handOverFolders(temporary).size(), 2u);

    const int endedHost = ended->processIdentifier();
    ASSERT_EQ(::kill(endedHost, GetParam()), 0);
    ASSERT_TRUE(ended->waitUntilExit(60)) << "the host did not end";
    const int instance = sandbox.runs()[0].pid;
    ASSERT_TRUE(waitUntil([&] { return processEnded(instance); }, 30)) << "the started instance lives on";
    ASSERT_TRUE(fs::exists(endedFolder + "/VelTrixPlugin.tiff")) << "nothing was left to clear";
    const Arguments endedState = stateFoldersOf(temporary, endedHost);
    ASSERT_EQ(endedState.size(), 1u) << "the ended host left no state folder to clear";
    ASSERT_TRUE(fs::is_empty(endedState[0]));
    // What Solvane writes on Apply, at the path it was given, as a host is killed.
    const std::string endedStateFile = sandbox.runs()[0].arguments.at(2);
    ASSERT_EQ(fs::path(endedStateFile).parent_path(), fs::path(endedState[0]));
    ASSERT_TRUE(base::FileManager::writeAtomically(endedStateFile, std::string_view("applied state")));
    const Arguments waitingState = stateFoldersOf(temporary, waiting->processIdentifier());
    ASSERT_EQ(waitingState.size(), 1u);

    // The next run: its stand-in ends at once, as a cancel.
    sandbox.release(3);
    base::Task* next = startHost();
    ASSERT_TRUE(next->waitUntilExit(60));
    EXPECT_FALSE(fs::exists(endedFolder)) << "the ended host's hand-over folder is still there";
    EXPECT_TRUE(fs::exists(waitingFolder + "/VelTrixPlugin.tiff")) << "the waiting run's hand-over was removed";
    EXPECT_TRUE(fs::exists(waitingFolder + "/VelTrixPlugin-original.tiff")) << "the waiting run's copy was removed";
    EXPECT_FALSE(fs::exists(endedState[0])) << "the ended host's state folder, with its state file, is still there";
    EXPECT_TRUE(fs::is_directory(waitingState[0])) << "the waiting run's state folder was removed";

    sandbox.release(2);
    ASSERT_TRUE(waiting->waitUntilExit(60));
    EXPECT_EQ(handOverFolders(temporary), Arguments {});
}

INSTANTIATE_TEST_SUITE_P(Signals, FilterHandOverLeftovers, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return std::string(info.param == SIGKILL ? "sigkill" : "sigterm"); });

} // namespace
