#include "Common/QWCommon.h"

#include "Bundle.h"
#include "Modal/Alert.h"
#include "Modal/OpenPanel.h"
#include "NotificationCenter.h"
#include "RowName.h"
#include "TestPaths.h"
#include "UITestEnvironment.h"
#include "UserDefaults.h"
#include "Common/VXAccessibility.h"
#include "VXAbstractButton.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXQSuperPopoverController.h"
#include "VXSEventLog.h"
#include "VXSingleSliderPopoverController.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace {

gfx::Color grey(double white, double alpha = 1)
{
    return gfx::Color::fromCalibratedRGBA(white, white, white, alpha);
}

std::string makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qwcommon-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// --- The shared alert

TEST(QWCommonAlert, TypeZeroHasTheImageSizeTextsShownByTheAlert)
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(QWCommon::messageTextForAlertType(0));
    alert->setInformativeText(QWCommon::informativeTextForAlertType(0));
    alert->addButtonWithTitle("OK");
    std::string shownMessage, shownInfo;
    ui::Alert::setTestResponder([&](const ui::Alert& shown) {
        shownMessage = shown.messageText();
        shownInfo = shown.informativeText();
        return 0;
    });
    alert->runModal();
    ui::Alert::setTestResponder(nullptr);
    EXPECT_EQ(shownMessage, "Incorrect image size");
    EXPECT_EQ(shownInfo, "The minimum image size is 50x50 pixels.");
}

TEST(QWCommonAlert, OtherTypesHaveNoText)
{
    for (unsigned type : { 1u, 2u, 99u }) {
        EXPECT_EQ(QWCommon::messageTextForAlertType(type), "") << type;
        EXPECT_EQ(QWCommon::informativeTextForAlertType(type), "") << type;
    }
}

// --- Styles

// The dark popover follows the workspace's transparency rule: translucent grey 23 unless
// the user asked to reduce transparency (or the desktop cannot tell: translucent).
TEST(QWCommonStyle, DarkPopoverFollowsTheWorkspaceTransparencySetting)
{
    setReduceTransparencyReporter({}); // the desktop cannot tell
    auto translucent = QWCommon::popoverWithDarkStyleSettings();
    EXPECT_EQ(translucent->color, grey(0.09019607843137255, 0.7));
    EXPECT_EQ(translucent->borderColor, grey(0.23529411764705882, 1));
    EXPECT_EQ(translucent->borderWidth, 1);
    EXPECT_EQ(translucent->cornerRadius, 4);
    EXPECT_EQ(translucent->arrowSize, gfx::Size(20, 7));
    EXPECT_EQ(translucent->shadowSettings, (VXSShadowSettings { 0, -3, 6 }));
    EXPECT_TRUE(translucent->blurBackground);
    EXPECT_EQ(translucent->contentEdgeInsets, gfx::EdgeInsets {});

    setReduceTransparencyReporter([] { return std::optional<bool>(false); });
    EXPECT_EQ(QWCommon::popoverWithDarkStyleSettings()->color, grey(0.09019607843137255, 0.7));

    setReduceTransparencyReporter([] { return std::optional<bool>(true); }); // the user asked to reduce it
    auto opaque = QWCommon::popoverWithDarkStyleSettings();
    setReduceTransparencyReporter({});
    EXPECT_EQ(opaque->color, grey(0.2235294117647059, 1));
    // Each call makes a fresh object.
    EXPECT_NE(opaque, translucent);
}

