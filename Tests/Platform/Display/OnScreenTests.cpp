// Real windows on a virtual X server of the test's own, driven from outside with xdotool.

#include "OnScreenTestSupport.h"
#include "SDLBackend.h"
#include "VirtualDisplay.h"
#include "X11Clipboard.h"

#include "Modal/Alert.h"
#include "Application.h"
#include "Controls/Button.h"
#include "Clock.h"
#include "Cursor.h"
#include "Modal/DraggingDestination.h"
#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "Modal/MenuWindow.h"
#include "Modal/ModalSession.h"
#include "Modal/Pasteboard.h"
#include "RunLoop.h"
#include "Screen.h"
#include "Controls/TextField.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

// Last: the X headers define names (None, Status, ...) that clash with ours.
#include "XServerTestSupport.h"

namespace {

namespace fs = std::filesystem;
using displaytest::runProgram;
using displaytest::VirtualDisplay;

using displaytest::kPatience;
using displaytest::OnScreenTest;

struct Form {
    ui::WindowPtr window;
    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TextField> field;
    int pressed = 0;
};

std::unique_ptr<Form> makeForm(OnScreenTest& test, const std::function<ui::WindowPtr(ui::Size)>& show)
{
    (void)test;
    auto form = std::make_unique<Form>();
    form->window = show({ 320, 100 });
    form->button = std::make_shared<ui::Button>(ui::Rect(10, 34, 100, 32), "Press");
    Form* f = form.get();
    form->button->onAction = [f](ui::Control&) { ++f->pressed; };
    form->field = std::make_shared<ui::TextField>(ui::Rect(130, 38, 170, 24));
    form->window->contentView()->addSubview(form->button);
    form->window->contentView()->addSubview(form->field);
    return form;
}

TEST_F(OnScreenTest, RealClickPressesTheButtonOnceAndTypedKeysFillTheField)
{
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 60, 50 }));
    EXPECT_TRUE(runUntil([&] { return form->pressed > 0; })) << "the click never arrived";
    runFor(0.3); // anything doubled would have come by now
    EXPECT_EQ(form->pressed, 1);

    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 200, 50 }));
    ASSERT_TRUE(runUntil([&] { return form->field->isEditing(); })) << "the field never took focus";

    const std::string typed = "Caf\xC3\xA9 No\xC3\xABl 7"; // a capital and two letters beyond ASCII
    ASSERT_TRUE(displaytest::addKeysToKeyboard({ "eacute", "ediaeresis" }));
    runFor(0.2); // the new layout reaches the application
    ASSERT_EQ(runProgram({ "xdotool", "type", "--delay", "40", typed }), 0);
    EXPECT_TRUE(runUntil([&] { return form->field->stringValue() == typed; }));
    EXPECT_EQ(form->field->stringValue(), typed);
    EXPECT_EQ(form->pressed, 1);
}

// --- Input in other applications, heard by the global monitors.

// Everything the application's global monitors hear, in order.
class HeardOutside {
public:
    HeardOutside()
    {
        m_token = ui::Application::shared()->addGlobalMonitorForEvents(
            ui::EventMaskAny, [this](const ui::EventPtr& event) { events.push_back(event); });
    }
    ~HeardOutside() { ui::Application::shared()->removeMonitor(m_token); }
    std::vector<ui::EventPtr> of(ui::EventType type) const
    {
        std::vector<ui::EventPtr> found;
        for (const auto& e : events)
            if (e->type() == type)
                found.push_back(e);
        return found;
    }
    // The events other than moves and keys: presses, releases and wheel notches.
    std::vector<ui::EventPtr> buttons() const
    {
        std::vector<ui::EventPtr> found;
        for (const auto& e : events)
            if (e->type() != ui::EventType::MouseMoved && !e->isKeyEvent())
                found.push_back(e);
        return found;
    }
    std::vector<ui::EventPtr> events;

private:
    ui::Application::MonitorToken m_token;
};

