#include "UITestSupport.h"

#include "InterfaceBuilder.h"
#include "NotificationCenter.h"
#include "Screen.h"
#include "ViewController.h"

using namespace ui;
using namespace uitest;

namespace {

struct RecordingAppDelegate : ApplicationDelegate {
    std::vector<std::string> calls;
    TerminateReply reply = TerminateReply::Now;
    bool terminateAfterLastWindow = false;

    void applicationWillFinishLaunching(Application&) override { calls.push_back("willFinish"); }
    void applicationDidFinishLaunching(Application&) override { calls.push_back("didFinish"); }
    void applicationOpenFiles(Application&, const std::vector<std::string>& files) override
    {
        calls.push_back("open " + files.at(0));
    }
    TerminateReply applicationShouldTerminate(Application&) override
    {
        calls.push_back("shouldTerminate");
        return reply;
    }
    bool applicationShouldTerminateAfterLastWindowClosed(Application&) override { return terminateAfterLastWindow; }
    void applicationWillTerminate(Application&) override { calls.push_back("willTerminate"); }
};

struct RecordingWindowDelegate : WindowDelegate {
    std::vector<std::string> calls;
    bool allowClose = true;
    bool windowShouldClose(Window&) override { return calls.push_back("shouldClose"), allowClose; }
    void windowWillClose(Window&) override { calls.push_back("willClose"); }
    void windowDidResize(Window&) override { calls.push_back("didResize"); }
    void windowDidBecomeKey(Window&) override { calls.push_back("didBecomeKey"); }
    void windowDidResignKey(Window&) override { calls.push_back("didResignKey"); }
    void windowWillEnterFullScreen(Window&) override { calls.push_back("willEnterFullScreen"); }
    void windowDidExitFullScreen(Window&) override { calls.push_back("didExitFullScreen"); }
    void windowDidChangeBackingProperties(Window&) override { calls.push_back("didChangeBacking"); }
};

using ApplicationTest = UITest;

} // namespace

TEST_F(ApplicationTest, WindowsAreListedFrontToBackAndKeyPassesOnWhenOneCloses)
{
    auto app = Application::shared();
    auto a = makeWindow();
    auto b = makeWindow();
    auto c = std::make_shared<Window>(Rect(0, 0, 10, 10)); // never shown
    EXPECT_EQ(app->windows(), (std::vector<WindowPtr> { b, a }));
    EXPECT_EQ(app->windowNumbers(), (std::vector<int> { b->windowNumber(), a->windowNumber() }));
    EXPECT_EQ(app->windowWithWindowNumber(a->windowNumber()), a);
    EXPECT_TRUE(b->isKeyWindow());
    EXPECT_TRUE(b->isMainWindow());

    auto delegate = std::make_shared<RecordingWindowDelegate>();
    a->setDelegate(delegate);
    a->orderFront();
    EXPECT_EQ(app->windows().front(), a);
    EXPECT_TRUE(b->isKeyWindow()); // ordering alone does not move key status

    b->close();
    EXPECT_EQ(app->windows(), (std::vector<WindowPtr> { a }));
    EXPECT_EQ(app->keyWindow(), a);
    EXPECT_EQ(app->mainWindow(), a);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "didBecomeKey" }));
    EXPECT_FALSE(c->isVisible());
}

TEST_F(ApplicationTest, CloseAsksTheDelegateAndPostsWillClose)
{
    auto window = makeWindow();
    auto delegate = std::make_shared<RecordingWindowDelegate>();
    window->setDelegate(delegate);
    int closeNotes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(WindowWillCloseNotification, window,
                                                                      [&](const base::Notification&) { ++closeNotes; });
    delegate->allowClose = false;
    window->performClose();
    EXPECT_TRUE(window->isVisible());
    delegate->allowClose = true;
    window->performClose();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closeNotes, 1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "shouldClose", "shouldClose", "willClose", "didResignKey" }));
    EXPECT_EQ(Application::shared()->keyWindow(), nullptr);
}

TEST_F(ApplicationTest, LaunchOpenAndTerminateTellTheDelegateInOrder)
{
    auto app = Application::shared();
    auto delegate = std::make_shared<RecordingAppDelegate>();
    app->setDelegate(delegate);
    int terminateNotes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        ApplicationWillTerminateNotification, nullptr, [&](const base::Notification&) { ++terminateNotes; });

    app->finishLaunching();
    app->finishLaunching();
    app->openFiles({ "/tmp/a.jpg" });
    delegate->reply = TerminateReply::Cancel;
    app->terminate();
    EXPECT_FALSE(app->isTerminated());
    delegate->reply = TerminateReply::Later;
    app->terminate();
    EXPECT_EQ(terminateNotes, 0);
    app->replyToApplicationShouldTerminate(true);
    EXPECT_TRUE(app->isTerminated());
    EXPECT_EQ(terminateNotes, 1);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "willFinish", "didFinish", "open /tmp/a.jpg", "shouldTerminate",
                                                           "shouldTerminate", "willTerminate" }));
}

TEST_F(ApplicationTest, RunDrivesTheMainRunLoopUntilTheLastWindowCloses)
{
    auto app = Application::shared();
    auto delegate = std::make_shared<RecordingAppDelegate>();
    delegate->terminateAfterLastWindow = true;
    app->setDelegate(delegate);
    auto window = makeWindow();
    base::RunLoop::main().post([window] { window->close(); });
    app->run(); // returns once terminate stopped the loop
    EXPECT_TRUE(app->isTerminated());
    EXPECT_FALSE(app->isRunning());
    EXPECT_EQ(delegate->calls.back(), "willTerminate");
}

TEST_F(ApplicationTest, SheetsAttachAndEndWithTheirReturnCode)
{
    auto parent = makeWindow({ 300, 200 });
    auto sheet = std::make_shared<Window>(Rect(0, 0, 100, 50));
    std::vector<std::string> hooks;
    parent->onSheetBegin = [&](Window&, Window&) { hooks.push_back("begin"); };
    parent->onSheetEnd = [&](Window&, Window&) { hooks.push_back("end"); };
    std::vector<int> codes;
    parent->beginSheet(sheet, [&](int code) { codes.push_back(code); });
    EXPECT_EQ(parent->attachedSheet(), sheet);
    EXPECT_EQ(sheet->sheetParent(), parent);
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(sheet->frame(), Rect(200, 350, 100, 50)); // centred under the parent's top edge

    parent->endSheet(sheet, 7);
    parent->endSheet(sheet, 8); // ended already: nothing
    EXPECT_EQ(codes, std::vector<int> { 7 });
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_TRUE(parent->isKeyWindow());
    EXPECT_EQ(hooks, (std::vector<std::string> { "begin", "end" }));

    // Closing the parent ends its sheets.
    auto second = std::make_shared<Window>(Rect(0, 0, 10, 10));
    parent->beginSheet(second, [&](int code) { codes.push_back(code); });
    parent->close();
    EXPECT_EQ(codes.back(), Window::ModalResponseAbort);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(ApplicationTest, AWindowWithASheetAnswersNoKeyEquivalents)
{
    struct EquivalentView : View {
        int answered = 0;
        bool performKeyEquivalent(const Event&) override { return ++answered, true; }
    };
    auto parent = makeWindow({ 300, 200 });
    auto view = std::make_shared<EquivalentView>();
    parent->setContentView(view);
    auto commandS = Event::key(EventType::KeyDown, "s", "s", 1, ModifierFlags::Command, parent);

    EXPECT_TRUE(parent->performKeyEquivalent(*commandS));
    auto sheet = std::make_shared<Window>(Rect(0, 0, 100, 50));
    parent->beginSheet(sheet);
    EXPECT_FALSE(parent->performKeyEquivalent(*commandS));
    parent->sendEvent(*commandS);
    EXPECT_EQ(view->answered, 1);
    parent->endSheet(sheet, 0);
    EXPECT_TRUE(parent->performKeyEquivalent(*commandS));
}

TEST_F(ApplicationTest, FullScreenAndBackingScaleTellTheDelegateAndViews)
{
    struct ScaleView : View {
        std::vector<double> scales;
        void viewDidChangeBackingProperties() override { scales.push_back(backingScaleFactor()); }
    };
    auto window = makeWindow({ 200, 100 });
    auto view = std::make_shared<ScaleView>();
    window->contentView()->addSubview(view);
    auto delegate = std::make_shared<RecordingWindowDelegate>();
    window->setDelegate(delegate);

    window->setBackingScaleFactor(2);
    window->setBackingScaleFactor(2);
    EXPECT_EQ(view->scales, (std::vector<double> { 1, 2 })); // on joining the window, then the change

    Rect before = window->frame();
    window->toggleFullScreen();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->frame(), Screen::main().frame());
    EXPECT_EQ(window->contentView()->frame().size, Screen::main().frame().size);
    window->toggleFullScreen();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->frame(), before);
    EXPECT_EQ(delegate->calls, (std::vector<std::string> { "didChangeBacking", "willEnterFullScreen", "didResize",
                                                           "didResize", "didExitFullScreen" }));
}

