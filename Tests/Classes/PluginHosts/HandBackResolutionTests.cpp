// An unedited JPEG handed to the built application and back, by the command-line bridge and
// by the edit plug-in in automatic mode, keeps the resolution it states: a camera file whose
// EXIF says 180 pixels per inch beside a JFIF header's 72 comes back saying 180, in its EXIF
// and its header, as File > Export writes it; a resolution stated per centimetre comes back
// in inches.

#include "../../Externals/FakeApertureEditManager.h"
#include "../Main/MainTestSupport.h"

#include "Clock.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "ResolutionJPEG.h"
#include "RowName.h"
#include "Task.h"

#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
#include "VXApertureEditPlugin.h"
#endif

#include <sys/stat.h>

namespace {

enum class Host { Bridge, EditPlugin };

struct HandBackCase {
    const char* name;
    Host host;
    solvane_test::JPEGResolution jpeg;
    double dpi; // what the hand-back states, in pixels per inch
    friend void PrintTo(const HandBackCase& c, std::ostream* out) { *out << c.name; }
};

class HandBackResolutionTest : public MainWindowTest, public ::testing::WithParamInterface<HandBackCase> {
protected:
    void TearDown() override
    {
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
        plugin.reset();
#endif
        center.reset();
        environment.reset();
        MainWindowTest::TearDown();
    }

    std::unique_ptr<ScopedEnvironment> environment;
    std::unique_ptr<base::DistributedNotificationCenter> center;
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
    std::shared_ptr<VXApertureEditPlugin> plugin;
#endif
};

TEST_P(HandBackResolutionTest, AnUneditedHandBackKeepsItsResolution)
{
    const HandBackCase& c = GetParam();
    const std::string photo = root + "/IMG_0042.jpg";
    const std::vector<uint8_t> jpeg = solvane_test::jpegWithResolution(c.jpeg);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(base::FileManager::writeAtomically(photo, jpeg));
    const std::string original = root + "/original.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(photo, original));

    // The host side: real time, a home and runtime folder of its own, no display.
    base::Clock::setShared(nullptr);
    const std::string runtime = root + "/run";
    ASSERT_TRUE(base::FileManager::createDirectory(runtime, true));
    ::chmod(runtime.c_str(), 0700);
    environment = std::make_unique<ScopedEnvironment>();
    environment->set("SOLVANE_RUNTIME_DIR", runtime);
    environment->set("DISPLAY", std::nullopt);
    environment->set("WAYLAND_DISPLAY", std::nullopt);
    environment->set("HOME", root);

    if (c.host == Host::Bridge) {
#if defined(SOLVANE_BRIDGE_EXECUTABLE)
        base::Task bridge(std::vector<std::string> { SOLVANE_BRIDGE_EXECUTABLE, photo, "-VXShouldProcessAutomatically",
                                                     "-VXWait", "-VXAppBundlePath", SOLVANE_APP_BUNDLE });
        auto result = bridge.runAndCapture({}, 120.0);
        ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
#else
        GTEST_SKIP() << "the bridge is not built";
#endif
    } else {
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
        auto editHost = std::make_shared<FakeEditManager>();
        editHost->selected = { "v1" };
        editHost->entries = { { { kExportKeyUniqueID, "v1" }, { kExportKeyReferencedMasterPath, "/masters/IMG_0042.CR2" } } };
        editHost->editablePaths["v1"] = photo;
        center = std::make_unique<base::DistributedNotificationCenter>(runtime);
        plugin = VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(editHost));
        ASSERT_TRUE(plugin);
        plugin->setPluginBundlePath(SOLVANE_APERTURE_EDIT_BUNDLE);
        plugin->setApplicationURLProvider([] { return std::string(SOLVANE_APP_BUNDLE); });
        plugin->setNotificationCenter(center.get());
        plugin->setAdditionalApplicationArguments({ "-VXShouldProcessAutomatically" });
        plugin->launchApplication();
        ASSERT_TRUE(runUntil([&] { return !plugin->isHelperRunning(); }, 180));
        runUntil([] { return false; }, 0.5);
        ASSERT_EQ(editHost->ended, 1) << "the edit was not handed back";
#else
        GTEST_SKIP() << "the edit plug-in is not built";
#endif
    }

    std::string error;
    auto before = base::FileManager::readFile(original, &error);
    auto after = base::FileManager::readFile(photo, &error);
    ASSERT_TRUE(before && after) << error;
    ASSERT_NE(*before, *after) << "the file was not written again";
    auto written = gfx::ImageSource::createWithFile(photo);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->type(), gfx::ImageType::JPEG);
    const gfx::ImageProperties& p = written->properties();
    // The TIFF entries are the EXIF directory's, the plain density the JFIF header's.
    EXPECT_NEAR(p.tiff["XResolution"].asDouble(0), c.dpi, 0.01) << "EXIF";
    EXPECT_NEAR(p.tiff["YResolution"].asDouble(0), c.dpi, 0.01) << "EXIF";
    EXPECT_EQ(p.tiff["ResolutionUnit"].asInt(0), 2);
    EXPECT_NEAR(p.dpiWidth, c.dpi, 0.5) << "JFIF";
    EXPECT_NEAR(p.dpiHeight, c.dpi, 0.5) << "JFIF";
}

const solvane_test::JPEGResolution kCameraJFIF72EXIF180 { 1, 72, 72, 180.0, 2 };
const solvane_test::JPEGResolution kCameraEXIF50PerCentimetre { 0, 1, 1, 50.0, 3, false };
const solvane_test::JPEGResolution kJFIF300Only { 1, 300, 300, std::nullopt, std::nullopt };

INSTANTIATE_TEST_SUITE_P(
    Hosts, HandBackResolutionTest,
    ::testing::Values(HandBackCase { "bridge_jfif_72_exif_180", Host::Bridge, kCameraJFIF72EXIF180, 180 },
                      HandBackCase { "edit_plugin_jfif_72_exif_180", Host::EditPlugin, kCameraJFIF72EXIF180, 180 },
                      HandBackCase { "bridge_exif_50_per_cm", Host::Bridge, kCameraEXIF50PerCentimetre, 127 },
                      HandBackCase { "edit_plugin_jfif_300", Host::EditPlugin, kJFIF300Only, 300 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace
