#include "../Main/MainTestSupport.h"

#include "Application.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "NotificationCenter.h"
#include "Task.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"

#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

double meanLevel(const std::string& path)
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

// The editor started by a host on a copy of a photograph, in the real document window.
class TopbarPluginTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        handOver = root + "/hand-over.jpg";
        ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), handOver));
        original = bytesOf(handOver);
        base::NotificationCenter::defaultCenter().addObserver(this, ui::ApplicationWillTerminateNotification, nullptr,
                                                              [this](const base::Notification&) { ++terminations; });
    }

    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObserver(this);
        MainWindowTest::TearDown();
    }

    void startAsPlugin(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments { handOver };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back("-VXLightroomPluginOwner");
        arguments.push_back("-VXPluginMode");
        manager = std::make_shared<VXSPluginModeManager>(arguments);
        manager->setTerminationHandler([this] { ++cancelTerminations; });
        VXDocument::setPluginModeManager(manager);
        doc = openImage(handOver);
        ASSERT_FALSE(doc->isClosed());
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
        ASSERT_TRUE(topbar);
    }

    void brighten()
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(
            "KAVOExposureEffect", false);
        ASSERT_TRUE(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(1.5);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        base::RunLoop::main().runUntilIdle();
    }

    std::string handOver;
    std::vector<uint8_t> original;
    std::shared_ptr<VXSPluginModeManager> manager;
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXTopbarViewController> topbar;
    int terminations = 0;
    int cancelTerminations = 0;
};

TEST_F(TopbarPluginTest, ApplyWritesTheEditOverTheHandOverFileInItsFormatAndEnds)
{
    startAsPlugin();
    ASSERT_TRUE(topbar->pluginApplyButton() && topbar->pluginCancelButton());
    EXPECT_TRUE(topbar->applyCancelContainer()->superview()) << "Apply and Cancel are in the bar";
    EXPECT_FALSE(topbar->openButton()->superview() && topbar->openButton()->superview()->superview())
        << "Open and Batch leave the bar in plug-in mode";
    const double before = meanLevel(handOver);
    brighten();

    topbar->pluginApplyButton()->performClick();
    ASSERT_TRUE(waitFor([&] { return terminations > 0; }));
    EXPECT_FALSE(topbar->pluginApplyButton()->isEnabled());
    EXPECT_TRUE(manager->isEditEnded());
    EXPECT_EQ(cancelTerminations, 0) << "applied, not cancelled";
    EXPECT_EQ(gfx::ImageType::detect(bytesOf(handOver)), gfx::ImageType::JPEG) << "the file keeps its format";
    EXPECT_GT(meanLevel(handOver), before + 0.05) << "the written picture carries the edit";
    EXPECT_TRUE(alerts.empty());
}

TEST_F(TopbarPluginTest, CancelLeavesTheHandOverFileUntouched)
{
    startAsPlugin();
    brighten();
    topbar->pluginCancelButton()->performClick();
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(topbar->pluginCancelButton()->isEnabled());
    EXPECT_TRUE(manager->isEditEnded());
    EXPECT_EQ(cancelTerminations, 1);
    EXPECT_EQ(bytesOf(handOver), original);
}

TEST_F(TopbarPluginTest, AutomaticProcessingAppliesOnceTheImageHasLoaded)
{
    startAsPlugin({ "-VXShouldProcessAutomatically" });
    ASSERT_TRUE(waitFor([&] { return terminations > 0; }));
    EXPECT_TRUE(manager->isEditEnded());
    EXPECT_EQ(cancelTerminations, 0);
    EXPECT_TRUE(topbar->pluginApplyButton()->isEnabled()) << "an automatic apply has no sender to disable";
    EXPECT_NE(bytesOf(handOver), original) << "the file was rewritten";
    EXPECT_EQ(gfx::ImageType::detect(bytesOf(handOver)), gfx::ImageType::JPEG);
}

// A hand-over file whose format cannot be written (here a camera raw file put in its place)
// is never overwritten in another format: the user is told, the host hears nothing, and
// Cancel still works.
TEST_F(TopbarPluginTest, AFailedWriteAlertsOnceAndLeavesCancel)
{
    startAsPlugin();
    std::string error;
    ASSERT_TRUE(base::FileManager::removeItem(handOver, &error)) << error;
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("raw/IMG_1361.dng"), handOver, &error)) << error;
    const auto raw = bytesOf(handOver);

    topbar->pluginApplyButton()->performClick();
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front().message, "Image cannot be saved");
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(manager->isEditEnded()) << "a failure is never reported as an applied edit";
    EXPECT_FALSE(topbar->pluginApplyButton()->isEnabled());
    EXPECT_TRUE(topbar->pluginCancelButton()->isEnabled());
    EXPECT_EQ(bytesOf(handOver), raw);

    topbar->pluginCancelButton()->performClick();
    EXPECT_TRUE(manager->isEditEnded());
    EXPECT_EQ(cancelTerminations, 1);
}

TEST_F(TopbarPluginTest, OutsidePluginModeThereIsNoApplyOrCancel)
{
    doc = openImage(handOver);
    topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
    ASSERT_TRUE(topbar);
    EXPECT_FALSE(topbar->pluginApplyButton());
    EXPECT_FALSE(topbar->applyCancelContainer());
}