class OutsideInputTest : public OnScreenTest {
protected:
    // A screen pixel as the y-up screen point global events carry.
    ui::Point screenPoint(int x, int y) const
    {
        const double s = backend->unitsPerPoint();
        return { x / s, ui::Screen::main().frame().height() - y / s };
    }
    bool heardMoveTo(const HeardOutside& heard, int x, int y) const
    {
        for (const auto& e : heard.of(ui::EventType::MouseMoved))
            if (e->locationInWindow() == screenPoint(x, y))
                return true;
        return false;
    }
    // xdotool moving the pointer to (x, y) as a hand does: a warp moves it without the raw
    // motion the server reports of a real mouse, so the last pixel is a relative move.
    static std::vector<std::string> handMove(int x, int y)
    {
        return { "xdotool", "mousemove", "--sync", std::to_string(x - 1), std::to_string(y), "mousemove_relative", "--sync",
                 "1", "0" };
    }
    // The display listens once a monitor wants it: the pointer goes back and forth in the
    // other window until a move is heard there.
    bool startHearing(const HeardOutside& heard, std::pair<int, int> at)
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            const int x = at.first + attempt % 2;
            if (runProgram(handMove(x, at.second)) != 0)
                return false;
            if (runUntil([&] { return heardMoveTo(heard, x, at.second); }, 1.0))
                return true;
        }
        return false;
    }
};

// Another client's window beside the application's: moves, clicks (with a modifier) and
// wheel notches there are heard with their place on the screen, button and modifiers; a
// click on the application's own window, and a drag that starts there and ends over the
// other window, are not.
//
// The display places a press where the pointer is when it reads the press, moments after
// it happened; a key typed into the other window and heard after a press shows that the
// press has been placed before the pointer moves on.
TEST_F(OutsideInputTest, GlobalMonitorsHearAnotherClientsPointerButNotTheirOwn)
{
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    OtherClientWindow other(VirtualDisplay::shared().display(), 600, 300, 200, 150);
    ASSERT_TRUE(other.isShown());
    HeardOutside heard;
    ASSERT_TRUE(startHearing(heard, { 650, 350 })) << "no move in the other window was heard";
    other.takeKeyboard();
    auto typed = [&](const std::string& characters) {
        for (const auto& e : heard.of(ui::EventType::KeyDown))
            if (e->characters() == characters)
                return true;
        return false;
    };

    // A click on the application's own button is the button's alone.
    heard.events.clear();
    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 60, 50 }));
    ASSERT_EQ(runProgram({ "xdotool", "key", "k" }), 0);
    ASSERT_TRUE(runUntil([&] { return form->pressed == 1 && typed("k"); })) << "the own click or the key never arrived";

    const int pressesBefore = other.received(ButtonPress);
    auto clicks = handMove(700, 380);
    for (const char* step : { "click", "3", "keydown", "shift", "click", "1", "keyup", "shift", "click", "4", "click", "5" })
        clicks.push_back(step);
    ASSERT_EQ(runProgram(clicks), 0);
    ASSERT_TRUE(runUntil([&] { return heard.of(ui::EventType::ScrollWheel).size() >= 2; }))
        << "the wheel notches were not heard";
    EXPECT_TRUE(heardMoveTo(heard, 700, 380));
    EXPECT_TRUE(other.waitForReceived(ButtonPress, pressesBefore + 4, kPatience)) << "the other window missed the clicks";

    struct Expected {
        ui::EventType type;
        uint64_t modifiers;
        double deltaY;
    };
    const std::vector<Expected> expected {
        { ui::EventType::RightMouseDown, 0, 0 }, { ui::EventType::RightMouseUp, 0, 0 },
        { ui::EventType::LeftMouseDown, ui::ModifierFlags::Shift, 0 }, { ui::EventType::LeftMouseUp, ui::ModifierFlags::Shift, 0 },
        { ui::EventType::ScrollWheel, 0, 1 }, { ui::EventType::ScrollWheel, 0, -1 },
    };
    const auto buttons = heard.buttons();
    ASSERT_EQ(buttons.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->type(), expected[i].type);
        EXPECT_EQ(buttons[i]->window(), nullptr);
        EXPECT_EQ(buttons[i]->locationInWindow(), screenPoint(700, 380));
        EXPECT_EQ(buttons[i]->modifierFlags() & ui::ModifierFlags::DeviceIndependentMask, expected[i].modifiers);
        EXPECT_EQ(buttons[i]->scrollingDeltaY(), expected[i].deltaY);
    }

    // Pressed in the application's window, the pointer stays the application's over the
    // other window until the release: neither the drag nor the release is heard.
    heard.events.clear();
    const double s = backend->unitsPerPoint();
    const ui::Point inWindow = form->window->convertPointToScreen({ 250, 85 });
    const int ownX = int(inWindow.x * s), ownY = int((ui::Screen::main().frame().height() - inWindow.y) * s);
    ASSERT_EQ(runProgram({ "xdotool", "mousemove", "--sync", std::to_string(ownX), std::to_string(ownY), "mousedown", "1",
                           "key", "m" }),
              0);
    ASSERT_TRUE(runUntil([&] { return typed("m"); })) << "the key after the press was not heard";
    ASSERT_EQ(runProgram({ "xdotool", "mousemove_relative", "--sync", "--", std::to_string(720 - ownX), std::to_string(400 - ownY),
                           "mousemove_relative", "--sync", "5", "5", "mouseup", "1", "mousemove_relative", "--sync", "5",
                           "5" }),
              0);
    ASSERT_TRUE(runUntil([&] { return heardMoveTo(heard, 730, 410); })) << "the move after the drag was not heard";
    for (const auto& e : heard.buttons())
        ADD_FAILURE() << "an event of the drag was heard: type " << int(e->type()) << " at " << e->locationInWindow().x
                      << ", " << e->locationInWindow().y;
    EXPECT_TRUE(heard.of(ui::EventType::LeftMouseDragged).empty()) << "the drag over the other window was heard";
}

