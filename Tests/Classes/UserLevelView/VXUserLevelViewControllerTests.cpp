#include "../Main/MainTestSupport.h"

#include "Application.h"
#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/UserLevelView/VXCATextLabel.h"
#include "Application/UserStories/UserLevelView/VXUserLevelViewController.h"
#include "Common/QWCommon.h"
#include "Event.h"
#include "PropertyList.h"
#include "VXAbstractBackgroundView.h"

#include <cmath>

namespace {

// The first run in a real document window: settings.plist in a fresh container decides,
// the chooser sits over the canvas and takes real pointer events.
class VXUserLevelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        VXDocument::setOnboardingAlreadyShownProvider(&VXUserLevelViewController::onboardingAlreadyShown);
        vx = std::make_shared<VXDocumentController>();
        controller = vx;
        ui::DocumentController::setShared(vx);
        ui::Application::shared()->setDelegate(vx);
    }

    std::shared_ptr<VXDocument> welcome()
    {
        std::string error;
        auto doc = std::dynamic_pointer_cast<VXDocument>(vx->openUntitledDocumentAndDisplay(true, &error));
        EXPECT_TRUE(doc) << error;
        base::RunLoop::main().runUntilIdle();
        finishAnimations();
        return doc;
    }

    // The middle of a level's tile, in its window.
    static ui::Point tileCentre(const std::shared_ptr<VXUserLevelViewController>& chooser, unsigned level)
    {
        auto tile = chooser->tileView(level);
        ui::Rect inBackground = tile->frame();
        auto bg = chooser->backgroundView();
        ui::Rect bgFrame = bg->frame();
        double s = chooser->scale();
        ui::Point inHolder { bgFrame.midX() + (inBackground.midX() - bgFrame.width() / 2) * s,
                             bgFrame.midY() + (inBackground.midY() - bgFrame.height() / 2) * s };
        return bg->superview()->convertPointToView(inHolder, nullptr);
    }

    static void send(const std::shared_ptr<ui::Window>& window, ui::EventType type, ui::Point p)
    {
        window->sendEvent(*ui::Event::mouse(type, p, window));
    }

    std::shared_ptr<VXDocumentController> vx;
};