TEST(QWCommonStyle, SetupPopoverControllerCopiesTheDarkStyle)
{
    auto controller = std::make_shared<VXQSuperPopoverController>(std::make_shared<ui::ViewController>(), nullptr);
    controller->setBlurBackground(false);
    controller->setBorderWidth(9);
    controller->setContentEdgeInsets({ 1, 2, 3, 4 });
    controller->setPopoverOffset({ 5, 5 });
    QWCommon::setupPopoverController(controller);
    auto style = QWCommon::popoverWithDarkStyleSettings();
    EXPECT_EQ(controller->arrowSize(), style->arrowSize);
    EXPECT_EQ(controller->cornerRadius(), style->cornerRadius);
    EXPECT_EQ(controller->borderColor(), style->borderColor);
    EXPECT_EQ(controller->borderWidth(), 1);
    EXPECT_EQ(controller->color(), style->color);
    EXPECT_EQ(controller->shadowSettings(), style->shadowSettings);
    EXPECT_TRUE(controller->blurBackground());
    EXPECT_EQ(controller->contentEdgeInsets(), gfx::EdgeInsets {});
    EXPECT_EQ(controller->popoverOffsetsFromPositionView(), style->popoverOffsetsFromPositionView);
    EXPECT_EQ(controller->popoverOffset(), style->popoverOffset);
    QWCommon::setupPopoverController(nullptr); // a call to nothing does nothing
}

TEST(QWCommonStyle, BrightMenuAndItemSettings)
{
    auto menu = std::make_shared<VXQSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    auto settings = menu->settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->color, grey(0.8666666666666667));
    EXPECT_EQ(settings->borderColor, gfx::Color::clear());
    EXPECT_EQ(settings->borderWidth, 0);
    EXPECT_FALSE(settings->blurBackground);
    EXPECT_EQ(settings->topMargin, 4);
    EXPECT_EQ(settings->bottomMargin, 4);
    auto defaults = VXSuperMenuSettings::defaultSettings();
    EXPECT_EQ(settings->popoverOffsetsFromPositionView, defaults->popoverOffsetsFromPositionView);
    EXPECT_EQ(settings->popoverOffset, defaults->popoverOffset);
    ASSERT_TRUE(settings->menuItemSettings);
    EXPECT_EQ(settings->menuItemSettings->separatorLineWidth, 2);

    auto item = std::make_shared<VXQSuperMenuItem>("Item");
    QWCommon::setupMenuItemWithBrightStyle(item);
    auto itemSettings = item->settings();
    ASSERT_TRUE(itemSettings);
    EXPECT_TRUE(itemSettings->onStateColor.isEqual(gfx::Color::fromCalibratedRGBA(226 / 255.0, 111 / 255.0, 0)));
    EXPECT_TRUE(itemSettings->offStateColor.isEqual(grey(28 / 255.0)));
    EXPECT_TRUE(itemSettings->highlightStateColor.isEqual(grey(225 / 255.0)));
    EXPECT_TRUE(itemSettings->selectionColor.isEqual(gfx::Color::fromCalibratedRGBA(89 / 255.0, 129 / 255.0, 182 / 255.0)));
    EXPECT_TRUE(itemSettings->separatorColor.isEqual(grey(195 / 255.0)));
    EXPECT_EQ(itemSettings->disabledStateAlpha, 0.6);
    EXPECT_EQ(itemSettings->separatorLineWidth, 2);
    EXPECT_EQ(itemSettings->leftMargin, 21);
    EXPECT_EQ(itemSettings->rightMargin, 33);
    EXPECT_EQ(itemSettings->separatorHeight, 4);
}

// --- The single-slider popover

class QWCommonSliderPopover : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 400, 300));
        window->setContentView(std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300)));
        button = std::make_shared<VXAbstractButton>(ui::Rect(150, 150, 40, 20));
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront();
        shown = base::NotificationCenter::defaultCenter().addObserver(
            kVXSuperPopoverDidShow, nullptr, [this](const base::Notification& n) {
                popover = std::dynamic_pointer_cast<VXQSuperPopoverController>(n.object);
            });
    }

    void TearDown() override
    {
        shown.remove();
        if (popover && popover->isShown())
            popover->forceClosePopover(nullptr);
        popover.reset();
        UITestEnvironment::TearDown();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VXAbstractButton> button;
    std::shared_ptr<VXQSuperPopoverController> popover;
    base::ObservationToken shown;
};

TEST_F(QWCommonSliderPopover, SetsTheRangeStylesAndPresentsBelowTheSender)
{
    std::vector<double> changes;
    auto slider = QWCommon::createAndPresentSingleSliderPopover(
        button, { 5, 200, 50 }, 120, [&](double v) { changes.push_back(v); }, nullptr);
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->minValue(), 5);
    EXPECT_EQ(slider->maxValue(), 200);
    EXPECT_EQ(slider->defaultValue(), 50);
    EXPECT_EQ(slider->fillFromValue(), 5);
    EXPECT_EQ(slider->initialValue(), 120);
    EXPECT_EQ(slider->width(), 162);
    ASSERT_TRUE(slider->valueDidChangeBlock());
    slider->valueDidChangeBlock()(7);
    EXPECT_EQ(changes, (std::vector<double> { 7 }));

    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(popover->contentViewController(), slider);
    EXPECT_EQ(popover->ownerWindow(), window);
    EXPECT_EQ(popover->popoverOffsetsFromPositionView(), (gfx::EdgeInsets { 7, 4, 10, 4 }));
    EXPECT_EQ(popover->contentEdgeInsets(), (gfx::EdgeInsets { 7, 11, 8, 11 }));
    EXPECT_FALSE(popover->blockMouseMoveEventsForOtherWindows());
    EXPECT_FALSE(popover->arrowCursorEnabled());
    EXPECT_EQ(popover->borderWidth(), 0);
    EXPECT_EQ(popover->borderColor(), gfx::Color::clear());
    // The dark style's other values stay.
    EXPECT_TRUE(popover->blurBackground());
    EXPECT_EQ(popover->color(), QWCommon::popoverWithDarkStyleSettings()->color);
}

TEST_F(QWCommonSliderPopover, ClosingReleasesTheButtonThenCallsTheCloseBlockOnce)
{
    button->setPushed(true);
    int closes = 0;
    bool pushedWhenClosed = true;
    auto slider = QWCommon::createAndPresentSingleSliderPopover(
        button, { 0, 100, 10 }, 10, true, 250, [](double) { }, [&] {
            ++closes;
            pushedWhenClosed = button->isPushed();
        });
    ASSERT_TRUE(slider);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->arrowCursorEnabled());
    EXPECT_EQ(slider->width(), 250);
    popover->closePopover(nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(pushedWhenClosed);
    EXPECT_FALSE(button->isPushed());
}

TEST_F(QWCommonSliderPopover, ShorterFormsUseTheirDefaults)
{
    auto slider = QWCommon::createAndPresentSingleSliderPopoverWidth(button, { 0, 10, 5 }, 5, 300, nullptr, nullptr);
    ASSERT_TRUE(slider && popover);
    EXPECT_EQ(slider->width(), 300);
    EXPECT_FALSE(popover->arrowCursorEnabled());
    popover->closePopover(nullptr); // no close block given: nothing to call
    popover.reset();

    slider = QWCommon::createAndPresentSingleSliderPopover(button, { 0, 10, 5 }, 5, true, nullptr, nullptr);
    ASSERT_TRUE(slider && popover);
    EXPECT_EQ(slider->width(), 162);
    EXPECT_TRUE(popover->arrowCursorEnabled());
}

TEST_F(QWCommonSliderPopover, WithoutASenderNothingIsShown)
{
    EXPECT_EQ(QWCommon::createAndPresentSingleSliderPopover(nullptr, { 0, 10, 5 }, 5, nullptr, nullptr), nullptr);
    EXPECT_FALSE(popover);
}

// --- Mapping

struct MappingCase {
    double value, oldMin, oldMax, newMin, newMax, expected;
};

class QWCommonMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(QWCommonMapping, MapsLinearlyAndExtrapolates)
{
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(QWCommon::mappedValue(c.value, c.oldMin, c.oldMax, c.newMin, c.newMax), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, QWCommonMapping, ::testing::Values(
    MappingCase { 5, 0, 10, 100, 200, 150 },
    MappingCase { 15, 0, 10, 100, 200, 250 },
    MappingCase { -5, 0, 10, 100, 200, 50 },
    MappingCase { 0.25, 0, 1, 200, 100, 175 },   // falling new range
    MappingCase { -1, -2, 2, 0, 8, 2 }),
    [](const auto& info) {
        const MappingCase& c = info.param;
        return solvane_test::rowName(c.value, "_from", c.oldMin, "to", c.oldMax, "_onto", c.newMin, "to", c.newMax);
    });

// --- Analytics

class QWCommonAnalytics : public ::testing::Test {
protected:
    void SetUp() override { VXSEventLog::clear(); }

    std::vector<base::Value> events() const
    {
        std::vector<base::Value> result;
        for (const auto& entry : VXSEventLog::entries()) {
            if (entry.service == "VXAnalytics" && entry.event == "trackEvent")
                result.push_back(entry.info);
        }
        return result;
    }

    static void expectEvent(const base::Value& event, const std::string& screen, const std::string& category,
                            const std::string& action, const std::string& label)
    {
        ASSERT_TRUE(event.isDictionary());
        EXPECT_EQ(event.asDictionary().size(), 5u);
        EXPECT_EQ(event["screen"].asString(), screen);
        EXPECT_EQ(event["category"].asString(), category);
        EXPECT_EQ(event["action"].asString(), action);
        EXPECT_EQ(event["label"].asString(), label);
        EXPECT_EQ(event["value"].type(), base::Value::Type::Integer);
        EXPECT_EQ(event["value"].asInt(), 0);
    }
};

TEST_F(QWCommonAnalytics, ConfigureStartsStatisticsWithOneProviderAndNoLogging)
{
    QWCommon::configureAnalytics();
    auto entries = VXSEventLog::entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].service + "." + entries[0].event, "VXStatistics.start");
    EXPECT_EQ(entries[1].event, "analyticsScope");
    const auto& providers = entries[1].info["providers"];
    ASSERT_TRUE(providers.isArray());
    ASSERT_EQ(providers.asArray().size(), 1u);
    EXPECT_EQ(providers.asArray()[0].asString(), "Google");
    EXPECT_EQ(entries[2].event, "logEvents");
    EXPECT_EQ(entries[2].info["on"].asBool(true), false);
}