namespace {

class SearchController : public ViewController {
public:
    SearchController()
        : ViewController("SearchController")
    {
    }
    void viewDidLoad() override { calls.push_back("didLoad"); }
    void viewWillAppear() override { calls.push_back("willAppear"); }
    void viewDidAppear() override { calls.push_back("didAppear"); }
    void viewWillDisappear() override { calls.push_back("willDisappear"); }
    void viewDidDisappear() override { calls.push_back("didDisappear"); }

    std::weak_ptr<View> field; // an outlet
    std::vector<std::string> calls;
};

} // namespace

TEST_F(ApplicationTest, ViewControllerLoadsItsViewFromTheRegisteredBuilderOnFirstUse)
{
    int builds = 0;
    InterfaceBuilder::registerBuilder("SearchController", [&](base::Object& owner) -> base::ObjectPtr {
        ++builds;
        auto root = std::make_shared<View>(Rect(0, 0, 200, 30));
        auto field = std::make_shared<View>(Rect(5, 5, 150, 20));
        root->addSubview(field);
        if (auto controller = dynamic_cast<SearchController*>(&owner))
            controller->field = field;
        return root;
    });
    auto controller = std::make_shared<SearchController>();
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(controller->field.lock()->superview(), view);
    EXPECT_EQ(view->viewController(), controller);

    auto window = makeWindow();
    window->contentView()->addSubview(view);
    view->removeFromSuperview();
    EXPECT_EQ(controller->calls,
              (std::vector<std::string> { "didLoad", "willAppear", "didAppear", "willDisappear", "didDisappear" }));
    InterfaceBuilder::unregisterBuilder("SearchController");

    // Without a builder the controller still gets a view (and logs the problem).
    auto orphan = std::make_shared<ViewController>("Missing");
    EXPECT_TRUE(orphan->view());
}

TEST_F(ApplicationTest, ChildControllersKeepOneParent)
{
    auto a = std::make_shared<ViewController>();
    auto b = std::make_shared<ViewController>();
    auto child = std::make_shared<ViewController>();
    a->addChildViewController(child);
    b->addChildViewController(child);
    EXPECT_TRUE(a->childViewControllers().empty());
    EXPECT_EQ(b->childViewControllers().size(), 1u);
    EXPECT_EQ(child->parentViewController(), b);
    child->removeFromParentViewController();
    EXPECT_TRUE(b->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), nullptr);
}

// Ending the process with monitors still installed whose closures, let go, remove their
// monitor from the shared application (as views and controllers do in their destructors)
// ends cleanly: the application is not torn down under them.
TEST(ApplicationExit, MonitorsStillInstalledAtExitEndTheProcessCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct AsksForTheApplication {
                ~AsksForTheApplication() { Application::shared()->removeMonitor(nullptr); }
            };
            for (int i = 0; i < 4; ++i) {
                auto owner = std::make_shared<AsksForTheApplication>();
                Application::shared()->addLocalMonitorForEvents(0xffffffffu,
                                                                [owner](const EventPtr& event) { return event; });
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