#ifdef SOLVANE_BRIDGE_EXECUTABLE
// A host keeps the editing state of an earlier run (the photo with its exposure raised) and
// asks, through the command-line bridge, for automatic processing: the application starts
// on its own, applies the state and ends, and the bridge returns with the edit in the file.
TEST_F(TopbarPluginTest, TheBridgeGetsTheEditBackInTheFilesOwnFormat)
{
    doc = openImage(handOver);
    brighten();
    std::string error;
    auto wrapper = doc->fileWrapperOfType("com.solvane.slvn", false, true, &error);
    ASSERT_TRUE(wrapper) << error;
    auto state = wrapper->serializedRepresentation(&error);
    ASSERT_TRUE(state) << error;
    const std::string statePath = root + "/state.slvnstate";
    ASSERT_TRUE(base::FileManager::writeAtomically(statePath, *state, &error)) << error;
    doc->close();
    base::RunLoop::main().runUntilIdle();
    const double before = meanLevel(handOver);

    base::Task bridge(std::vector<std::string> { SOLVANE_BRIDGE_EXECUTABLE, handOver, "-VXPresetPath", statePath,
                                                 "-VXShouldProcessAutomatically", "-VXWait", "-VXAppBundlePath",
                                                 SOLVANE_APP_BUNDLE });
    auto environment = base::Task::currentEnvironment();
    environment.erase("DISPLAY");
    environment.erase("WAYLAND_DISPLAY");
    environment["HOME"] = root;
    bridge.setEnvironment(environment);
    auto result = bridge.runAndCapture({}, 120.0);
    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    EXPECT_EQ(gfx::ImageType::detect(bytesOf(handOver)), gfx::ImageType::JPEG);
    EXPECT_GT(meanLevel(handOver), before + 0.05) << "the host's file carries the stored edit";
}
#endif

struct ProfileRow {
    const char* name;
    const char* profile;
    int code;
};

class TopbarPluginProfileTest : public ::testing::TestWithParam<ProfileRow> { };

TEST_P(TopbarPluginProfileTest, ProfileNameChoosesTheRenderColourSpace)
{
    EXPECT_EQ(VXTopbarViewController::colorSpaceCodeForProfileName(GetParam().profile), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Profiles, TopbarPluginProfileTest,
                         ::testing::Values(ProfileRow { "AdobeRGB", "Adobe RGB (1998)", 2 },
                                           ProfileRow { "sRGB", "sRGB IEC61966-2.1", 1 },
                                           ProfileRow { "ProPhoto", "ProPhoto RGB", 3 },
                                           ProfileRow { "DisplayP3", "Display P3", 4 },
                                           ProfileRow { "DCIP3", "DCI-P3 D65", 4 },
                                           ProfileRow { "Grey", "Generic Gray Gamma 2.2 Profile", 0 },
                                           ProfileRow { "None", "", 0 },
                                           ProfileRow { "AdobeBeforeSRGB", "Adobe sRGB mix", 2 },
                                           ProfileRow { "LowerCase", "my srgb", 1 }),
                         [](const auto& info) { return std::string(info.param.name); });

struct TypeRow {
    const char* name;
    const char* fileName;
    const char* contentFrom; // a test file copied in, or nullptr for no file
    std::string engineType;
    std::string expected;
};

class TopbarPluginTypeTest : public ::testing::TestWithParam<TypeRow> { };

TEST_P(TopbarPluginTypeTest, TheHandOverFileKeepsItsOwnFormat)
{
    const auto& row = GetParam();
    std::string dir = base::FileManager::makeTemporaryDirectory("solvane-handover-");
    std::string path = dir + "/" + row.fileName;
    if (row.contentFrom) {
        ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata(row.contentFrom), path));
    }
    EXPECT_EQ(VXTopbarViewController::handOverType(path, row.engineType, false), row.expected);
    base::FileManager::removeItem(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Types, TopbarPluginTypeTest,
    ::testing::Values(TypeRow { "JpegContent", "a.jpg", "photos/DSCN0010.jpg", gfx::ImageType::JPEG, gfx::ImageType::JPEG },
                      TypeRow { "TifPathWithJpegEngineType", "a.tif", "photos/BSG1.tiff", gfx::ImageType::JPEG,
                                gfx::ImageType::TIFF },
                      TypeRow { "TiffContentUnderAJpgName", "a.jpg", "photos/BSG1.tiff", gfx::ImageType::JPEG,
                                gfx::ImageType::TIFF },
                      TypeRow { "RawContentIsNotRewritten", "a.dng", "raw/IMG_1361.dng", gfx::ImageType::TIFF, "" },
                      TypeRow { "NoFileTifPath", "a.tif", nullptr, gfx::ImageType::PNG, gfx::ImageType::TIFF },
                      TypeRow { "NoFileNoEngineType", "a.png", nullptr, "", gfx::ImageType::TIFF },
                      TypeRow { "NoFilePngPath", "a.png", nullptr, gfx::ImageType::JPEG, gfx::ImageType::PNG }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
