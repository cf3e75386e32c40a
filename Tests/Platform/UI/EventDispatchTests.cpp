#include "UITestSupport.h"
#include "ViewController.h"

using namespace ui;
using namespace uitest;

namespace {

class EventDispatch : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 200, 150 });
        outer = std::make_shared<RecordingView>("outer", Rect(10, 10, 150, 120), log);
        inner = std::make_shared<RecordingView>("inner", Rect(20, 30, 50, 40), log);
        inner->flipped = true;
        window->contentView()->addSubview(outer);
        outer->addSubview(inner);
    }

    void send(EventType type, Point p, uint64_t flags = 0)
    {
        window->sendEvent(*Event::mouse(type, p, window, flags));
    }

    Log log = makeLog();
    WindowPtr window;
    std::shared_ptr<RecordingView> outer, inner;
};

std::vector<std::string> strings(std::initializer_list<const char*> items)
{
    return { items.begin(), items.end() };
}

} // namespace

TEST_F(EventDispatch, MouseGoesToTheViewUnderThePointerInItsOwnCoordinates)
{
    send(EventType::LeftMouseDown, { 35, 50 });   // inner: (5, 30) from inner's top (flipped)
    send(EventType::LeftMouseDragged, { 150, 5 }); // outside: still the view that got the down
    send(EventType::LeftMouseUp, { 150, 5 });
    send(EventType::LeftMouseDown, { 15, 15 });    // outer (5, 5)
    send(EventType::RightMouseDown, { 35, 75 });   // inner top-left (5, 5)
    EXPECT_EQ(*log, strings({ "inner:down 5,30", "inner:dragged 120,75", "inner:up 120,75", "outer:down 5,5",
                               "inner:rightDown 5,5" }));
}

TEST_F(EventDispatch, UnhandledEventsClimbTheResponderChain)
{
    // Plain views pass events to their superview; a controller sits between its view and
    // the view's superview; the window and application end the chain.
    struct Controller : ViewController {
        Log log;
        void scrollWheel(const Event&) override { log->push_back("controller:scroll"); }
    };
    auto controller = std::make_shared<Controller>();
    controller->log = log;
    auto plain = std::make_shared<View>(Rect(0, 0, 10, 10));
    controller->setView(plain);
    inner->addSubview(plain); // inner is flipped: plain sits at its top-left (window 30..40, 70..80)

    window->sendEvent(*Event::scrollWheel({ 35, 75 }, 0, 3, true));
    EXPECT_EQ(*log, strings({ "controller:scroll" }));
    EXPECT_EQ(controller->nextResponder(), inner);
    EXPECT_EQ(inner->nextResponder(), outer);
    EXPECT_EQ(window->contentView()->nextResponder(), window);
    EXPECT_EQ(window->nextResponder(), Application::shared());

    log->clear();
    window->sendEvent(*Event::magnify({ 35, 75 }, 0.5)); // the controller passes it on
    EXPECT_EQ(*log, strings({ "inner:magnify 5,5" }));
}

TEST_F(EventDispatch, KeysGoToTheFirstResponderAfterKeyEquivalents)
{
    inner->acceptsFirst = true;
    inner->handlesKeys = true;
    send(EventType::LeftMouseDown, { 35, 50 }); // a click makes an accepting view first responder
    EXPECT_EQ(window->firstResponder(), inner);
    log->clear();

    window->sendEvent(*Event::key(EventType::KeyDown, "a", "a", 0));
    EXPECT_EQ(*log, strings({ "inner:key a" }));

    // A key equivalent handled anywhere in the tree never reaches the first responder.
    struct Shortcut : View {
        bool performKeyEquivalent(const Event& e) override { return e.charactersIgnoringModifiers() == "s"; }
    };
    window->contentView()->addSubview(std::make_shared<Shortcut>());
    log->clear();
    window->sendEvent(*Event::key(EventType::KeyDown, "s", "s", 1, ModifierFlags::Command));
    EXPECT_TRUE(log->empty());

    // Not handled by a view: the application's hook is asked next.
    std::vector<std::string> asked;
    Application::shared()->onKeyEquivalent = [&](const Event& e) {
        asked.push_back(e.characters());
        return e.characters() == "q";
    };
    window->sendEvent(*Event::key(EventType::KeyDown, "q", "q", 12, ModifierFlags::Command));
    window->sendEvent(*Event::key(EventType::KeyDown, "b", "b", 11));
    EXPECT_EQ(asked, strings({ "q", "b" }));
    EXPECT_EQ(*log, strings({ "inner:key b" }));
}

TEST_F(EventDispatch, FirstResponderChangesAskBothSides)
{
    struct Field : View {
        bool allowResign = true;
        int became = 0, resigned = 0;
        bool acceptsFirstResponder() const override { return true; }
        bool becomeFirstResponder() override { return ++became, true; }
        bool resignFirstResponder() override { return ++resigned, allowResign; }
    };
    auto first = std::make_shared<Field>();
    auto second = std::make_shared<Field>();
    window->contentView()->addSubview(first);
    window->contentView()->addSubview(second);

    EXPECT_EQ(window->firstResponder(), window);
    EXPECT_TRUE(window->makeFirstResponder(first));
    first->allowResign = false;
    EXPECT_FALSE(window->makeFirstResponder(second));
    EXPECT_EQ(window->firstResponder(), first);
    first->allowResign = true;
    EXPECT_TRUE(window->makeFirstResponder(second));
    EXPECT_EQ(first->became, 1);
    EXPECT_EQ(first->resigned, 2);
    EXPECT_FALSE(window->makeFirstResponder(outer)); // does not accept
    EXPECT_EQ(window->firstResponder(), window);

    // A first responder that leaves the window hands the role back to the window.
    window->makeFirstResponder(first);
    first->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), window);
}

