#include "DocumentTestSupport.h"

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "VXPresetModelProtocol.h"

#include <filesystem>

namespace {

class VXDocumentLoadTest : public DocumentTest { };

int countPosts(const std::string& name, const base::ObjectPtr& object, std::vector<base::ObservationToken>& tokens,
               int& counter)
{
    tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(name, object,
                                                                           [&counter](const base::Notification&) {
                                                                               ++counter;
                                                                           }));
    return counter;
}

TEST_F(VXDocumentLoadTest, JpegLoadsRendersAndAnnouncesOnce)
{
    int didLoad = 0, processorMade = 0;
    std::vector<base::ObservationToken> tokens;
    countPosts(kVXDocumentDidLoad, nullptr, tokens, didLoad);
    countPosts(kVXMainModelProcessorDidChangeNotification, nullptr, tokens, processorMade);

    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_FALSE(doc->isClosed());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(didLoad, 1);
    EXPECT_EQ(processorMade, 1);
    ASSERT_TRUE(doc->imageProcessor());
    EXPECT_GT(doc->imageProcessor()->imageSize().width, 50);
    EXPECT_TRUE(doc->processedThumbnail());
    EXPECT_EQ(doc->originalImageName(), "DSCN0010.jpg");
    // The transit finished in the main mode and the loading sheet is gone.
    EXPECT_EQ(doc->appState()->currentMode(), kVXModeMain);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
    EXPECT_FALSE(doc->isDocumentEdited());

    // The window's canvas shows the processor's render.
    auto windowController = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
    ASSERT_TRUE(windowController);
    auto main = std::dynamic_pointer_cast<VXMainViewController>(windowController->contentViewController());
    auto canvas = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(waitFor([&] { return canvas->imageView() && canvas->imageView()->previewImage(); }));
    auto shown = canvas->imageView()->previewImage()->CGImage();
    auto size = doc->imageProcessor()->imageSize();
    EXPECT_NEAR(double(shown.pixelWidth()) / shown.pixelHeight(), size.width / size.height, 0.02);

    // The installation check runs once, 0.4 s after the load.
    EXPECT_EQ(installationChecks, 0);
    clock->advance(0.5);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(installationChecks, 1);
    EXPECT_EQ(didLoad, 1);
}

std::vector<std::string> badFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(testpaths::testdata("bad")))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class VXDocumentBadFileTest : public DocumentTest, public ::testing::WithParamInterface<std::string> { };

