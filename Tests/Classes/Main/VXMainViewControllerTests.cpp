#include "MainTestSupport.h"

#include "Application/UserStories/OpenImageView/VXOpenImageController.h"
#include "Application/UserStories/Preview/VXPreviewProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Service/Settings/VXBrushSettings.h"
#include "VXHistoryManager.h"
#include "Document/FileWrapper.h"
#include "VXIPEffectsProvider.h"
#include "VXAbstractButton.h"
#include "VXSPluginModeManager.h"
#include "VXImageLayerProtocol.h"

namespace {

class VXMainViewTest : public MainWindowTest { };

TEST_F(VXMainViewTest, PhotoWindowPlacesEveryContainerAroundTheCanvas)
{
    auto doc = openImage(writePNG(120, 80, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    auto wc = windowControllerOf(doc);
    auto main = mainViewOf(doc);
    ASSERT_TRUE(wc && main);
    EXPECT_EQ(wc->window(), doc->appState()->currentWindow());
    EXPECT_TRUE(main->previewHandler());
    EXPECT_TRUE(main->toolHandler());
    EXPECT_TRUE(main->presetHandler());
    EXPECT_TRUE(main->optionHandler());
    EXPECT_TRUE(main->navigationToolHandler());
    EXPECT_TRUE(wc->topbarController());
    EXPECT_FALSE(main->openImageHandler());

    main->contentView()->layoutSubtreeIfNeeded();
    auto canvas = main->previewContainer()->frame();
    auto side = main->toolContainer()->frame();
    auto strip = main->navigationToolContainer()->frame();
    auto option = main->optionContainer()->frame();
    auto presets = main->presetContainer()->frame();
    auto bounds = main->contentView()->bounds();
    // Tool strip left, side panel right, option bar on top, canvas between them.
    EXPECT_DOUBLE_EQ(strip.minX(), 0);
    EXPECT_DOUBLE_EQ(canvas.minX(), strip.maxX());
    EXPECT_DOUBLE_EQ(canvas.maxX(), side.minX());
    EXPECT_DOUBLE_EQ(side.maxX(), bounds.maxX());
    EXPECT_DOUBLE_EQ(option.maxY(), bounds.maxY());
    EXPECT_DOUBLE_EQ(canvas.maxY(), option.minY());
    // The presets strip shows or hides as the app state says; the canvas ends on its top
    // and the side panel's bottom gap equals its height while it shows.
    EXPECT_DOUBLE_EQ(canvas.minY(), presets.maxY());
    bool presetsShown = doc->appState()->presetsVisible();
    EXPECT_DOUBLE_EQ(side.minY(), presetsShown ? presets.height() : 0);
    EXPECT_EQ(presets.minY() >= 0, presetsShown);
}

TEST_F(VXMainViewTest, SidePanelListsShowTheLoadedImageAndFollowItsChanges)
{
    // The side panel is made with the document's processor, before the image is in it.
    auto doc = openImage(writePNG(120, 80, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto side = std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler());
    ASSERT_TRUE(side);
    auto layers = std::dynamic_pointer_cast<VXLayerListViewController>(side->layersList);
    auto filters = std::dynamic_pointer_cast<VXAdjustListViewController>(side->adjusterList);
    ASSERT_TRUE(layers && filters);
    auto processor = doc->imageProcessor();
    ASSERT_EQ(processor->layers().size(), 1u);
    ASSERT_EQ(layers->rows().size(), 1u);

    // A filter on the image's layer shows in the filter list; a new layer in the layers list.
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(
        "KAVOExposureEffect", false);
    processor->activeLayer()->addLayer(filter);
    finishAnimations();
    ASSERT_FALSE(filters->headers().empty());
    EXPECT_EQ(filters->headers().front()->layer(), filter);
    processor->createLayer();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(layers->rows().size(), 2u);
}

TEST_F(VXMainViewTest, OverlappingSlidesKeepAnimatingAndFixTheGapOnlyAtTheLastEnd)
{
    auto doc = openImage(writePNG(120, 80, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    // The app state's setters announce the change; the main view slides the panel.
    state->setAdjustersVisible(true, false);
    state->setPresetsVisible(false, false);
    finishAnimations();
    ASSERT_DOUBLE_EQ(main->toolContainerBottomConstraint()->constant(), 0);

    // The side panel starts hiding, then the presets strip starts showing.
    state->setAdjustersVisible(false, false);
    state->setPresetsVisible(true, false);
    EXPECT_TRUE(state->animating());
    EXPECT_EQ(main->adjustPanelAnimating(), 1u);
    EXPECT_EQ(main->presetsPanelAnimating(), 1u);
    EXPECT_DOUBLE_EQ(main->toolContainerBottomConstraint()->constant(), 0);

    // The side panel's slide ends first: the gap waits for the presets strip.
    clock->advance(0.05);
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(main->toolContainerBottomConstraint()->constant(), 0);

    finishAnimations();
    EXPECT_FALSE(state->animating());
    EXPECT_EQ(main->adjustPanelAnimating(), 0u);
    EXPECT_EQ(main->presetsPanelAnimating(), 0u);
    EXPECT_DOUBLE_EQ(main->toolContainerBottomConstraint()->constant(), main->presetContainer()->bounds().height());
    EXPECT_DOUBLE_EQ(main->presetsContainerBottomSpaceConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(main->adjustersContainerRightSpaceConstraint()->constant(),
                     -main->toolContainer()->frame().width());
}

TEST_F(VXMainViewTest, PresetsSlideHoldsTheTransitButTheSidePanelSlideDoesNot)
{
    auto doc = openImage(writePNG(120, 80, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    for (bool presets : { true, false }) {
        SCOPED_TRACE(presets ? "presets strip" : "side panel");
        unsigned target = presets ? kVXModeBrush : kVXModeMain;
        bool slid = false;
        auto token = base::NotificationCenter::defaultCenter().addObserver(
            kVXTransitPreEnterNotification, state, [&](const base::Notification&) {
                if (slid)
                    return;
                slid = true;
                if (presets)
                    main->adjustPresetsVisibility(!state->presetsVisible(), true);
                else
                    main->adjustAdjustersVisibility(!state->adjustersVisible(), true);
            });
        state->transitStart(target);
        state->transitRelease("test");
        base::RunLoop::main().runUntilIdle();
        // Leaving a tool mode first waits for the option bar to fade the tool's panel out.
        for (int i = 0; i < 40 && !slid; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
        ASSERT_TRUE(slid);
        if (presets)
            EXPECT_EQ(state->currentMode(), kVXModeTransit);
        else
            EXPECT_EQ(state->currentMode(), target);
        finishAnimations();
        EXPECT_EQ(state->currentMode(), target);
    }
}

struct VisibilityCase {
    const char* name;
    bool presets; // the presets strip, else the side panel
    bool progressSheet;
    bool towardsWelcome;
    bool animated;
};

class VXVisibilityRequestTest : public MainWindowTest, public ::testing::WithParamInterface<VisibilityCase> { };

TEST_P(VXVisibilityRequestTest, SlidesOnlyWithoutAProgressSheetAndThePresetsNotTowardsTheWelcomeScreen)
{
    const auto& row = GetParam();
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    auto window = windowControllerOf(doc)->window();
    state->setPresetsVisible(false, false);
    state->setAdjustersVisible(false, false);
    finishAnimations();

    if (row.progressSheet)
        VXProgress::beginProgressForWindow(window);
    if (row.towardsWelcome)
        state->transitStart(kVXModeWelcomeScreen);
    if (row.presets)
        state->setPresetsVisible(true, false);
    else
        state->setAdjustersVisible(true, false);
    const bool sliding = main->presetsPanelAnimating() + main->adjustPanelAnimating() > 0;
    const double offset = row.presets ? main->presetsContainerBottomSpaceConstraint()->constant()
                                      : main->adjustersContainerRightSpaceConstraint()->constant();
    EXPECT_EQ(sliding, row.animated);
    if (!row.animated) {
        EXPECT_DOUBLE_EQ(offset, 0);
    }

    if (row.progressSheet)
        VXProgress::endProgressForWindow(window);
    if (row.towardsWelcome) {
        state->transitRelease("test");
        finishAnimations();
        return; // the welcome screen's own layout follows
    }
    finishAnimations();
    EXPECT_DOUBLE_EQ(row.presets ? main->presetsContainerBottomSpaceConstraint()->constant()
                                 : main->adjustersContainerRightSpaceConstraint()->constant(),
                     0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, VXVisibilityRequestTest,
    ::testing::Values(VisibilityCase { "presets", true, false, false, true },
                      VisibilityCase { "sidePanel", false, false, false, true },
                      VisibilityCase { "presetsUnderProgressSheet", true, true, false, false },
                      VisibilityCase { "sidePanelUnderProgressSheet", false, true, false, false },
                      VisibilityCase { "presetsTowardsWelcome", true, false, true, false },
                      VisibilityCase { "sidePanelTowardsWelcome", false, false, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

struct MaskCase {
    const char* name;
    unsigned mode;
    bool brushShowsMask;
    bool shown;
};

class VXMaskOverlayTest : public MainWindowTest, public ::testing::WithParamInterface<MaskCase> { };

TEST_P(VXMaskOverlayTest, MaskShowsOnlyInTheMaskPaintingModes)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    state->setCurrentMode(GetParam().mode);
    doc->imageProcessor()->setShowMask(!GetParam().shown);
    state->brushSettings()->setShowMask(GetParam().brushShowsMask);
    main->validateMaskVisibility({});
    EXPECT_EQ(doc->imageProcessor()->showMask(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Modes, VXMaskOverlayTest,
                         ::testing::Values(MaskCase { "brush", kVXModeBrush, true, true },
                                           MaskCase { "linear", kVXModeGradient, true, true },
                                           MaskCase { "radial", kVXModeRadialGradient, true, true },
                                           MaskCase { "brushMaskOff", kVXModeBrush, false, false },
                                           MaskCase { "main", kVXModeMain, true, false },
                                           MaskCase { "clone", kVXModeCloneAndStamp, true, false },
                                           MaskCase { "erase", kVXModeErase, true, false },
                                           MaskCase { "crop", kVXModeCrop, true, false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXMainViewTest, EditedMarkFollowsTheHistoryOfAPackageReadIntoTheWelcomeWindow)
{
    // A saved package of an edited photograph.
    std::string package;
    {
        auto source = openImage(writePNG(96, 64, "photo.png"));
        ASSERT_FALSE(source->isClosed());
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(
            "KAVOExposureEffect", false);
        ASSERT_TRUE(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(0.8);
        source->imageProcessor()->activeLayer()->addLayer(filter);
        base::RunLoop::main().runUntilIdle();
        source->ownHistoryManager()->saveCurrentSatateIfNeaded();
        package = root + "/edit.slvn";
        std::string error;
        auto wrapper = source->fileWrapperOfType(VXDocument::kPackageDocumentType, &error);
        ASSERT_TRUE(wrapper) << error;
        ASSERT_TRUE(wrapper->writeToPath(package, &error)) << error;
        source->close();
        base::RunLoop::main().runUntilIdle();
    }

    auto doc = makeWelcomeDocument();
    auto window = windowControllerOf(doc)->window();
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeWelcomeScreen);
    auto before = doc->historyManager();
    std::string error;
    ASSERT_TRUE(doc->readFromURL(package, VXDocument::kPackageDocumentType, &error)) << error;
    auto manager = doc->historyManager();
    ASSERT_NE(manager, before);
    // The read package's image loads in the welcome window (once the welcome screen has
    // faded out) and its history is restored.
    ASSERT_TRUE(waitFor([&] {
        clock->advance(0.05);
        return doc->imageProcessor() && !doc->isLoading() && doc->appState()->currentMode() == kVXModeMain;
    }));
    ASSERT_EQ(doc->historyManager(), manager);
    ASSERT_GE(manager->levelsOfHistory(), 1);
    EXPECT_FALSE(window->isDocumentEdited());

    // The read history's saved level moves away from the current one and back: the
    // window's edited mark follows the new manager.
    int current = manager->currentLevelOfHistory();
    manager->setLastSavedLevel(current + 1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(window->isDocumentEdited());
    manager->setLastSavedLevel(current);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(window->isDocumentEdited());
}

TEST_F(VXMainViewTest, WelcomeScreenShowsWithoutImageAndFadesOutBeforeTheTransitEnds)
{
    auto doc = makeWelcomeDocument();
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    EXPECT_EQ(state->currentMode(), kVXModeWelcomeScreen);
    auto welcome = main->openImageHandler();
    ASSERT_TRUE(welcome);
    auto view = welcome->contentView();
    EXPECT_EQ(view->superview(), main->previewContainer());
    // No image: no side panel, presets or option bar panels.
    EXPECT_FALSE(main->toolHandler());
    EXPECT_FALSE(main->presetHandler());

    state->transitStart(kVXModeMain);
    state->transitRelease("test");
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), kVXModeTransit);
    EXPECT_TRUE(main->openImageHandler());
    finishAnimations();
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_FALSE(main->openImageHandler());
    EXPECT_FALSE(view->superview());
}

struct PluginHostCase {
    const char* name;
    const char* owner;
    bool cropButtonShown;
};

class VXPluginModeWindowTest : public MainWindowTest, public ::testing::WithParamInterface<PluginHostCase> { };

TEST_P(VXPluginModeWindowTest, NoWelcomeScreenOrOnboardingAndAWiderWindow)
{
    VXDocument::setPluginModeManager(
        std::make_shared<VXSPluginModeManager>(std::vector<std::string> { GetParam().owner, "-VXPluginMode" }));
    VXDocument::setOnboardingAlreadyShownProvider([] { return false; });
    int onboardings = 0;
    VXMainViewController::setOnboardingStarter([&](VXMainViewController&) { ++onboardings; });

    // An image-less window, which outside plug-in mode shows the welcome screen.
    auto doc = makeWelcomeDocument();
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    EXPECT_NE(state->currentMode(), kVXModeWelcomeScreen);
    EXPECT_NE(state->currentMode(), kVXModeOnboarding);
    main->openImageShow(true);
    finishAnimations();
    EXPECT_FALSE(main->openImageHandler());
    EXPECT_EQ(onboardings, 0);
    EXPECT_DOUBLE_EQ(windowControllerOf(doc)->window()->minSize().width, 900 + 100);

    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(main->navigationToolHandler());
    ASSERT_TRUE(strip);
    EXPECT_EQ(!strip->cropButton()->isHidden(), GetParam().cropButtonShown);
    VXMainViewController::setOnboardingStarter({});
}

INSTANTIATE_TEST_SUITE_P(Hosts, VXPluginModeWindowTest,
                         ::testing::Values(PluginHostCase { "photoshop", "-VXPhotoshopPluginOwner", false },
                                           PluginHostCase { "elements", "-VXElementsPluginOwner", false },
                                           PluginHostCase { "lightroom", "-VXLightroomPluginOwner", true }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXMainViewTest, ImageFullScreenHidesEveryToolAndLeavingRestoresTheKeptOnes)
{
    auto doc = openImage(writePNG(120, 80, "photo.png"));
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    auto state = doc->appState();
    state->setAdjustersVisible(true, false);
    state->setPresetsVisible(false, false);
    finishAnimations();

    state->setImageFullScreen(true);
    base::RunLoop::main().runUntilIdle();
    EXPECT_LT(main->adjustersContainerRightSpaceConstraint()->constant(), 0);
    EXPECT_LT(main->navigationToolContainerTrailingConstraint()->constant(), 0);
    EXPECT_LT(main->modeContainerTopSpaceConstraint()->constant(), 0);
    EXPECT_LT(main->presetsContainerBottomSpaceConstraint()->constant(), 0);
    EXPECT_EQ(main->adjustPanelAnimating() + main->presetsPanelAnimating(), 0u);

    state->setImageFullScreen(false);
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(main->adjustersContainerRightSpaceConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(main->navigationToolContainerTrailingConstraint()->constant(), 0);
    EXPECT_DOUBLE_EQ(main->modeContainerTopSpaceConstraint()->constant(), 0);
    EXPECT_LT(main->presetsContainerBottomSpaceConstraint()->constant(), 0);
}

} // namespace