// Keys typed into another client are heard with their characters, key number and
// modifiers; keys typed into the application's window are not.
TEST_F(OutsideInputTest, GlobalMonitorsHearKeysTypedIntoAnotherClientOnly)
{
    auto window = showWindow({ 320, 100 });
    OtherClientWindow other(VirtualDisplay::shared().display(), 600, 300, 200, 150);
    ASSERT_TRUE(other.isShown());
    HeardOutside heard;
    ASSERT_TRUE(startHearing(heard, { 650, 350 })) << "no move in the other window was heard";

    auto typed = [&](const std::string& characters) -> ui::EventPtr {
        for (const auto& e : heard.of(ui::EventType::KeyDown))
            if (e->characters() == characters)
                return e;
        return nullptr;
    };
    // The keyboard given to the other window and the keys typed there; a window still being
    // shown on a busy server may take the keyboard back first, so this is tried again then.
    bool heardKeys = false;
    for (int attempt = 0; attempt < 3 && !heardKeys; ++attempt) {
        other.takeKeyboard();
        ASSERT_TRUE(runUntil([&] { return other.hasKeyboard(); })) << "the other window did not get the keyboard";
        ASSERT_EQ(runProgram({ "xdotool", "key", "x", "shift+a" }), 0);
        heardKeys = runUntil([&] { return typed("A") != nullptr; }, 10);
    }
    ASSERT_TRUE(heardKeys) << "the keys were not heard";
    ASSERT_TRUE(typed("x"));
    EXPECT_EQ(typed("x")->keyCode(), 7);
    EXPECT_EQ(typed("x")->modifierFlags() & ui::ModifierFlags::DeviceIndependentMask, 0u);
    EXPECT_EQ(typed("A")->charactersIgnoringModifiers(), "A");
    EXPECT_EQ(typed("A")->modifierFlags() & ui::ModifierFlags::DeviceIndependentMask, ui::ModifierFlags::Shift);
    EXPECT_EQ(typed("A")->window(), nullptr);

    // A key read late (the whole process held while the keys are typed, as a starved machine
    // holds it) has the modifiers it was typed with, not those held by the time it is read.
    ASSERT_TRUE(other.hasKeyboard());
    ASSERT_EQ(runProgram({ "sh", "-c", "kill -STOP $PPID; xdotool key q keydown shift; kill -CONT $PPID" }), 0);
    ASSERT_TRUE(runUntil([&] { return typed("q") || typed("Q"); }, 10)) << "the key typed meanwhile was not heard";
    EXPECT_TRUE(typed("q")) << "the key took the Shift pressed after it";
    ASSERT_EQ(runProgram({ "xdotool", "keyup", "shift" }), 0);

    // The application's window takes the keyboard back: its keys are its own. A click in
    // the other window, heard after them, shows they have all been looked at.
    ASSERT_EQ(xdotool({ "windowfocus", "--sync", "%W" }, *window), 0);
    ASSERT_EQ(runProgram({ "xdotool", "key", "y", "mousemove", "--sync", "700", "380", "click", "3" }), 0);
    ASSERT_TRUE(runUntil([&] { return !heard.of(ui::EventType::RightMouseDown).empty(); })) << "the click was not heard";
    EXPECT_FALSE(typed("y")) << "a key typed into the application's window was heard";
}