TEST_P(VXDocumentBadFileTest, AlertNamesFileAndNothingStaysOpenOrArmed)
{
    // What the engine makes of the file decides the path; the document must then close
    // cleanly with the alert. A file the decoder recovers an image from is not this case.
    bool decoded = false, answered = false;
    auto probe = VXKavoProcessor::create();
    probe->loadImageFromURL(testpaths::testdata("bad/" + GetParam()), [&](auto image, auto) {
        decoded = image != nullptr;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    if (decoded)
        GTEST_SKIP() << "the decoder recovers an image from this file";

    auto doc = openImage(testpaths::testdata("bad/" + GetParam()));
    ASSERT_TRUE(doc->isClosed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The file \"" + GetParam() + "\" could not be opened.");
    EXPECT_NE(alerts[0].informative.find("doesn\u2019t recognize"), std::string::npos);
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_TRUE(controller->documents().empty());
    EXPECT_FALSE(doc->hasPendingDenoisingRetitle());
    EXPECT_FALSE(VXProgress::isProgressSheetStarted());
    EXPECT_TRUE(ui::Application::shared()->windows().empty());
    // The open panel returns 0.1 s later; nothing else fires on the closed document.
    clock->advance(0.1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(openPanels, 1);
    clock->advance(20);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(openPanels, 1);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(installationChecks, 0);
}

INSTANTIATE_TEST_SUITE_P(BadFiles, VXDocumentBadFileTest, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

struct SizeCase {
    const char* name;
    int width, height;
    bool loads;
};

class VXDocumentSizeTest : public DocumentTest, public ::testing::WithParamInterface<SizeCase> { };

TEST_P(VXDocumentSizeTest, SmallestSideMustBeFifty)
{
    const auto& c = GetParam();
    auto doc = openImage(writePNG(c.width, c.height, std::string(c.name) + ".png"));
    if (c.loads) {
        EXPECT_FALSE(doc->isClosed());
        EXPECT_TRUE(alerts.empty());
        return;
    }
    EXPECT_TRUE(doc->isClosed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Incorrect image size");
    EXPECT_EQ(alerts[0].informative, "The minimum image size is 50x50 pixels.");
}

INSTANTIATE_TEST_SUITE_P(Sizes, VXDocumentSizeTest,
                         ::testing::Values(SizeCase { "narrow49x1000", 49, 1000, false },
                                           SizeCase { "low1000x49", 1000, 49, false },
                                           SizeCase { "square50x50", 50, 50, true }),
                         [](const auto& info) { return std::string(info.param.name); });

// A baseline TIFF of 8-bit RGB rows, one strip a row, its directory before its pixels (as a
// metadata writer leaves it): cut short, the rows before the cut are all that can be read.
std::vector<uint8_t> tiffWithDirectoryFirst(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    const uint32_t entries = 10, directory = 8, bits = directory + 2 + entries * 12 + 4;
    const uint32_t offsets = bits + 6, counts = offsets + 4 * height, pixels = counts + 4 * height;
    out = { 'I', 'I', 42, 0 };
    u32(directory);
    u16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { u16(tag); u16(type); u32(count); u32(value); };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bits);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, height, offsets);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, 1);
    entry(279, 4, height, counts);
    entry(284, 3, 1, 1);
    u32(0);
    for (int sample = 0; sample < 3; ++sample) u16(8);
    for (uint32_t y = 0; y < height; ++y) u32(pixels + y * width * 3);
    for (uint32_t y = 0; y < height; ++y) u32(width * 3);
    for (uint32_t i = 0; i < width * height * 3; ++i) out.push_back(uint8_t(i * 7));
    return out;
}

// The rows a TIFF cut short still holds are not its size: the file is what cannot be opened,
// not a picture too small.
TEST_F(VXDocumentLoadTest, ATiffCutShortCannotBeOpened)
{
    const std::vector<uint8_t> whole = tiffWithDirectoryFirst(200, 200);
    const std::string path = root + "/cut.tiff";
    const size_t rowsKept = 20;
    const size_t header = whole.size() - 200 * 200 * 3;
    ASSERT_TRUE(base::FileManager::writeAtomically(
        path, std::string_view(reinterpret_cast<const char*>(whole.data()), header + rowsKept * 200 * 3)));
    auto doc = openImage(path);
    EXPECT_TRUE(doc->isClosed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The file \"cut.tiff\" could not be opened.");
    EXPECT_NE(alerts[0].informative.find("doesn\u2019t recognize"), std::string::npos) << alerts[0].informative;
}

TEST_F(VXDocumentLoadTest, OnboardingOnlyAnnouncesThenFirstRunPresetIsAppliedOnce)
{
    VXDocument::setOnboardingAlreadyShownProvider([] { return false; });
    int installed = 0;
    VXDocument::setPresetInstaller([&](const auto& preset, const auto& processor) {
        ++installed;
        EXPECT_EQ(preset->name(), "Image Enhancer");
        VXDocument::setPresetInstaller({});
        VXDocument::installLayersCreatedWithPreset(preset, processor);
    });
    auto doc = std::make_shared<VXDocument>();
    controller->addDocument(doc);
    auto state = doc->appState();
    state->setCurrentMode(kVXModeOnboarding);
    doc->makeWindowControllers();

    std::vector<base::Value> announced;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXOnboardingAutoCompleteNotification, state, [&](const base::Notification& n) { announced.push_back(n.userInfo); });
    doc->setURL(testpaths::testdata("photos/DSCN0010.jpg"), std::string("ImageType"));
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0]["typeName"].asString(), "ImageType");
    EXPECT_FALSE(doc->imageProcessor());

    // The onboarding screen starts the transit with a level chosen, then the document.
    state->setUserLevel(1);
    state->transitStart(kVXModeMain);
    doc->startApp();
    ASSERT_TRUE(waitFor([&] { return state->currentMode() == kVXModeMain && !doc->isLoading(); }));
    EXPECT_EQ(installed, 1);
    auto history = doc->historyManager();
    bool named = false;
    for (int level = 0; level < history->levelsOfHistory(); ++level)
        named = named || history->actionNameOfLevel(level) == "Preset Image Enhancer: Activated";
    EXPECT_TRUE(named);
    size_t layers = 0;
    for (const auto& layer : doc->imageProcessor()->layers())
        layers += layer->subLayers().size();
    EXPECT_GE(layers, 3u);
    // The preset reached the layer through the preset helpers: marked with its identifier.
    EXPECT_EQ(doc->imageProcessor()->activeLayer()->presetUUID(), "basic-image-enhancer");

    // Later transits into the main mode leave it alone.
    for (unsigned mode : { kVXModeBrush, kVXModeMain }) {
        state->transitStart(mode);
        state->transitRelease("test");
        ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == mode; })) << mode;
    }
    EXPECT_EQ(installed, 1);
}

TEST_F(VXDocumentLoadTest, EditedFromHistoryLevelsButNeverInPluginMode)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_FALSE(doc->isClosed());
    EXPECT_FALSE(doc->isDocumentEdited());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    ASSERT_TRUE(filter);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    base::RunLoop::main().runUntilIdle();
    doc->ownHistoryManager()->saveCurrentSatateIfNeaded();
    EXPECT_TRUE(doc->isDocumentEdited());

    // A tool's alternate history is never consulted.
    auto alternate = std::make_shared<VXHistoryManager>();
    doc->setAlternateHistoryManager(alternate);
    EXPECT_EQ(doc->historyManager(), alternate);
    EXPECT_TRUE(doc->isDocumentEdited());
    doc->setAlternateHistoryManager(nullptr);

    VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(
        std::vector<std::string> { testpaths::testdata("photos/DSCN0010.jpg"), "-VXLightroomPluginOwner", "-VXPluginMode" }));
    EXPECT_FALSE(doc->isDocumentEdited());
}