TEST_F(QWCommonAnalytics, FixedSendersFillTheFiveEntries)
{
    QWCommon::sendLoadImageGAEventWithAction("Open", "Recent");
    QWCommon::sendOnboardingGAEventWithAction("Next", std::nullopt);
    QWCommon::sendEditImageGAEventWithCategory("Top Bar", "Compare", "On");
    QWCommon::sendEditImageGAEventExportWithLabel("JPEG");
    QWCommon::sendEditImageGAEventBatchProcessed(true);
    QWCommon::sendEditImageGAEventBatchProcessed(false);
    QWCommon::sendEditImageGAEventEditPanelWithAction("Filter Added", "Bloom");
    QWCommon::sendEditImageGAEventEditPanelForResetFilters();
    QWCommon::sendEditImageGAEventEditPanelForRemoveFilter("Bloom");
    QWCommon::sendEditImageGAEventEditPanelForFilterBlendSelected("Multiply");
    QWCommon::sendEditImageGAEventEditPanelForLayerBlendSelected("Screen");
    QWCommon::sendEditImageGAEventEditPanelForLayerAdded("Texture");
    QWCommon::sendEditImageGAEventEditPanelForRemoveLayer();
    QWCommon::sendGAEventWithScreen(std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    auto sent = events();
    ASSERT_EQ(sent.size(), 14u);
    expectEvent(sent[0], "Load Image Screen", "Global", "Open", "Recent");
    expectEvent(sent[1], "Onboarding Screen", "Global", "Next", "");
    expectEvent(sent[2], "Edit Image Screen", "Top Bar", "Compare", "On");
    expectEvent(sent[3], "Edit Image Screen", "Global", "Export/Share", "JPEG");
    expectEvent(sent[4], "Edit Image Screen", "Upper Toolbar", "Batch Processing", "Processed");
    expectEvent(sent[5], "Edit Image Screen", "Upper Toolbar", "Batch Processing", "Canceled");
    expectEvent(sent[6], "Edit Image Screen", "Edit Panel", "Filter Added", "Bloom");
    expectEvent(sent[7], "Edit Image Screen", "Edit Panel", "Reset Filters", "");
    expectEvent(sent[8], "Edit Image Screen", "Edit Panel", "Filter Removed", "Bloom");
    expectEvent(sent[9], "Edit Image Screen", "Edit Panel", "Filter Blend Selected", "Multiply");
    expectEvent(sent[10], "Edit Image Screen", "Edit Panel", "Layer Blend Selected", "Screen");
    expectEvent(sent[11], "Edit Image Screen", "Edit Panel", "Layer Added", "Texture");
    expectEvent(sent[12], "Edit Image Screen", "Edit Panel", "Layer Removed", "");
    expectEvent(sent[13], "", "", "", "");
}

TEST_F(QWCommonAnalytics, ToolEventsOnlyForNamedModes)
{
    QWCommon::sendEditImageGAEventToolsForMode(2, true);
    QWCommon::sendEditImageGAEventToolsForMode(0, false);
    QWCommon::sendEditImageGAEventToolsForMode(8, true);
    EXPECT_TRUE(events().empty());

    QWCommon::sendEditImageGAEventToolsForMode(7, false);
    QWCommon::sendEditImageGAEventToolsForMode(3, true);
    auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    expectEvent(sent[0], "Edit Image Screen", "Tools Panel", "Crop Tool", "Cancel");
    expectEvent(sent[1], "Edit Image Screen", "Tools Panel", "Clone&Stamp Tool", "Apply");
}

TEST(QWCommonToolNames, ModeTable)
{
    const std::vector<std::pair<int, std::optional<std::string>>> table {
        { 1, "Masking Brush" }, { 3, "Clone&Stamp Tool" }, { 4, "Transform Tool" }, { 5, "Erase Tool" },
        { 6, "Denoise Tool" }, { 7, "Crop Tool" }, { 9, "Gradient Mask Tool" }, { 10, "Radial Mask Tool" },
        { 0, std::nullopt }, { 2, std::nullopt }, { 8, std::nullopt }, { 11, std::nullopt }, { -1, std::nullopt },
    };
    for (const auto& [mode, name] : table)
        EXPECT_EQ(QWCommon::toolNameForGAEventWhenMode(mode), name) << mode;
}

// --- Raw files

TEST(QWCommonRaw, CameraRawFilesAreRawOthersAreNot)
{
    const std::vector<std::pair<std::string, bool>> table {
        { "raw/Canon-R6-pruned.CR3", true },
        { "raw/IMG_1361.dng", true },
        { "raw/exiv2-canon-powershot-s40.crw", true },
        { "photos/Canon_40D.jpg", false },
        { "photos/ReaganSmallPng.png", false },
        { "photos/Reagan.tiff", false },
        { "bad/corrupted.jpg", false },
        { "raw/no-such-file.dng", false },
    };
    for (const auto& [file, raw] : table)
        EXPECT_EQ(QWCommon::isRawImage(testpaths::testdata(file)), raw) << file;
    EXPECT_FALSE(QWCommon::isRawImage(""));
}

// --- Paths and names

TEST(QWCommonPaths, HelperBesideTheExecutableAndSampleFolderInResources)
{
    std::filesystem::path helper = QWCommon::tiffHelperLaunchPath();
    EXPECT_EQ(helper.filename(), "ZRTiffZippingQE");
    EXPECT_EQ(helper.parent_path(), std::filesystem::path(base::Bundle::main().executablePath()).parent_path());
    std::filesystem::path sample = QWCommon::sampleImageFolderPath();
    EXPECT_EQ(sample.filename(), "Sample Image");
    EXPECT_EQ(sample.parent_path(), std::filesystem::path(base::Bundle::main().resourcePath()));
    EXPECT_EQ(QWCommon::applicationName(), "Solvane");
}

// --- Custom texture chooser

class QWCommonTexture : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        base::UserDefaults::setStandardPath(dir + "/defaults.plist");
        textures = dir + "/textures";
        std::filesystem::create_directories(textures);
        texture = textures + "/paper.png";
        std::filesystem::copy_file(testpaths::testdata("photos/ReaganSmallPng.png"), texture);
    }

    void TearDown() override
    {
        ui::OpenPanel::setTestResponder(nullptr);
        QWCommon::setImageTypeExtensionsProvider(nullptr);
        base::UserDefaults::setStandardPath(base::UserDefaults::defaultStandardPath());
        std::error_code error;
        std::filesystem::remove_all(dir, error);
        UITestEnvironment::TearDown();
    }

    std::string dir, textures, texture;
};

