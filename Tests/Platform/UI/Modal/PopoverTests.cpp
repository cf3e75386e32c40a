#include "../UITestSupport.h"
#include "Modal/Popover.h"
#include "ViewController.h"

using namespace ui;
using namespace uitest;

namespace {

class RecordingPopoverDelegate : public PopoverDelegate {
public:
    void popoverWillShow(Popover&) override { log.push_back("willShow"); }
    void popoverDidShow(Popover&) override { log.push_back("didShow"); }
    bool popoverShouldClose(Popover&) override
    {
        log.push_back("shouldClose");
        return allowClose;
    }
    void popoverWillClose(Popover&) override { log.push_back("willClose"); }
    void popoverDidClose(Popover&) override { log.push_back("didClose"); }
    std::vector<std::string> log;
    bool allowClose = true;
};

class PopoverTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 400, 300 });
        log = makeLog();
        docView = std::make_shared<RecordingView>("doc", Rect(0, 0, 400, 300), log);
        window->setContentView(docView);
        delegate = std::make_shared<RecordingPopoverDelegate>();
        popover = std::make_shared<Popover>();
        auto controller = std::make_shared<ViewController>();
        controller->setView(std::make_shared<View>(Rect(0, 0, 120, 80)));
        popover->setContentViewController(controller);
        popover->setDelegate(delegate);
    }

    void show(PopoverBehavior behavior)
    {
        popover->setBehavior(behavior);
        popover->showRelativeToRect(Rect(100, 100, 20, 20), docView, RectEdge::MaxY);
        ASSERT_TRUE(popover->isShown());
    }

    EventPtr escape(const WindowPtr& w) { return Event::key(EventType::KeyDown, "\x1b", "\x1b", 53, 0, w); }

    WindowPtr window;
    Log log;
    std::shared_ptr<RecordingView> docView;
    std::shared_ptr<RecordingPopoverDelegate> delegate;
    std::shared_ptr<Popover> popover;
};

TEST_F(PopoverTest, ShowsBesideTheRectOnThePreferredEdge)
{
    show(PopoverBehavior::ApplicationDefined);
    auto pw = popover->popoverWindow();
    // Anchor on screen: (200, 300) 20 x 20; above it, centred.
    EXPECT_TRUE(pw->frame().isEqual(Rect(150, 328, 120, 80))) << pw->frame().toString();
    EXPECT_EQ(popover->shownEdge(), RectEdge::MaxY);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "willShow", "didShow" }));

    // No room left of the screen's edge: it flips to the right.
    popover->showRelativeToRect(Rect(0, 0, 10, 10), docView, RectEdge::MinX);
    EXPECT_EQ(popover->shownEdge(), RectEdge::MaxX);
    EXPECT_DOUBLE_EQ(pw->frame().minX(), 118);

    // Above a rect at the window's left edge it slides right to stay inside the window.
    popover->showRelativeToRect(Rect(0, 100, 20, 20), docView, RectEdge::MaxY);
    EXPECT_EQ(popover->shownEdge(), RectEdge::MaxY);
    EXPECT_DOUBLE_EQ(pw->frame().minX(), window->frame().minX()) << pw->frame().toString();
    EXPECT_DOUBLE_EQ(pw->frame().minY(), 328);
}

TEST_F(PopoverTest, TransientClosesOnOutsidePressAndPassesThePressOn)
{
    show(PopoverBehavior::Transient);
    auto pw = popover->popoverWindow();
    // Presses inside the popover keep it.
    pw->sendEvent(*Event::mouse(EventType::LeftMouseDown, { 10, 10 }, pw));
    EXPECT_TRUE(popover->isShown());

    window->sendEvent(*Event::mouse(EventType::LeftMouseDown, { 5, 5 }, window));
    EXPECT_FALSE(popover->isShown());
    EXPECT_FALSE(pw->isVisible());
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "willShow", "didShow", "shouldClose", "willClose", "didClose" }));
    EXPECT_EQ(log->size(), 1u); // the document still got its press
}

TEST_F(PopoverTest, EscapeClosesTransientAndSemitransientOnly)
{
    struct Row {
        PopoverBehavior behavior;
        bool closesOnEscape;
        bool closesOnOutsidePress;
    };
    for (const Row& row : { Row { PopoverBehavior::Transient, true, true }, Row { PopoverBehavior::Semitransient, true, false },
                            Row { PopoverBehavior::ApplicationDefined, false, false } }) {
        show(row.behavior);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, { 5, 5 }, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, { 5, 5 }, window));
        EXPECT_EQ(!popover->isShown(), row.closesOnOutsidePress) << int(row.behavior);
        if (!popover->isShown())
            show(row.behavior);
        auto pw = popover->popoverWindow();
        pw->sendEvent(*escape(pw));
        EXPECT_EQ(!popover->isShown(), row.closesOnEscape) << int(row.behavior);
        popover->close();
    }
}

// A press in another application (the display reports it without a window) closes a
// transient popover only; once closed, nothing is left listening to other applications.
TEST_F(PopoverTest, PressInAnotherApplicationClosesTransientOnly)
{
    auto app = Application::shared();
    struct Row {
        const char* name;
        PopoverBehavior behavior;
        bool closes;
    };
    for (const Row& row : { Row { "transient", PopoverBehavior::Transient, true },
                            Row { "semitransient", PopoverBehavior::Semitransient, false },
                            Row { "application-defined", PopoverBehavior::ApplicationDefined, false } }) {
        SCOPED_TRACE(row.name);
        show(row.behavior);
        app->reportEventOutsideApplication(Event::mouse(EventType::RightMouseDown, { 900, 700 }));
        EXPECT_EQ(!popover->isShown(), row.closes);
        popover->close();
        EXPECT_EQ(app->globalMonitorMask(), 0u);
    }
}

TEST_F(PopoverTest, DelegateMayRefuseAndCloseAlwaysCloses)
{
    show(PopoverBehavior::Transient);
    delegate->allowClose = false;
    window->sendEvent(*escape(window));
    EXPECT_TRUE(popover->isShown());
    popover->close();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(delegate->log.back(), "didClose");
}

TEST_F(PopoverTest, ClosesWithItsViewsWindow)
{
    show(PopoverBehavior::ApplicationDefined);
    window->close();
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(delegate->log.back(), "didClose");
}

TEST_F(PopoverTest, ShownPopoverKeepsItselfAlive)
{
    std::weak_ptr<Popover> weak = popover;
    show(PopoverBehavior::Transient);
    popover.reset();
    ASSERT_FALSE(weak.expired());
    window->sendEvent(*escape(window));
    EXPECT_TRUE(weak.expired());
}

} // namespace