// A view that takes dropped files and writes down what it got.
class DropView : public ui::View, public ui::DraggingDestination {
public:
    using View::View;
    uint64_t draggingEntered(const ui::DraggingInfo&) override { return ui::DragOperation::Copy; }
    bool performDragOperation(const ui::DraggingInfo& info) override
    {
        files = info.draggedFilePaths();
        where = convertPointFromView(info.draggingLocation(), nullptr);
        return true;
    }
    std::vector<std::string> files;
    ui::Point where;
};

TEST_F(OnScreenTest, FilesDroppedOnTheWindowReachTheViewUnderThePointer)
{
    auto window = showWindow({ 200, 120 });
    auto target = std::make_shared<DropView>(ui::Rect(100, 0, 100, 120));
    window->contentView()->addSubview(target);
    ui::DragAndDrop::registerForDraggedTypes(target, { ui::PasteboardTypeFileURL });
    std::string file = (dir / "dropped photo.jpg").string();

    // The pointer goes there for real, then another program drags the file onto the
    // window with the X drag-and-drop protocol while this thread runs the window.
    ASSERT_EQ(xdotool({ "mousemove", "--sync", "--window", "%W", "%X", "%Y" }, *window, { 150, 60 }), 0);
    double s = backend->unitsPerPoint();
    ui::Point root = window->convertPointToScreen({ 150, 60 });
    int rootX = int(root.x * s), rootY = int((ui::Screen::main().frame().height() - root.y) * s);
    unsigned long xid = backend->x11WindowID(*window);
    std::string dragResult = "not finished";
    std::atomic<bool> dragDone { false };
    std::thread source([&] {
        dragResult = displaytest::dragFilesOnto(xid, rootX, rootY, { file }, kPatience);
        dragDone = true;
    });
    bool arrived = runUntil([&] { return dragDone && (!target->files.empty() || !dragResult.empty()); });
    source.join();
    EXPECT_EQ(dragResult, "");
    ASSERT_TRUE(arrived && !target->files.empty()) << "the drop never arrived";
    EXPECT_EQ(target->files, std::vector<std::string> { file });
    EXPECT_NEAR(target->where.x, 50, 1.5);
    EXPECT_NEAR(target->where.y, 60, 1.5);
}

TEST_F(OnScreenTest, ScreenShowsExactlyTheWindowsSnapshot)
{
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    form->field->setStringValue("Grain 12");
    backend->synchronize();
    ASSERT_TRUE(runUntil([&] { return !form->window->viewsNeedDisplay(); }));
    backend->synchronize();

    expectScreenShowsSnapshot(*form->window);
}

class RecordingDelegate : public ui::WindowDelegate {
public:
    bool windowShouldClose(ui::Window&) override
    {
        ++closeAsked;
        return allowClose;
    }
    void windowDidResize(ui::Window&) override { ++resized; }
    void windowDidMove(ui::Window&) override { ++moved; }
    int closeAsked = 0, resized = 0, moved = 0;
    bool allowClose = false;
};