TEST_F(QWCommonTexture, ConfirmedChoiceIsStoredAndStartsTheNextPanel)
{
    QWCommon::setImageTypeExtensionsProvider([] { return std::vector<std::string> { "png", "jpg" }; });
    std::vector<std::string> seenTypes;
    ui::OpenPanel::setTestResponder([&](const ui::OpenPanel& panel) {
        seenTypes = panel.allowedContentTypes();
        EXPECT_FALSE(panel.allowsMultipleSelection());
        return std::vector<std::string> { texture };
    });
    EXPECT_EQ(QWCommon::selectCustomTexture(), texture);
    EXPECT_EQ(seenTypes, (std::vector<std::string> { "png", "jpg" }));
    EXPECT_EQ(base::UserDefaults::standard().stringForKey(QWCommon::kVXCustomTextureDirURLKey), texture);

    std::string startDirectory;
    ui::OpenPanel::setTestResponder([&](const ui::OpenPanel& panel) {
        startDirectory = panel.directory();
        return std::vector<std::string> {};
    });
    EXPECT_EQ(QWCommon::selectCustomTexture(), std::nullopt);
    EXPECT_EQ(std::filesystem::path(startDirectory), std::filesystem::path(textures));
    // Cancelling keeps what was stored.
    EXPECT_EQ(base::UserDefaults::standard().stringForKey(QWCommon::kVXCustomTextureDirURLKey), texture);
}

TEST_F(QWCommonTexture, CancelStoresNothing)
{
    ui::OpenPanel::setTestResponder([](const ui::OpenPanel&) { return std::vector<std::string> {}; });
    EXPECT_EQ(QWCommon::selectCustomTexture(), std::nullopt);
    EXPECT_EQ(base::UserDefaults::standard().stringForKey(QWCommon::kVXCustomTextureDirURLKey), "");
}

// --- Menus

class QWCommonMenus : public UITestEnvironment {
protected:
    void TearDown() override
    {
        ui::Menu::setMainMenu(nullptr);
        UITestEnvironment::TearDown();
    }
};

