#include "Bundle.h"
#include "DocumentTestSupport.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "PhotoEditingViewController.h"
#include "RowName.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXKeyEventService.h"
#include "VXExtensionContainerView.h"
#include "Window.h"

// The extension's controller in-process: a window stands in for the host's, the input
// names a real photo.
class PhotoEditingTest : public DocumentTest {
protected:
    void TearDown() override
    {
        if (extension && extension->mainModel())
            if (auto doc = std::dynamic_pointer_cast<VXDocument>(extension->mainModel()))
                doc->close();
        if (window)
            window->close();
        window.reset();
        extension.reset();
        VXKeyEventService::setExtensionBuild(false);
        DocumentTest::TearDown();
    }

    std::shared_ptr<PHContentEditingInput> input(const std::string& photo = "orientation/landscape_6.jpg")
    {
        return std::make_shared<PHContentEditingInput>(testpaths::testdata(photo), root);
    }

    // Puts the controller's view into a window: the view is about to appear.
    void showView()
    {
        window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 1200, 780 });
        window->setContentView(extension->view());
        window->makeKeyAndOrderFront();
    }

    bool waitForLoad()
    {
        return waitForAnimated([&] {
            auto model = extension->mainModel();
            return extension->isContentLoaded() && model->appState()->currentMode() == kVXModeMain;
        });
    }

    std::shared_ptr<PhotoEditingViewController> extension = std::make_shared<PhotoEditingViewController>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(PhotoEditingTest, InputBeforeTheViewAppearsIsPresentedOnlyWhenItAppears)
{
    extension->view(); // loaded, not yet in a window
    extension->startContentEditingWithInput(input(), gfx::Image());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(extension->presentCount(), 0);
    EXPECT_EQ(extension->mainModel(), nullptr);

    showView();
    EXPECT_TRUE(extension->viewWillAppearDidHappen());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(extension->presentCount(), 1);
    ASSERT_NE(extension->mainModel(), nullptr);
    EXPECT_NE(extension->topbarController(), nullptr);
    EXPECT_NE(extension->mainController(), nullptr);
    EXPECT_EQ(extension->containerView()->mainModel(), extension->mainModel());
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(extension->mainModel()->appState()->currentWindow(), window);
    EXPECT_NE(extension->mainModel()->imageProcessor(), nullptr);
}

TEST_F(PhotoEditingTest, InputAfterTheViewAppearedIsPresentedAtOnce)
{
    showView();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(extension->presentCount(), 0);
    extension->startContentEditingWithInput(input(), gfx::Image());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(extension->presentCount(), 1);
    ASSERT_TRUE(waitForLoad());
}

TEST_F(PhotoEditingTest, AppearingAgainWithAnInputPresentsANewDocument)
{
    showView();
    extension->startContentEditingWithInput(input(), gfx::Image());
    ASSERT_TRUE(waitForLoad());
    std::weak_ptr<VXMainModelProtocol> first = extension->mainModel();
    window->setContentView(nullptr);
    window->setContentView(extension->view());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(extension->presentCount(), 2);
    EXPECT_NE(extension->mainModel(), first.lock());
    ASSERT_TRUE(waitForLoad());
}

TEST_F(PhotoEditingTest, TooSmallPhotoIsRefusedWithTheAlert)
{
    const std::string tiny = root + "/tiny.png";
    gfx::Image pixels(40, 80, gfx::PixelFormat::RGBA8);
    auto destination = gfx::ImageDestination::createWithFile(tiny, gfx::ImageType::PNG);
    destination->addImage(pixels);
    ASSERT_TRUE(destination->finalize());
    showView();
    extension->startContentEditingWithInput(std::make_shared<PHContentEditingInput>(tiny, root), gfx::Image());
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Incorrect image size");
    EXPECT_EQ(alerts[0].informative, "The minimum image size is 50x50 pixels.");
    EXPECT_EQ(extension->mainModel(), nullptr);
}

TEST_F(PhotoEditingTest, AdjustmentDataIsTheFixedDescription)
{
    auto data = PhotoEditingViewController::makeAdjustmentData();
    EXPECT_EQ(data->formatIdentifier(), base::Bundle::main().bundleIdentifier());
    EXPECT_FALSE(data->formatIdentifier().empty());
    EXPECT_EQ(data->formatVersion(), "1.0");
    EXPECT_EQ(std::string(data->data().begin(), data->data().end()), "SolvaneExtentionAdjustData");
    EXPECT_FALSE(extension->canHandleAdjustmentData(data));
    EXPECT_FALSE(extension->shouldShowCancelConfirmation());
}

TEST_F(PhotoEditingTest, FinishingWithoutARenderTellsTheHostTheEditFailed)
{
    showView();
    extension->startContentEditingWithInput(input(), gfx::Image());
    bool called = false;
    std::shared_ptr<PHContentEditingOutput> output = std::make_shared<PHContentEditingOutput>(input());
    // Finished before the photo has loaded: nothing can be rendered.
    extension->finishContentEditingWithCompletionHandler([&](const std::shared_ptr<PHContentEditingOutput>& o) {
        called = true;
        output = o;
    });
    ASSERT_TRUE(waitFor([&] { return called; }));
    EXPECT_EQ(output, nullptr);
    EXPECT_FALSE(base::FileManager::fileExists(root + "/" + PHContentEditingOutput::kRenderedContentFileName));
}

TEST_F(PhotoEditingTest, FinishingTwiceGivesANewOutputEachTime)
{
    showView();
    extension->startContentEditingWithInput(input(), gfx::Image());
    ASSERT_TRUE(waitForLoad());
    std::vector<std::shared_ptr<PHContentEditingOutput>> outputs;
    for (int i = 0; i < 2; ++i) {
        bool called = false;
        extension->finishContentEditingWithCompletionHandler([&](const std::shared_ptr<PHContentEditingOutput>& o) {
            called = true;
            outputs.push_back(o);
        });
        ASSERT_TRUE(waitFor([&] { return called; }));
    }
    ASSERT_EQ(outputs.size(), 2u);
    ASSERT_NE(outputs[0], nullptr);
    ASSERT_NE(outputs[1], nullptr);
    EXPECT_NE(outputs[0], outputs[1]);
    EXPECT_TRUE(base::FileManager::fileExists(outputs[1]->renderedContentURL()));
    EXPECT_FALSE(VXProgress::isProgressActive(window));
}

struct BackslashCase {
    const char* name;
    uint64_t modifiers;
    int posts;
};

class BackslashKeyUpTest : public PhotoEditingTest, public ::testing::WithParamInterface<BackslashCase> { };

TEST_P(BackslashKeyUpTest, OnlyAPlainReleasePostsTheKeyUp)
{
    showView();
    extension->startContentEditingWithInput(input(), gfx::Image());
    base::RunLoop::main().runUntilIdle();
    auto state = extension->mainModel()->appState();
    int posts = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        VXKeyBackslashKeyUpNotification, state, [&](const base::Notification& n) {
            EXPECT_TRUE(n.userInfo.isNull() || (n.userInfo.isDictionary() && n.userInfo.asDictionary().empty()));
            ++posts;
        });
    extension->containerView()->keyUp(*ui::Event::key(ui::EventType::KeyUp, "\\", "\\", 42, GetParam().modifiers, window));
    EXPECT_EQ(posts, GetParam().posts);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, BackslashKeyUpTest,
    ::testing::Values(BackslashCase { "NoModifier", 0, 1 },
                      BackslashCase { "Shift", ui::ModifierFlags::Shift, 0 },
                      BackslashCase { "Command", ui::ModifierFlags::Command, 0 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });
