// The filter plug-in's entry and hand-over: selectors, the state-file rules, the launch
// arguments, the EXIF copy, and whole runs of the built plug-in library in the test host
// against the stand-in application.

#include "BridgeTestSupport.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "VXFilterController.h"
#include "VXFilterMain.h"
#include "VXFilterTestHost.h"
#include "Workspace.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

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

TEST(FilterRun, NotInstalledEndsAsCancelWithAMessage)
{
    BridgeSandbox sandbox;
    std::string temporary = sandbox.makeFolder("tmp");
    TemporaryFolderScope scope(temporary);
    setenv("SOLVANE_HEADLESS", "1", 1);
    VXFilterTestHost host(8, 8, 3, 8);
    host.fillPattern();
    EXPECT_EQ(host.run(plugin()), kVXUserCanceled);
    unsetenv("SOLVANE_HEADLESS");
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

    setenv("SOLVANE_HEADLESS", "1", 1);
    VXFilterTestHost host(8, 8, 3, 8);
    host.fillPattern();
    EXPECT_EQ(host.run(plugin()), kVXUserCanceled);
    unsetenv("SOLVANE_HEADLESS");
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

} // namespace
