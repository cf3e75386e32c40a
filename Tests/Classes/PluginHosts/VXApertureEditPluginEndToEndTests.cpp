// The edit plug-in end to end with a fake host edit manager: the real launcher helper starts
// the built application headless on a copy of a photograph, the application applies a kept
// edit on its own (or cancels), and the host's session ends once with the outcome.

#include "../../Externals/FakeApertureEditManager.h"
#include "../Main/MainTestSupport.h"

#include "Clock.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "VXApertureEditPlugin.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#ifdef SOLVANE_APERTURE_EDIT_BUNDLE

namespace {

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

double meanLevelOf(const std::string& path)
{
    auto source = gfx::ImageSource::createWithFile(path);
    if (!source)
        return -1;
    gfx::Image image = source->createThumbnail(256);
    if (image.isEmpty())
        return -1;
    double sum = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            gfx::Color c = image.pixel(x, y);
            sum += c.red() + c.green() + c.blue();
        }
    return sum / (3.0 * image.pixelWidth() * image.pixelHeight());
}

class VXApertureEditPluginEndToEndTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        editable = root + "/editable.jpg";
        ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), editable));
        runtime = root + "/run";
        ASSERT_TRUE(base::FileManager::createDirectory(runtime, true));
        ::chmod(runtime.c_str(), 0700);
        host = std::make_shared<FakeEditManager>();
        host->selected = { "v1" };
        host->entries = { { { kExportKeyUniqueID, "v1" }, { kExportKeyReferencedMasterPath, "/masters/DSCN0010.NEF" } } };
        host->editablePaths["v1"] = editable;
    }

    void TearDown() override
    {
        plugin.reset();
        center.reset();
        environment.reset();
        MainWindowTest::TearDown();
    }

    // The kept edit: the photograph with its exposure raised, as a stored editing state.
    std::string makeStateWithRaisedExposure()
    {
        auto doc = openImage(editable);
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(
            "KAVOExposureEffect", false);
        EXPECT_TRUE(filter);
        if (!filter)
            return {};
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(1.5);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        base::RunLoop::main().runUntilIdle();
        std::string error;
        auto wrapper = doc->fileWrapperOfType("com.solvane.slvn", false, true, &error);
        EXPECT_TRUE(wrapper) << error;
        auto state = wrapper ? wrapper->serializedRepresentation(&error) : std::nullopt;
        EXPECT_TRUE(state) << error;
        const std::string statePath = root + "/state.slvnstate";
        EXPECT_TRUE(state && base::FileManager::writeAtomically(statePath, *state, &error)) << error;
        doc->close();
        base::RunLoop::main().runUntilIdle();
        return statePath;
    }

    // The host side from here on: real time, a private notification folder, no display
    // (unless one is named).
    void startSession(std::vector<std::string> automaticArguments, std::optional<std::string> display = std::nullopt)
    {
        base::Clock::setShared(nullptr);
        environment = std::make_unique<ScopedEnvironment>();
        environment->set("SOLVANE_RUNTIME_DIR", runtime);
        environment->set("DISPLAY", display);
        environment->set("WAYLAND_DISPLAY", std::nullopt);
        environment->set("HOME", root);
        center = std::make_unique<base::DistributedNotificationCenter>(runtime);
        plugin = VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(host));
        ASSERT_TRUE(plugin);
        plugin->setPluginBundlePath(SOLVANE_APERTURE_EDIT_BUNDLE);
        plugin->setApplicationURLProvider([] { return std::string(SOLVANE_APP_BUNDLE); });
        plugin->setNotificationCenter(center.get());
        plugin->setAdditionalApplicationArguments(std::move(automaticArguments));
        plugin->launchApplication();
        ASSERT_FALSE(plugin->lastHelperArguments().empty());
    }

    // Waits until the helper (and the application it started) has ended and every answer
    // that followed has been handled.
    void waitForTheHelper()
    {
        ASSERT_TRUE(runUntil([&] { return !plugin->isHelperRunning(); }, 180));
        runUntil([] { return false; }, 0.5);
    }

    std::string editable, runtime;
    std::shared_ptr<FakeEditManager> host;
    std::unique_ptr<ScopedEnvironment> environment;
    std::unique_ptr<base::DistributedNotificationCenter> center;
    std::shared_ptr<VXApertureEditPlugin> plugin;
};

TEST_F(VXApertureEditPluginEndToEndTest, ApplyEndsTheSessionOnceWithTheEditInTheFile)
{
    const std::string state = makeStateWithRaisedExposure();
    ASSERT_FALSE(state.empty());
    const double before = meanLevelOf(editable);
    startSession({ "-VXPresetPath", state, "-VXShouldProcessAutomatically" });

    // Another process's answer, without this session's token, changes nothing.
    int foreignHeard = 0;
    auto watch = center->addObserver("app_termination_cancel", "", [&](const auto&) { ++foreignHeard; });
    ASSERT_TRUE(center->postNotificationName("app_termination_cancel"));
    ASSERT_TRUE(runUntil([&] { return foreignHeard > 0; }, 10));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(host->ended + host->cancelled, 0);

    // Both the helper's "Apply" and the application's notification arrive: one end.
    waitForTheHelper();
    EXPECT_EQ(host->ended, 1);
    EXPECT_EQ(host->cancelled, 0);
    EXPECT_EQ(gfx::ImageType::detect(fileBytes(editable)), gfx::ImageType::JPEG);
    EXPECT_GT(meanLevelOf(editable), before + 0.05) << "the editable file carries the edit";
}

TEST_F(VXApertureEditPluginEndToEndTest, AnEditThatCannotBeOpenedEndsTheSessionCancelled)
{
    const std::string text = "not a photograph";
    ASSERT_TRUE(base::FileManager::writeAtomically(editable, std::string_view(text)));
    startSession({ "-VXShouldProcessAutomatically" });
    waitForTheHelper();
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_EQ(host->ended, 0);
    EXPECT_EQ(fileBytes(editable), std::vector<uint8_t>(text.begin(), text.end())) << "the file is left alone";
}

// The editor cannot be shown: DISPLAY names a display where no X server runs, or no display
// is named at all. An edit that waits for the user would wait unseen for ever, so the
// application ends at once and the host's session ends cancelled, the file left alone.
struct NoScreenRow {
    const char* name;
    bool displayNamed;
};

class VXApertureEditPluginWithoutAScreenTest : public VXApertureEditPluginEndToEndTest,
                                              public ::testing::WithParamInterface<NoScreenRow> {};

TEST_P(VXApertureEditPluginWithoutAScreenTest, EndsTheSessionCancelled)
{
    const auto before = fileBytes(editable);
    std::optional<std::string> display;
    for (int number = 4000 + getpid() % 1000; GetParam().displayNamed && !display; ++number)
        if (!base::FileManager::fileExists("/tmp/.X11-unix/X" + std::to_string(number)))
            display = ":" + std::to_string(number);
    startSession({}, display);
    waitForTheHelper();
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_EQ(host->ended, 0);
    EXPECT_EQ(fileBytes(editable), before);
}

INSTANTIATE_TEST_SUITE_P(Displays, VXApertureEditPluginWithoutAScreenTest,
                         ::testing::Values(NoScreenRow { "UnusableDisplay", true }, NoScreenRow { "NoDisplayNamed", false }),
                         [](const ::testing::TestParamInfo<NoScreenRow>& info) { return std::string(info.param.name); });

} // namespace

#endif