TEST_F(EventDispatch, LocalMonitorsPassChangeOrSwallowEvents)
{
    auto app = Application::shared();
    std::vector<EventType> seen;
    auto watcher = app->addLocalMonitorForEvents(EventMaskAny, [&](const EventPtr& e) {
        seen.push_back(e->type());
        return e;
    });
    // Moves every mouse down 100 points to the right (onto the outer view).
    auto mover = app->addLocalMonitorForEvents(eventMaskFor(EventType::LeftMouseDown), [](const EventPtr& e) {
        return e->with([](EventData& d) { d.locationInWindow.x += 100; });
    });
    // Swallows the scroll wheel.
    auto swallower = app->addLocalMonitorForEvents(eventMaskFor(EventType::ScrollWheel),
                                                   [](const EventPtr&) { return EventPtr(); });

    send(EventType::LeftMouseDown, { 35, 50 });
    window->sendEvent(*Event::scrollWheel({ 35, 50 }, 0, 1, false));
    EXPECT_EQ(*log, strings({ "outer:down 125,40" }));
    EXPECT_EQ(seen, (std::vector<EventType> { EventType::LeftMouseDown, EventType::ScrollWheel }));

    app->removeMonitor(swallower);
    app->removeMonitor(mover);
    log->clear();
    window->sendEvent(*Event::scrollWheel({ 35, 50 }, 0, 1, false));
    EXPECT_EQ(*log, strings({ "inner:scroll 5,30" }));
}

TEST_F(EventDispatch, EventTrackingTakesMatchingEventsUntilTheHandlerStops)
{
    std::vector<std::string> tracked;
    EventMask mask = eventMaskFor(EventType::LeftMouseDragged) | eventMaskFor(EventType::LeftMouseUp)
        | eventMaskFor(EventType::Pressure);
    window->trackEvents(mask, [&](const Event& e) {
        tracked.push_back(e.type() == EventType::LeftMouseUp ? "up" : e.type() == EventType::Pressure ? "pressure" : "drag");
        return e.type() != EventType::LeftMouseUp;
    });
    send(EventType::LeftMouseDragged, { 35, 50 });
    window->sendEvent(*Event::pressureChange({ 35, 50 }, 0.4f));
    window->sendEvent(*Event::key(EventType::KeyDown, "x", "x", 7)); // not tracked: normal delivery
    send(EventType::LeftMouseUp, { 35, 50 });
    send(EventType::LeftMouseDragged, { 35, 50 }); // tracking over: normal delivery
    EXPECT_EQ(tracked, strings({ "drag", "pressure", "up" }));
    EXPECT_FALSE(window->isTrackingEvents());
    EXPECT_EQ(*log, strings({ "inner:dragged 5,30" }));
}

TEST_F(EventDispatch, ClickOnAnInactiveWindowActivatesItWithoutActing)
{
    auto other = makeWindow({ 50, 50 });
    ASSERT_TRUE(other->isKeyWindow());
    send(EventType::LeftMouseDown, { 35, 50 });
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(log->empty());
    send(EventType::LeftMouseDown, { 35, 50 });
    EXPECT_EQ(*log, strings({ "inner:down 5,30" }));
}

TEST_F(EventDispatch, EventsUpdateThePointerLocationAndModifiers)
{
    send(EventType::MouseMoved, { 10, 20 }, ModifierFlags::Option);
    EXPECT_EQ(Event::mouseLocation(), Point(110, 220));
    EXPECT_EQ(window->mouseLocationOutsideOfEventStream(), Point(10, 20));
    EXPECT_EQ(Event::currentModifierFlags(), ModifierFlags::Option);
    send(EventType::LeftMouseDown, { 10, 20 });
    EXPECT_EQ(Event::pressedMouseButtons(), 1u);
    send(EventType::LeftMouseUp, { 10, 20 });
    EXPECT_EQ(Event::pressedMouseButtons(), 0u);
}

TEST(EventBuilders, FillTheFieldsOfEachKind)
{
    auto scroll = Event::scrollWheel({ 1, 2 }, 3, -30, true, EventPhase::Changed, EventPhase::None);
    EXPECT_EQ(scroll->type(), EventType::ScrollWheel);
    EXPECT_TRUE(scroll->hasPreciseScrollingDeltas());
    EXPECT_EQ(scroll->scrollingDeltaY(), -30);
    EXPECT_EQ(scroll->phase(), EventPhase::Changed);

    auto down = Event::mouse(EventType::LeftMouseDown, { 4, 5 }, nullptr, ModifierFlags::Shift, 2);
    EXPECT_EQ(down->clickCount(), 2);
    EXPECT_EQ(down->pressure(), 1.0f);
    EXPECT_EQ(down->modifierFlags() & 0xffde0000, ModifierFlags::Shift);
    EXPECT_TRUE(down->matches(eventMaskFor(EventType::LeftMouseDown)));
    EXPECT_FALSE(down->matches(eventMaskFor(EventType::LeftMouseUp)));

    auto key = Event::key(EventType::KeyDown, "\x01", "a", 0, ModifierFlags::Control);
    EXPECT_EQ(key->characters(), "\x01");
    EXPECT_EQ(key->charactersIgnoringModifiers(), "a");
    EXPECT_TRUE(key->isKeyEvent());

    auto pinch = Event::magnify({ 0, 0 }, 0.25);
    EXPECT_EQ(pinch->magnification(), 0.25);
    auto changed = pinch->with([](EventData& d) { d.magnification = 0.5; });
    EXPECT_EQ(pinch->magnification(), 0.25);
    EXPECT_EQ(changed->magnification(), 0.5);
}
