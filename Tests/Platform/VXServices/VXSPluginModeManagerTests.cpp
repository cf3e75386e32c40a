#include "TempDir.h"
#include "Clock.h"
#include "DistributedNotificationCenter.h"
#include "Log.h"
#include "RunLoop.h"
#include "VXSPluginModeManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <iterator>
#include <sstream>

namespace {

// One launch form: the arguments with "$IMG" (a readable image), "$MISSING" (no such file),
// "$DIR" (a folder) and "$STATE" (a state file path) replaced.
struct LaunchCase {
    const char* name;
    std::vector<std::string> arguments;
    bool pluginMode;
    int32_t owner;
    bool hasImage;
    std::string originalName;
    bool hasPresetPath;
    bool automatic;
    bool hasExportPath;
};

class LaunchArgumentsTest : public ::testing::TestWithParam<LaunchCase> {
protected:
    std::vector<std::string> resolve(std::vector<std::string> arguments) const
    {
        for (auto& a : arguments) {
            if (a == "$IMG") a = image;
            else if (a == "$MISSING") a = dir.file("missing.tiff");
            else if (a == "$DIR") a = dir.path();
            else if (a == "$STATE") a = dir.file("state.mtp");
            else if (a == "$EXPORT") a = dir.file("presets.plist");
            else if (a == "$FIFO") a = fifo;
        }
        return arguments;
    }