struct NameCase {
    const char* name;
    std::vector<std::string> arguments; // plug-in launch arguments; empty: standalone
    std::string fileType, fileURL, url;
    std::string title;
    std::optional<std::string> imageName;
};

class VXDocumentDisplayNameTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(VXDocumentDisplayNameTest, TitleAndImageName)
{
    const auto& c = GetParam();
    // The hand-over image must exist: every path lies in a private folder.
    std::string folder = base::FileManager::makeTemporaryDirectory("solvane-names-");
    std::vector<std::string> arguments = c.arguments;
    auto local = [&](const std::string& p) { return p.empty() || p[0] != '/' ? p : folder + p; };
    if (!arguments.empty()) {
        arguments[0] = local(arguments[0]);
        base::FileManager::createDirectory(arguments[0].substr(0, arguments[0].find_last_of('/')), true);
        base::FileManager::writeAtomically(arguments[0], std::string_view("x"));
    }
    VXSPluginModeManager manager(arguments);
    base::FileManager::removeItem(folder);
    ASSERT_TRUE(manager.argumentsError().empty()) << manager.argumentsError();
    auto names = VXDocument::displayNamesForURL(local(c.url), c.fileType, local(c.fileURL), &manager);
    EXPECT_EQ(names.title, c.title);
    EXPECT_EQ(names.originalImageName, c.imageName);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, VXDocumentDisplayNameTest,
    ::testing::Values(
        NameCase { "standaloneImage", {}, "ImageType", "", "/p/photo.jpg", "photo.jpg", std::nullopt },
        NameCase { "standalonePackageUsesItsOwnName", {}, "com.solvane.slvn", "/d/edit.slvn", "/p/photo.jpg", "edit.slvn",
                   std::nullopt },
        NameCase { "lightroomTifBecomesTiff",
                   { "/lr/photo.tif", "-VXLightroomPluginOwner", "-VXPluginMode" },
                   "ImageType", "", "/lr/photo.tif", "photo.tiff", std::string("photo.tiff") },
        NameCase { "lightroomTifUpperCase",
                   { "/lr/photo.TIF", "-VXLightroomPluginOwner", "-VXPluginMode" },
                   "ImageType", "", "/lr/photo.TIF", "photo.tiff", std::string("photo.tiff") },
        NameCase { "lightroomWithNameKeepsTitle",
                   { "/lr/photo.tif", "-VXPluginOriginalImageName", "Beach.dng", "-VXLightroomPluginOwner", "-VXPluginMode" },
                   "ImageType", "", "/lr/photo.tif", "photo.tif", std::string("Beach.dng") },
        NameCase { "photoshopTakesHandOverExtension",
                   { "/ps/tmp123.psd", "-VXPluginOriginalImageName", "Portrait.jpg", "-VXPhotoshopPluginOwner",
                     "-VXPluginMode" },
                   "ImageType", "", "/ps/tmp123.psd", "Portrait.psd", std::string("Portrait.psd") },
        NameCase { "elementsWithoutNameKeepsTitle",
                   { "/pse/tmp.tif", "-VXElementsPluginOwner", "-VXPluginMode" },
                   "ImageType", "", "/pse/tmp.tif", "tmp.tif", std::string("") },
        NameCase { "apertureTakesName",
                   { "/ap/x.tif", "-VXPluginOriginalImageName", "IMG_1.jpg", "-VXAperturePluginOwner", "-VXPluginMode" },
                   "ImageType", "", "/ap/x.tif", "x.tif", std::string("IMG_1.jpg") }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct SheetCase {
    const char* name;
    std::uint64_t presentationOptions;
    int sheets;
};

class VXDocumentLoadingSheetTest : public DocumentTest, public ::testing::WithParamInterface<SheetCase> { };

// In full screen a load shorter than two seconds shows no sheet; otherwise the sheet shows
// at once and ends with the load.
TEST_P(VXDocumentLoadingSheetTest, SheetOnlyWhenDue)
{
    ui::Application::shared()->setPresentationOptions(GetParam().presentationOptions);
    int begun = 0, ended = 0;
    auto a = base::NotificationCenter::defaultCenter().addObserver(VXProgressStartProgressForWindow, nullptr,
                                                                   [&](const base::Notification&) { ++begun; });
    auto b = base::NotificationCenter::defaultCenter().addObserver(VXProgressEndProgressForWindow, nullptr,
                                                                   [&](const base::Notification&) { ++ended; });
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_FALSE(doc->isClosed());
    clock->advance(3);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(begun, GetParam().sheets);
    EXPECT_EQ(ended, GetParam().sheets);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
}

INSTANTIATE_TEST_SUITE_P(Presentation, VXDocumentLoadingSheetTest,
                         ::testing::Values(SheetCase { "windowed", 0, 1 }, SheetCase { "fullScreen", 0x400, 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