TEST_F(VXUserLevelTest, SettingsFileDecidesAndKeepsOtherKeys)
{
    // Fresh container: due.
    EXPECT_FALSE(VXUserLevelViewController::onboardingAlreadyShown());
    const std::string path = VXUserLevelViewController::settingsPlistPath();
    struct Case {
        const char* name;
        std::string bytes;
        bool shown;
    };
    const Case cases[] = {
        { "garbage", "\x01\x02 no plist", false },
        { "array", "<plist><array><true/></array></plist>", false },
        { "false", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>onboardingAlreadyShown</key><false/></dict></plist>", false },
        { "string", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>onboardingAlreadyShown</key><string>YES</string></dict></plist>", false },
        { "true", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>onboardingAlreadyShown</key><true/></dict></plist>", true },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(base::FileManager::writeAtomically(path, c.bytes));
        EXPECT_EQ(VXUserLevelViewController::onboardingAlreadyShown(), c.shown) << c.name;
    }

    // A choice keeps the file's other keys; Medium shows the filters but not the details.
    base::Value other = base::Value::Dictionary();
    other.set("someOtherKey", int64_t(7));
    ASSERT_TRUE(VXUserLevelViewController::setSavedSettings(other));
    auto doc = welcome();
    auto chooser = mainViewOf(doc)->userLevelController();
    ASSERT_TRUE(chooser);
    chooser->setSelectedUserLevel(VXUserLevelViewController::Medium);
    base::Value saved = VXUserLevelViewController::savedSettings();
    EXPECT_EQ(saved["someOtherKey"].asInt(), 7);
    EXPECT_TRUE(saved["onboardingAlreadyShown"].asBool());
    EXPECT_EQ(saved.asDictionary().size(), 2u);
    ASSERT_TRUE(waitForAnimated([&] { return doc->imageProcessor() && doc->appState()->currentMode() == kVXModeMain; }));
    EXPECT_FALSE(mainViewOf(doc)->userLevelController());
    auto state = doc->appState();
    EXPECT_TRUE(state->presetsVisible());
    EXPECT_TRUE(state->adjustersVisible());
    EXPECT_FALSE(state->histogramVisible());
    EXPECT_FALSE(state->layersVisible());
}

// A window that opens with a file (named at launch) while the question is due: the file
// answers it, with every panel, and the picture loads without asking.
TEST_F(VXUserLevelTest, AWindowOpenedWithAFileAnswersWithPro)
{
    auto doc = makeDocument(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_TRUE(waitForAnimated([&] { return doc->imageProcessor() && doc->appState()->currentMode() == kVXModeMain; }));
    EXPECT_FALSE(mainViewOf(doc)->userLevelController());
    EXPECT_TRUE(VXUserLevelViewController::onboardingAlreadyShown());
    auto state = doc->appState();
    EXPECT_TRUE(state->adjustersVisible());
    EXPECT_TRUE(state->histogramVisible());
    EXPECT_TRUE(state->layersVisible());
    EXPECT_EQ(state->userLevel(), 0u) << "no level is left to act on later transits";
}

// Basic chosen with the pointer in an image-less first window: the answer is stored, the
// first sample opens in this window with the Basic panels, and the next window asks nothing.
TEST_F(VXUserLevelTest, ChoosingBasicWithThePointerOpensTheSampleWithBasicPanels)
{
    auto doc = welcome();
    auto main = mainViewOf(doc);
    ASSERT_TRUE(main);
    EXPECT_EQ(doc->appState()->currentMode(), kVXModeOnboarding);
    auto chooser = main->userLevelController();
    ASSERT_TRUE(chooser);
    auto window = windowControllerOf(doc)->window();
    ASSERT_TRUE(chooser->contentView()->window() == window);

    // Hover moves from Basic to Medium; leaving the screen removes it.
    send(window, ui::EventType::MouseMoved, tileCentre(chooser, 1));
    EXPECT_EQ(chooser->hoveredView(), chooser->tileView(1));
    send(window, ui::EventType::MouseMoved, tileCentre(chooser, 2));
    EXPECT_EQ(chooser->hoveredView(), chooser->tileView(2));
    send(window, ui::EventType::MouseMoved, { 2, 2 });
    EXPECT_FALSE(chooser->hoveredView());
    // A mouse-down alone chooses nothing.
    send(window, ui::EventType::LeftMouseDown, tileCentre(chooser, 1));
    EXPECT_FALSE(VXUserLevelViewController::onboardingAlreadyShown());

    send(window, ui::EventType::LeftMouseUp, tileCentre(chooser, 1));
    EXPECT_TRUE(VXUserLevelViewController::onboardingAlreadyShown());
    EXPECT_FALSE(main->userLevelController());
    EXPECT_FALSE(chooser->contentView()->superview());

    const std::string firstSample = QWCommon::sampleImageFolderPath() + "/friends.jpg";
    ASSERT_TRUE(waitForAnimated([&] {
        return doc->originalImagePath() == firstSample && doc->imageProcessor() && !doc->isLoading()
            && doc->appState()->currentMode() == kVXModeMain;
    }));
    auto state = doc->appState();
    EXPECT_TRUE(state->presetsVisible());
    EXPECT_FALSE(state->adjustersVisible());
    EXPECT_FALSE(state->histogramVisible());
    EXPECT_FALSE(state->layersVisible());

    // The question does not come back.
    auto next = std::make_shared<VXDocument>();
    vx->addDocument(next);
    next->makeWindowControllers();
    next->showWindows();
    base::RunLoop::main().runUntilIdle();
    finishAnimations();
    EXPECT_NE(next->appState()->currentMode(), kVXModeOnboarding);
    EXPECT_FALSE(mainViewOf(next)->userLevelController());
}

TEST_F(VXUserLevelTest, OpeningAFileWhileAskedChoosesPro)
{
    auto doc = welcome();
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeOnboarding);
    vx->applicationOpenFiles(*ui::Application::shared(), { testpaths::testdata("photos/DSCN0010.jpg") });
    ASSERT_TRUE(waitForAnimated([&] { return doc->imageProcessor() && doc->appState()->currentMode() == kVXModeMain; }));
    EXPECT_TRUE(VXUserLevelViewController::onboardingAlreadyShown());
    auto state = doc->appState();
    EXPECT_TRUE(state->adjustersVisible());
    EXPECT_TRUE(state->histogramVisible());
    EXPECT_TRUE(state->layersVisible());
}

TEST_F(VXUserLevelTest, SmallWindowsScaleTheScreenDownAboutItsCentre)
{
    auto doc = welcome();
    auto chooser = mainViewOf(doc)->userLevelController();
    ASSERT_TRUE(chooser);
    auto container = chooser->contentView()->superview();
    struct Case {
        double width, height, scale;
    };
    for (Case c : { Case { 1800, 1000, 1 }, Case { 450, 460, 0.5 }, Case { 900, 230, 0.5 } }) {
        container->setFrameSize({ c.width, c.height });
        chooser->contentView()->setFrame(container->bounds());
        chooser->rescale();
        EXPECT_NEAR(chooser->scale(), c.scale, 1e-9) << c.width << "x" << c.height;
        // The tile under the pointer is found in the scaled screen.
        EXPECT_EQ(chooser->levelAtWindowPoint(tileCentre(chooser, 3)), 3u);
    }
}

// --- The caption label

TEST(VXCATextLabelTest, DefaultsSettersAndIntrinsicWidth)
{
    auto label = std::make_shared<VXCATextLabel>(ui::Rect { 0, 0, 200, 40 });
    EXPECT_EQ(label->alignment(), VXCATextLabel::Centre);
    EXPECT_DOUBLE_EQ(label->fontSize(), 15);
    EXPECT_FALSE(label->multiline());
    EXPECT_DOUBLE_EQ(label->intrinsicContentSize().width, 20) << "no title";
    label->setTitle("Basic");
    EXPECT_EQ(label->shownText(), "");
    label->textLayer();
    EXPECT_EQ(label->shownText(), "Basic");
    const double width = gfx::Text::measure("Basic", label->font()).width;
    EXPECT_DOUBLE_EQ(label->intrinsicContentSize().width, std::ceil(width + 20));

    // Size 0: a new font name is recorded, no font goes into the attributes until a size.
    auto zero = std::make_shared<VXCATextLabel>();
    zero->setFontSize(0);
    zero->setFontName("DejaVu Serif");
    EXPECT_EQ(zero->fontName(), "DejaVu Serif");
    EXPECT_NE(zero->textLayer(), nullptr);
    zero->setFontSize(12);
    EXPECT_TRUE(zero->attributesHaveFont());

    // Single line: centred vertically; multiline fills the bounds.
    label->layout();
    ui::Rect frame = label->textLayer()->frame();
    EXPECT_NEAR(frame.midY(), 20, 1);
    EXPECT_LT(frame.height(), 40);
    label->setMultiline(true);
    label->layout();
    EXPECT_EQ(label->textLayer()->frame(), label->bounds());
}

} // namespace