    TempDir dir;
    std::string image = dir.write("hand-over.tiff", "II*\0");
    // Reading a FIFO nobody writes to would block the launch forever.
    std::string fifo = [this] {
        std::string path = dir.file("pipe");
        return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
    }();
};

TEST_P(LaunchArgumentsTest, ParsesFormOrRefusesIt)
{
    const LaunchCase& c = GetParam();
    auto parsed = VXSPluginLaunchArguments::parse(resolve(c.arguments));
    EXPECT_EQ(parsed.pluginMode, c.pluginMode) << parsed.error;
    EXPECT_EQ(parsed.owner, c.owner);
    EXPECT_EQ(parsed.imagePath, c.hasImage ? image : "");
    EXPECT_EQ(parsed.originalImageName, c.originalName);
    EXPECT_EQ(parsed.presetPath, c.hasPresetPath ? dir.file("state.mtp") : "");
    EXPECT_EQ(parsed.processAutomatically, c.automatic);
    EXPECT_EQ(parsed.exportPresetsPath, c.hasExportPath ? dir.file("presets.plist") : "");
    // A refused plug-in launch always says why; a standalone or accepted one never does.
    bool pluginFlagsGiven = false;
    for (const auto& a : c.arguments)
        pluginFlagsGiven |= a.rfind("-VX", 0) == 0;
    EXPECT_EQ(parsed.error.empty(), c.pluginMode || !pluginFlagsGiven) << parsed.error;
}

const int32_t LR = VXSPluginOwnerLightroom, PS = VXSPluginOwnerPhotoshop, AP = VXSPluginOwnerAperture,
              EL = VXSPluginOwnerElements, NO = VXSPluginOwnerNone;

INSTANTIATE_TEST_SUITE_P(Forms, LaunchArgumentsTest, ::testing::Values(
    // Standalone launches.
    LaunchCase{"NoArguments", {}, false, NO, false, "", false, false, false},
    LaunchCase{"DocumentOnly", {"$IMG"}, false, NO, false, "", false, false, false},
    // Photoshop filter: image, state file, optional title, optional automatic flag.
    LaunchCase{"PhotoshopFull", {"$IMG", "-VXPresetPath", "$STATE", "-VXPluginOriginalImageName", "Beach.psd",
        "-VXShouldProcessAutomatically", "-VXPhotoshopPluginOwner", "-VXPluginMode"}, true, PS, true, "Beach.psd", true, true, false},
    LaunchCase{"PhotoshopNoTitle", {"$IMG", "-VXPresetPath", "$STATE", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
        true, PS, true, "", true, false, false},
    LaunchCase{"Elements", {"$IMG", "-VXPresetPath", "$STATE", "-VXPluginOriginalImageName", "-dash title",
        "-VXElementsPluginOwner", "-VXPluginMode"}, true, EL, true, "-dash title", true, false, false},
    // Lightroom bridge: per file, with no arguments at all, and the preset export.
    LaunchCase{"Lightroom", {"$IMG", "-VXLightroomPluginOwner", "-VXPluginMode"}, true, LR, true, "", false, false, false},
    LaunchCase{"LightroomNoImage", {"-VXLightroomPluginOwner", "-VXPluginMode"}, true, LR, false, "", false, false, false},
    LaunchCase{"ExportPresets", {"-VXExportPresets", "$EXPORT", "-VXLightroomPluginOwner", "-VXPluginMode"},
        true, LR, false, "", false, false, true},
    // Aperture: editable file with the master's name, or nothing selected.
    LaunchCase{"Aperture", {"$IMG", "-VXPluginOriginalImageName", "IMG_1.CR2", "-VXAperturePluginOwner", "-VXPluginMode"},
        true, AP, true, "IMG_1.CR2", false, false, false},
    LaunchCase{"ApertureNothingSelected", {"-VXAperturePluginOwner", "-VXPluginMode"}, true, AP, false, "", false, false, false},
    LaunchCase{"ApertureWithSessionToken", {"$IMG", "-VXPluginSessionToken", "0123456789abcdefABCDEF", "-VXAperturePluginOwner",
        "-VXPluginMode"}, true, AP, true, "", false, false, false},
    LaunchCase{"SessionTokenTooShort", {"$IMG", "-VXPluginSessionToken", "0123abc", "-VXAperturePluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"SessionTokenWithPunctuation", {"$IMG", "-VXPluginSessionToken", "0123456789abcdef;x", "-VXAperturePluginOwner",
        "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"SessionTokenWithoutValue", {"$IMG", "-VXPluginSessionToken", "-VXAperturePluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"SessionTokenTwice", {"$IMG", "-VXPluginSessionToken", "0123456789abcdef", "-VXPluginSessionToken",
        "0123456789abcdef", "-VXAperturePluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    // Malformed: plug-in mode stays off.
    LaunchCase{"ModeNotLast", {"$IMG", "-VXPluginMode", "-VXLightroomPluginOwner"}, false, NO, false, "", false, false, false},
    LaunchCase{"ModeMissing", {"$IMG", "-VXLightroomPluginOwner"}, false, NO, false, "", false, false, false},
    LaunchCase{"ModeTwice", {"$IMG", "-VXPluginMode", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"NoOwner", {"$IMG", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"TwoOwners", {"$IMG", "-VXPhotoshopPluginOwner", "-VXAperturePluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"PresetPathWithoutValue", {"$IMG", "-VXPresetPath", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"NameAtEnd", {"$IMG", "-VXPhotoshopPluginOwner", "-VXPluginOriginalImageName", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"ExportWithoutValue", {"-VXExportPresets", "-VXLightroomPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"EmptyValue", {"$IMG", "-VXPresetPath", "", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"PresetPathTwice", {"$IMG", "-VXPresetPath", "$STATE", "-VXPresetPath", "$STATE",
        "-VXPhotoshopPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"UnreadableImage", {"$MISSING", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"ImageIsFolder", {"$DIR", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"StrayArgument", {"$IMG", "$IMG", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"ImageAndExport", {"$IMG", "-VXExportPresets", "$EXPORT", "-VXLightroomPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"ExportIntoFolder", {"-VXExportPresets", "$DIR", "-VXLightroomPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    // Only regular files are read: a FIFO blocks, a device never ends.
    LaunchCase{"ImageIsFIFO", {"$FIFO", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"ImageIsDevice", {"/dev/zero", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, NO, false, "", false, false, false},
    LaunchCase{"StateFileIsFIFO", {"$IMG", "-VXPresetPath", "$FIFO", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false},
    LaunchCase{"StateFileIsDevice", {"$IMG", "-VXPresetPath", "/dev/zero", "-VXPhotoshopPluginOwner", "-VXPluginMode"},
        false, NO, false, "", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PluginModeManagerTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string image = dir.write("hand-over.tiff", "II*\0");
    std::string state = dir.file("state.mtp");
};

TEST_F(PluginModeManagerTest, ReadsHandedOverStateAndStoresNewStateAtomically)
{
    dir.write("state.mtp", "old state");
    VXSPluginModeManager manager({ image, "-VXPresetPath", state, "-VXPhotoshopPluginOwner", "-VXPluginMode" });
    ASSERT_TRUE(manager.isPluginMode());
    EXPECT_EQ(manager.savePath(), image);
    EXPECT_TRUE(manager.isValidConditionsForPSSmartObject());
    EXPECT_TRUE(manager.psSmartObjectDataExists());
    auto data = manager.smartPressetData();
    EXPECT_EQ(std::string(data.begin(), data.end()), "old state");

    std::string blob = "new package";
    EXPECT_TRUE(manager.storeSmartPressetData({ blob.begin(), blob.end() }));
    EXPECT_EQ(readAll(state), blob);
    // Only the state file is left in the folder: no temporary file from the atomic write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(PluginModeManagerTest, MissingStateFileMeansNoSmartObjectData)
{
    VXSPluginModeManager photoshop({ image, "-VXPresetPath", state, "-VXPhotoshopPluginOwner", "-VXPluginMode" });
    EXPECT_TRUE(photoshop.isValidConditionsForPSSmartObject());
    EXPECT_FALSE(photoshop.psSmartObjectDataExists());
    EXPECT_TRUE(photoshop.smartPressetData().empty());

    VXSPluginModeManager lightroom({ image, "-VXLightroomPluginOwner", "-VXPluginMode" });
    EXPECT_FALSE(lightroom.isValidConditionsForPSSmartObject());
    EXPECT_FALSE(lightroom.storeSmartPressetData({ 1, 2, 3 }));
}

TEST_F(PluginModeManagerTest, ApertureOutcomeReachesHostOnceAndCancelEndsApplication)
{
    std::vector<std::string> posted;
    int terminations = 0;
    VXSPluginModeManager cancelled({ image, "-VXAperturePluginOwner", "-VXPluginMode" });
    cancelled.setDistributedPoster([&](const std::string& name) { posted.push_back(name); });
    cancelled.setTerminationHandler([&] { ++terminations; });
    cancelled.cancelEditImage();
    cancelled.applyPluginMode(); // too late: the edit already ended
    cancelled.cancelEditImage();
    EXPECT_EQ(posted, std::vector<std::string>{ "app_termination_cancel" });
    EXPECT_EQ(terminations, 1);

    VXSPluginModeManager applied({ image, "-VXAperturePluginOwner", "-VXPluginMode" });
    applied.setDistributedPoster([&](const std::string& name) { posted.push_back(name); });
    applied.applyPluginMode();
    EXPECT_TRUE(applied.isEditEnded());
    EXPECT_EQ(posted.back(), "app_termination_ok");
}

TEST_F(PluginModeManagerTest, OtherOwnersPostNothingAndStandaloneIgnoresEndCalls)
{
    int posts = 0;
    VXSPluginModeManager photoshop({ image, "-VXPhotoshopPluginOwner", "-VXPluginMode" });
    photoshop.setDistributedPoster([&](const std::string&) { ++posts; });
    photoshop.applyPluginMode();
    EXPECT_TRUE(photoshop.isEditEnded());

    VXSPluginModeManager standalone(std::vector<std::string>{});
    standalone.setDistributedPoster([&](const std::string&) { ++posts; });
    standalone.cancelEditImage();
    EXPECT_FALSE(standalone.isEditEnded());
    EXPECT_EQ(posts, 0);
}

TEST_F(PluginModeManagerTest, SharedManagerUsesLaunchArgumentsAndLogsWhyItRefusesThem)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    VXSPluginModeManager::setLaunchArguments({ image, "-VXPresetPath", "-VXPhotoshopPluginOwner", "-VXPluginMode" });
    auto shared = VXSPluginModeManager::sharedManager();
    base::Log::setSink({});
    EXPECT_EQ(shared, VXSPluginModeManager::sharedManager());
    EXPECT_FALSE(shared->isPluginMode());
    EXPECT_EQ(shared->pluginOwner(), VXSPluginOwnerNone);
    EXPECT_EQ(shared->imagePath(), "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("-VXPresetPath without its value"), std::string::npos) << lines[0];
}

TEST_F(PluginModeManagerTest, ApertureCancelReachesTheHostThroughDistributedNotifications)
{
    // The host side listens in a private runtime folder; the manager posts through the default
    // distributed centre, which this process creates here for the first time.
    base::Clock::setShared(nullptr); // the message crosses a socket in real time
    base::RunLoop::main().removeAllWork();
    TempDir runtime;
    ::setenv("SOLVANE_RUNTIME_DIR", runtime.path().c_str(), 1);
    base::DistributedNotificationCenter host(runtime.path());
    std::vector<std::string> heard;
    std::vector<std::string> objects;
    auto handler = [&](const base::DistributedNotification& n) {
        heard.push_back(n.name);
        objects.push_back(n.object);
        base::RunLoop::main().stop();
    };
    auto ok = host.addObserver("app_termination_ok", {}, handler);
    auto cancel = host.addObserver("app_termination_cancel", {}, handler);

    // The host's session token travels as the notification's object.
    const std::string token = "00112233445566778899aabbccddeeff";
    VXSPluginModeManager manager({ image, "-VXPluginOriginalImageName", "IMG_1.CR2", "-VXPluginSessionToken", token,
                                   "-VXAperturePluginOwner", "-VXPluginMode" });
    EXPECT_EQ(manager.sessionToken(), token);
    bool terminated = false;
    manager.setTerminationHandler([&] { terminated = true; });
    manager.cancelEditImage();
    EXPECT_TRUE(terminated);
    base::RunLoop::main().runFor(5.0); // ends as soon as the host hears the notification
    EXPECT_EQ(heard, std::vector<std::string>{ "app_termination_cancel" });
    EXPECT_EQ(objects, std::vector<std::string>{ token });
    ::unsetenv("SOLVANE_RUNTIME_DIR");
}

// A launch with plug-in flags that cannot be honoured says why, and tells the host it came
// from, as far as the flags name that host, that the edit was cancelled.
struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments; // "$IMG", "$MISSING" and "$TOKEN" replaced
    bool refused;
    bool cancelPosted;
    bool withToken;
};

class PluginLaunchRefusalTest : public PluginModeManagerTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(PluginLaunchRefusalTest, SaysWhyAndTellsTheHostItCameFrom)
{
    const RefusalCase& c = GetParam();
    const std::string token = "00112233445566778899aabbccddeeff";
    std::vector<std::string> arguments;
    for (const auto& a : c.arguments)
        arguments.push_back(a == "$IMG" ? image : a == "$MISSING" ? dir.file("missing.jpg") : a == "$TOKEN" ? token : a);
    VXSPluginModeManager manager(arguments);
    EXPECT_EQ(!manager.refusalReason().empty(), c.refused) << manager.refusalReason();
    if (!c.refused)
        return;

    std::vector<std::string> posted;
    manager.setDistributedPoster([&](const std::string& name) { posted.push_back(name); });
    manager.cancelRefusedLaunch();
    manager.cancelRefusedLaunch(); // once only
    EXPECT_TRUE(manager.isEditEnded());
    EXPECT_EQ(posted, c.cancelPosted ? std::vector<std::string> { "app_termination_cancel" } : std::vector<std::string> {});
    const auto parsed = VXSPluginLaunchArguments::parse(arguments);
    EXPECT_EQ(parsed.pluginMode ? parsed.sessionToken : parsed.refusedSessionToken, c.withToken ? token : "");
}

INSTANTIATE_TEST_SUITE_P(Forms, PluginLaunchRefusalTest, ::testing::Values(
    RefusalCase{"Standalone", {"$MISSING"}, false, false, false},
    RefusalCase{"PictureGiven", {"$IMG", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, false, false},
    RefusalCase{"PresetExport", {"-VXExportPresets", "$MISSING", "-VXLightroomPluginOwner", "-VXPluginMode"}, false, false, false},
    RefusalCase{"LightroomPictureMissing", {"$MISSING", "-VXLightroomPluginOwner", "-VXPluginMode"}, true, false, false},
    RefusalCase{"AperturePictureMissing", {"$MISSING", "-VXPluginOriginalImageName", "IMG_1.CR2", "-VXPluginSessionToken",
        "$TOKEN", "-VXAperturePluginOwner", "-VXPluginMode"}, true, true, true},
    RefusalCase{"ApertureMalformedToken", {"$MISSING", "-VXPluginSessionToken", "short", "-VXAperturePluginOwner",
        "-VXPluginMode"}, true, true, false},
    RefusalCase{"ApertureNothingSelected", {"-VXPluginSessionToken", "$TOKEN", "-VXAperturePluginOwner", "-VXPluginMode"},
        true, true, true},
    RefusalCase{"TwoHostsNamed", {"$MISSING", "-VXPhotoshopPluginOwner", "-VXAperturePluginOwner", "-VXPluginMode"},
        true, false, false},
    RefusalCase{"ModeNotLast", {"$IMG", "-VXPluginMode", "-VXAperturePluginOwner"}, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