TEST_F(OnScreenTest, WindowManagerChangesReachTheWindowAndItsDelegate)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto window = showWindow({ 200, 120 });
    window->setDelegate(delegate);
    window->setMinSize({ 150, 100 });
    backend->synchronize();
    std::string xid = std::to_string(backend->x11WindowID(*window));
    double screenHeight = ui::Screen::main().frame().height();

    ASSERT_EQ(runProgram({ "xdotool", "windowmove", "--sync", xid, "300", "200" }), 0);
    EXPECT_TRUE(runUntil([&] { return window->frame().origin == ui::Point(300, screenHeight - 200 - 120); }))
        << "frame " << window->frame().x() << "," << window->frame().y();
    EXPECT_GE(delegate->moved, 1);

    // Smaller than the minimum size: the window keeps its minimum, its top edge stays.
    ASSERT_EQ(runProgram({ "xdotool", "windowsize", xid, "100", "80" }), 0);
    EXPECT_TRUE(runUntil([&] { return delegate->resized > 0; }));
    runFor(0.3);
    EXPECT_EQ(window->frame().size, ui::Size(150, 100));
    EXPECT_EQ(window->frame().maxY(), screenHeight - 200);
    int width = 0, height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(backend->nativeWindowID(*window)), &width, &height);
    EXPECT_EQ(width, 150);
    EXPECT_EQ(height, 100);

    // The close button: the delegate says no, then yes.
    SDL_Event close {};
    close.window.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = backend->nativeWindowID(*window);
    SDL_PushEvent(&close);
    ASSERT_TRUE(runUntil([&] { return delegate->closeAsked == 1; }));
    EXPECT_TRUE(window->isVisible());
    delegate->allowClose = true;
    SDL_PushEvent(&close);
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }));
    backend->synchronize();
    EXPECT_EQ(backend->nativeWindowID(*window), 0u);
}

gfx::Image noise(int width, int height, uint32_t seed)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8Premultiplied);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < width * 4; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = (x % 4 == 3) ? 255 : uint8_t(seed >> 24);
        }
    }
    return image;
}

TEST_F(OnScreenTest, ClipboardTextAndImagesGoBothWaysWithOtherPrograms)
{
    showWindow({ 120, 80 });
    auto elsewhere = display::X11Clipboard::open(); // another program's connection to the server
    ASSERT_TRUE(elsewhere);
    auto pasteboard = ui::Pasteboard::generalPasteboard();

    // Copied here, pasted elsewhere.
    gfx::Image small = noise(40, 30, 1);
    ui::PasteboardItem item;
    item.setString("Gr\xC3\xBC\xC3\x9F" "e", ui::PasteboardTypeString);
    item.setData(small.pngData(), ui::PasteboardTypePNG);
    pasteboard->clearContents();
    pasteboard->writeItems({ item });
    std::vector<std::string> types;
    ASSERT_TRUE(runUntil([&] {
        types = elsewhere->types(0.5);
        return types.size() >= 2;
    })) << "the clipboard was never offered";
    EXPECT_NE(std::find(types.begin(), types.end(), display::X11Clipboard::TextType), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), display::X11Clipboard::PNGType), types.end());
    auto text = elsewhere->read(display::X11Clipboard::TextType);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), "Gr\xC3\xBC\xC3\x9F" "e");
    auto png = elsewhere->read(display::X11Clipboard::PNGType);
    ASSERT_TRUE(png);
    EXPECT_TRUE(gfx::Image::fromPNGData(*png).hasSamePixels(small));

    // Copied elsewhere, pasted here: an image too large for one request comes in pieces.
    gfx::Image large = noise(400, 400, 2);
    std::vector<uint8_t> largePNG = large.pngData();
    ASSERT_GT(largePNG.size(), 300000u);
    std::string words = "from another program";
    elsewhere->offer({ { display::X11Clipboard::TextType, std::vector<uint8_t>(words.begin(), words.end()) },
                       { display::X11Clipboard::PNGType, largePNG } });
    ASSERT_TRUE(runUntil([&] { return pasteboard->stringForType() == words; })) << "the pasteboard never changed";
    EXPECT_TRUE(pasteboard->readImage().hasSamePixels(large));
}

TEST_F(OnScreenTest, PointerShowsTheCurrentCursorWithItsHotSpot)
{
    auto window = showWindow({ 200, 120 });
    ASSERT_EQ(xdotool({ "mousemove", "--sync", "--window", "%W", "%X", "%Y" }, *window, { 100, 60 }), 0);

    // A drawn tool cursor: opaque red in the left half, clear in the right.
    gfx::Image picture(24, 16, gfx::PixelFormat::RGBA8Premultiplied);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 12; ++x)
            picture.setPixel(x, y, gfx::Color(1, 0, 0, 1));
    auto tool = std::make_shared<ui::Cursor>(picture, ui::Point(5, 3));
    tool->set();
    std::optional<displaytest::PointerShape> shape;
    ASSERT_TRUE(runUntil([&] {
        shape = displaytest::currentPointerShape();
        return shape && shape->width == 24 && shape->height == 16;
    })) << "the drawn cursor never showed";
    EXPECT_EQ(shape->hotX, 5);
    EXPECT_EQ(shape->hotY, 3);
    EXPECT_EQ(shape->pixels[2 * 24 + 1], 0xFFFF0000u);
    EXPECT_EQ(shape->pixels[2 * 24 + 20] >> 24, 0u);

    ui::Cursor::arrowCursor()->set();
    EXPECT_TRUE(runUntil([&] {
        shape = displaytest::currentPointerShape();
        return shape && !(shape->width == 24 && shape->height == 16);
    })) << "the system arrow never came back";
}

TEST_F(OnScreenTest, PopUpMenuStaysOnTopAndTakesKeysWithoutTheSystemFocus)
{
    auto window = showWindow({ 240, 160 });
    auto menu = ui::Menu::create();
    std::string chosen;
    for (const char* title : { "Crop", "Rotate", "Flip" }) {
        auto item = ui::MenuItem::create(title);
        item->onAction = [&chosen](ui::MenuItem& sender) { chosen = sender.title(); };
        menu->addItem(item);
    }
    menu->popUpMenuPositioningItem(nullptr, { 40, 120 }, window->contentView());
    ASSERT_TRUE(menu->isOpen());
    auto menuWindow = menu->menuWindow();
    ASSERT_TRUE(runUntil([&] { return backend->nativeWindowID(*menuWindow) != 0; }));
    uint32_t flags = SDL_GetWindowFlags(SDL_GetWindowFromID(backend->nativeWindowID(*menuWindow)));
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
    EXPECT_TRUE(flags & SDL_WINDOW_SKIP_TASKBAR);

    ASSERT_EQ(runProgram({ "xdotool", "key", "--delay", "40", "Down", "Down", "Return" }), 0);
    EXPECT_TRUE(runUntil([&] { return !chosen.empty(); })) << "the keys never reached the menu";
    EXPECT_EQ(chosen, "Rotate");
    EXPECT_FALSE(menu->isOpen());
    backend->synchronize();
    EXPECT_EQ(backend->nativeWindowID(*menuWindow), 0u);
}

// A desktop set to twice the usual density: everything in points is drawn, shown and
// clicked at two pixels per point.
class DenseScreenTest : public OnScreenTest {
protected:
    void SetUp() override
    {
        if (!VirtualDisplay::shared().isRunning())
            GTEST_SKIP() << "no virtual X server: " << VirtualDisplay::shared().failure();
        ASSERT_TRUE(displaytest::setDesktopDPI(192));
        OnScreenTest::SetUp();
    }
    void TearDown() override
    {
        OnScreenTest::TearDown();
        displaytest::setDesktopDPI(0);
    }
};

TEST_F(DenseScreenTest, WindowsDrawClickAndPointAtTwoPixelsPerPoint)
{
    ASSERT_EQ(backend->unitsPerPoint(), 2.0);
    EXPECT_EQ(ui::Screen::main().backingScaleFactor(), 2.0);
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    EXPECT_EQ(form->window->backingScaleFactor(), 2.0);
    int width = 0, height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(backend->nativeWindowID(*form->window)), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 200);

    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 60, 50 }));
    EXPECT_TRUE(runUntil([&] { return form->pressed == 1; })) << "the click missed the button";

    backend->synchronize();
    ASSERT_TRUE(runUntil([&] { return !form->window->viewsNeedDisplay(); }));
    backend->synchronize();
    expectScreenShowsSnapshot(*form->window);

    gfx::Image picture(24, 16, gfx::PixelFormat::RGBA8Premultiplied);
    picture.fill(gfx::Color(0, 0, 1, 1));
    std::make_shared<ui::Cursor>(picture, ui::Point(5, 3))->set();
    std::optional<displaytest::PointerShape> shape;
    EXPECT_TRUE(runUntil([&] {
        shape = displaytest::currentPointerShape();
        return shape && shape->width == 48 && shape->height == 32 && shape->hotX == 10 && shape->hotY == 6;
    })) << "the cursor is not drawn at the screen's density";
}