TEST_F(QWCommonMenus, RootItemIsTheMainMenuItemAboveTheItem)
{
    auto mainMenu = ui::Menu::create("Main");
    auto fileItem = mainMenu->addItem("File", "");
    auto direct = mainMenu->addItem("Direct", "direct:");
    auto fileMenu = ui::Menu::create("File");
    fileItem->setSubmenu(fileMenu);
    auto openItem = fileMenu->addItem("Open", "open:");
    auto recentItem = fileMenu->addItem("Recent", "");
    auto recentMenu = ui::Menu::create("Recent");
    recentItem->setSubmenu(recentMenu);
    auto leaf = recentMenu->addItem("photo.jpg", "openRecent:");
    ui::Menu::setMainMenu(mainMenu);

    EXPECT_EQ(QWCommon::rootMenuItemForMenuItem(openItem), fileItem);
    EXPECT_EQ(QWCommon::rootMenuItemForMenuItem(leaf), fileItem);
    EXPECT_EQ(QWCommon::rootMenuItemForMenuItem(direct), nullptr);
    EXPECT_EQ(QWCommon::rootMenuItemForMenuItem(nullptr), nullptr);
    // An item in a menu outside the main menu has no root item.
    auto loose = ui::Menu::create("Loose");
    EXPECT_EQ(QWCommon::rootMenuItemForMenuItem(loose->addItem("x", "")), nullptr);
}

// --- Links

struct LinkCase {
    const char* name;
    const char* text;
    bool opened;
};

class QWCommonLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(QWCommonLinkTest, OnlyWebAndMailLinksAreOpened)
{
    const LinkCase& row = GetParam();
    std::vector<std::string> opened;
    QWCommon::setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    QWCommon::openLink(row.text);
    QWCommon::setLinkOpener(nullptr);
    EXPECT_EQ(opened.size(), row.opened ? 1u : 0u);
    const std::vector<std::string> expected = row.opened ? std::vector<std::string> { "xdg-open", row.text }
                                                         : std::vector<std::string> {};
    EXPECT_EQ(QWCommon::linkOpenerArguments(row.text), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, QWCommonLinkTest,
    ::testing::Values(LinkCase { "https", "https://example.com/help?a=1&b=$(id)", true },
                      LinkCase { "http", "http://example.com", true },
                      LinkCase { "upperCaseScheme", "HTTPS://example.com", true },
                      LinkCase { "mailto", "mailto:someone@example.com", true },
                      LinkCase { "empty", "", false },
                      LinkCase { "notALink", "not a link", false },
                      LinkCase { "missingScheme", "://missing-scheme", false },
                      LinkCase { "blank", "https://example.com/with space", false },
                      LinkCase { "noHost", "https://", false },
                      LinkCase { "emptyMail", "mailto:", false },
                      LinkCase { "file", "file:///etc/passwd", false },
                      LinkCase { "script", "javascript:alert(1)", false },
                      LinkCase { "option", "--help", false },
                      LinkCase { "customScheme", "x-solvane:open", false }),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Without an opener the link goes to the desktop's handler as one argument: a fake
// xdg-open on the PATH writes what it got into a pipe the test reads.
TEST(QWCommonLinks, TheDesktopHandlerGetsTheLinkAsOneArgument)
{
    const std::string dir = makeTempDir();
    ASSERT_FALSE(dir.empty());
    const std::string fifo = dir + "/received";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::ofstream script(dir + "/xdg-open");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << fifo << "'\n";
    }
    std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    QWCommon::openLink("https://example.com/a b'$(touch x)"); // a blank: refused, nothing runs
    const std::string good = "https://example.com/?q='$(touch%20x)';x";
    QWCommon::openLink(good);
    setenv("PATH", savedPath.c_str(), 1);

    std::string received;
    bool writerSeen = false;
    for (int round = 0; round < 200; ++round) { // a generous bound for the child to start
        pollfd fd { reader, POLLIN, 0 };
        if (poll(&fd, 1, 50) <= 0)
            continue;
        char buffer[256];
        ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
            writerSeen = true;
            received.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 && writerSeen) {
            break;
        }
    }
    close(reader);
    EXPECT_EQ(received, good + "\n");
    std::filesystem::remove_all(dir);
}

} // namespace