TEST_F(OnScreenTest, WorkPostedFromAnotherThreadWakesTheEventWait)
{
    showWindow({ 100, 60 });
    auto& loop = base::RunLoop::main();
    bool posted = false, fallback = false;
    // Only if the post failed to wake the wait would this timer end the run.
    auto guard = loop.scheduleAfter(kPatience, [&] {
        fallback = true;
        loop.stop();
    });
    std::thread worker([&] {
        loop.post([&] {
            posted = true;
            loop.stop();
        });
    });
    loop.run();
    worker.join();
    loop.cancel(guard);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(fallback);
}

double processSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

TEST_F(OnScreenTest, IdleWindowDrawsNothingAndSleeps)
{
    auto window = showWindow({ 240, 160 });
    window->contentView()->addSubview(std::make_shared<ui::Button>(ui::Rect(20, 20, 100, 32), "Idle"));
    runFor(0.5);
    uint64_t frames = backend->framesPresented();
    double cpuBefore = processSeconds();
    auto wallBefore = std::chrono::steady_clock::now();
    base::RunLoop::main().runFor(2.0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    double cpu = processSeconds() - cpuBefore;
    std::printf("idle window: %.2f%% of one core over %.2f s\n", 100.0 * cpu / wall, wall);
    RecordProperty("idle_cpu_percent", std::to_string(100.0 * cpu / wall));
    EXPECT_EQ(backend->framesPresented(), frames) << "an idle window was drawn again";
}

TEST_F(OnScreenTest, ModalSessionRunsNestedOnScreenAndScriptedAnswersStillWin)
{
    EXPECT_TRUE(ui::ModalSession::hasRunner());
    auto panel = std::make_shared<ui::Window>(ui::Rect(0, 0, 160, 90));
    bool wasOnScreen = false;
    int timerRan = 0;
    base::RunLoop::main().scheduleAfter(0.05, [&] { ++timerRan; });
    // Answers once the session shows its window on screen.
    std::function<void()> answerWhenShown = [&] {
        if (backend->nativeWindowID(*panel) != 0 && timerRan > 0) {
            wasOnScreen = true;
            ui::ModalSession::stopModalWithCode(42);
        } else {
            base::RunLoop::main().scheduleAfter(0.02, answerWhenShown);
        }
    };
    base::RunLoop::main().post(answerWhenShown);
    int code = ui::ModalSession::runModalForWindow(panel);
    EXPECT_EQ(code, 42);
    EXPECT_TRUE(wasOnScreen);
    EXPECT_EQ(timerRan, 1); // the run loop kept going inside the session
    backend->synchronize();
    EXPECT_EQ(backend->nativeWindowID(*panel), 0u) << "the panel stays on screen after its session";

    ui::Alert::setTestResponder([](const ui::Alert&) { return 1; });
    auto alert = std::make_shared<ui::Alert>();
    alert->addButtonWithTitle("Keep");
    alert->addButtonWithTitle("Discard");
    EXPECT_EQ(alert->runModal(), ui::AlertSecondButtonReturn);
    ui::Alert::setTestResponder(nullptr);
}

// --- Input that comes faster than it is handled

// A view that writes down the pointer events it gets; a press may keep the window busy
// while the hand goes on.
class PointerRecorder : public ui::View {
public:
    using View::View;
    void mouseDown(const ui::Event& event) override
    {
        downs.push_back(local(event));
        if (whilePressed)
            whilePressed();
    }
    void mouseDragged(const ui::Event& event) override { drags.push_back(local(event)); }
    void mouseUp(const ui::Event& event) override { ups.push_back(local(event)); }
    ui::Point local(const ui::Event& event) { return convertPointFromView(event.locationInWindow(), nullptr); }

    std::vector<ui::Point> downs, drags, ups;
    std::function<void()> whilePressed;
};

// The window is busy with a press while the hand drags on and lets go: the drag arrives as
// its newest position (not one event per move, each handled in turn long after the hand
// stopped), and the release is never lost.
TEST_F(OnScreenTest, ADragThatPiledUpWhileTheWindowWasBusyArrivesAtItsNewestPosition)
{
    auto window = showWindow({ 300, 100 });
    auto recorder = std::make_shared<PointerRecorder>(ui::Rect(0, 0, 300, 100));
    window->contentView()->addSubview(recorder);
    constexpr int kMoves = 60;
    const unsigned long xid = backend->x11WindowID(*window);
    const double s = backend->unitsPerPoint();
    const int lastX = int((20 + 3 * kMoves) * s), y = int(50 * s);
    recorder->whilePressed = [&] {
        std::vector<std::string> hand { "xdotool" };
        for (int i = 1; i <= kMoves; ++i) {
            for (const std::string& word : { std::string("mousemove"), std::string("--window"), std::to_string(xid),
                                             std::to_string(int((20 + 3 * i) * s)), std::to_string(y) })
                hand.push_back(word);
        }
        hand.push_back("mouseup");
        hand.push_back("1");
        EXPECT_EQ(runProgram(hand), 0);
        EXPECT_TRUE(displaytest::waitForPointerAt(xid, lastX, y, kPatience)) << "the server never took the moves";
    };
    ASSERT_EQ(xdotool({ "mousemove", "--sync", "--window", "%W", "%X", "%Y", "mousedown", "1" }, *window, { 20, 50 }), 0);
    ASSERT_TRUE(runUntil([&] { return !recorder->ups.empty(); })) << "the release never arrived";
    runFor(0.2); // anything doubled would have come by now

    const ui::Point last { lastX / s, 50 };
    EXPECT_EQ(recorder->downs.size(), 1u);
    ASSERT_EQ(recorder->ups.size(), 1u);
    EXPECT_NEAR(recorder->ups.front().x, last.x, 1.0);
    ASSERT_FALSE(recorder->drags.empty());
    EXPECT_NEAR(recorder->drags.back().x, last.x, 1.0);
    EXPECT_NEAR(recorder->drags.back().y, last.y, 1.0);
    EXPECT_LE(recorder->drags.size(), 4u) << "the moves were handled one by one";
}

// Work that keeps posting more work (a flood of callbacks) does not keep clicks, timers and
// drawing waiting: each gets its turn while the flood goes on.
TEST_F(OnScreenTest, WorkThatKeepsComingLeavesClicksTimersAndDrawingTheirTurn)
{
    auto form = makeForm(*this, [this](ui::Size s) { return showWindow(s); });
    auto& loop = base::RunLoop::main();
    // The flood ends by itself after a while, so that a loop that never gives a turn fails
    // here instead of hanging.
    const auto floodEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    bool flooding = true, floodRanOut = false;
    long refills = 0;
    std::function<void()> refill = [&] {
        ++refills;
        if (!flooding)
            return;
        if (std::chrono::steady_clock::now() > floodEnd) {
            floodRanOut = true;
            return;
        }
        loop.post(refill);
    };
    loop.post(refill);
    bool timerFired = false;
    loop.scheduleAfter(0.05, [&] { timerFired = true; });
    const uint64_t frames = backend->framesPresented();
    form->field->setStringValue("drawn while busy");
    ASSERT_NO_FATAL_FAILURE(click(*form->window, { 60, 50 }));

    const bool served = runUntil([&] { return form->pressed > 0 && timerFired && backend->framesPresented() > frames; });
    flooding = false;
    runFor(0.1);
    EXPECT_TRUE(served);
    EXPECT_FALSE(floodRanOut) << "the click, the timer or the drawing waited until the flood was over";
    EXPECT_EQ(form->pressed, 1);
    EXPECT_GT(refills, 1);
}

} // namespace
