#include "../UITestSupport.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/Menu.h"
#include "Modal/ModalSession.h"
#include "Modal/SheetPresenter.h"
#include "Screen.h"

using namespace ui;
using namespace uitest;

namespace {

class KeyCountingView : public View {
public:
    using View::View;
    bool performKeyEquivalent(const Event&) override
    {
        ++equivalents;
        return false;
    }
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const Event& e) override { keys.push_back(e.characters()); }
    int equivalents = 0;
    std::vector<std::string> keys;
};

class AlertTest : public UITest {
protected:
    void TearDown() override
    {
        Alert::setTestResponder(nullptr);
        ModalSession::setRunner(nullptr);
        Menu::setMainMenu(nullptr);
        base::Log::setSink(nullptr);
        UITest::TearDown();
    }

    std::shared_ptr<Alert> makeAlert()
    {
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("Save changes?");
        alert->setInformativeText("Your edits will be lost.");
        alert->addButtonWithTitle("Save");
        alert->addButtonWithTitle("Cancel");
        alert->addButtonWithTitle("Don't Save");
        return alert;
    }
};

TEST_F(AlertTest, TestResponderAnswersModallyAndAsSheet)
{
    std::vector<std::string> seen;
    Alert::setTestResponder([&](const Alert& a) {
        seen.push_back(a.messageText());
        return 2;
    });
    auto alert = makeAlert();
    EXPECT_EQ(alert->runModal(), AlertThirdButtonReturn);

    auto parent = makeWindow();
    int answer = 0;
    int calls = 0;
    alert->beginSheetModalForWindow(parent, [&](int code) {
        answer = code;
        ++calls;
    });
    // The sheet shows until the run loop turns.
    EXPECT_EQ(parent->attachedSheet(), alert->window());
    EXPECT_EQ(calls, 0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, AlertThirdButtonReturn);
    EXPECT_EQ(parent->attachedSheet(), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string> { "Save changes?", "Save changes?" }));

    Alert::setTestResponder([](const Alert&) { return 7; }); // no such button
    EXPECT_EQ(alert->runModal(), ModalResponse::Abort);
}

TEST_F(AlertTest, WithoutDisplayOrResponderRunModalReturnsAbortAtOnce)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    auto alert = makeAlert();
    EXPECT_EQ(alert->runModal(), ModalResponse::Abort);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Save changes?"), std::string::npos);
}

TEST_F(AlertTest, ModalRunnerGetsTheAnswerFromAButtonClick)
{
    auto alert = makeAlert();
    alert->setShowsSuppressionButton(true);
    bool sawDone = false;
    ModalSession::setRunner([&](const WindowPtr& window, const std::function<bool()>& isDone) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ModalSession::modalWindow(), window);
        // Tick the check box, then click the second button, as a person would.
        auto box = alert->suppressionButton();
        Point p = box->convertPointToView(box->bounds().center(), nullptr);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window));
        EXPECT_FALSE(isDone());
        auto cancel = alert->buttons()[1];
        Point c = cancel->convertPointToView(cancel->bounds().center(), nullptr);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, c, window));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, c, window));
        sawDone = isDone();
    });
    EXPECT_EQ(alert->runModal(), AlertSecondButtonReturn);
    EXPECT_TRUE(sawDone);
    EXPECT_TRUE(alert->isSuppressed());
    EXPECT_FALSE(alert->window()->isVisible());
}

TEST_F(AlertTest, SheetAnswersItsKeysWithoutResponder)
{
    auto parent = makeWindow();
    struct Row {
        EventPtr key;
        int code;
    };
    std::vector<Row> rows {
        { Event::key(EventType::KeyDown, "\r", "\r", 36, 0), AlertFirstButtonReturn },
        { Event::key(EventType::KeyDown, "\x1b", "\x1b", 53, 0), AlertSecondButtonReturn },
        { Event::key(EventType::KeyDown, "d", "d", 2, ModifierFlags::Command), AlertThirdButtonReturn },
    };
    for (auto& row : rows) {
        auto alert = makeAlert();
        int answer = 0;
        alert->beginSheetModalForWindow(parent, [&](int code) { answer = code; });
        auto sheet = alert->window();
        ASSERT_TRUE(sheet->isKeyWindow());
        sheet->sendEvent(*row.key);
        EXPECT_EQ(answer, row.code);
        EXPECT_FALSE(parent->attachedSheet());
    }
}

TEST_F(AlertTest, KeyEquivalentsAreRefusedWhileASheetShows)
{
    auto parent = makeWindow();
    auto view = std::make_shared<KeyCountingView>(Rect(0, 0, 100, 100));
    parent->contentView()->addSubview(view);
    parent->makeFirstResponder(view);
    int saves = 0;
    auto mainMenu = Menu::create("Main");
    auto file = Menu::create("File");
    mainMenu->addItem("File", "")->setSubmenu(file);
    file->addItem("Save", "", "s")->onAction = [&](MenuItem&) { ++saves; };
    Menu::setMainMenu(mainMenu);
    auto cmdS = Event::key(EventType::KeyDown, "s", "s", 1, ModifierFlags::Command);

    parent->sendEvent(*cmdS);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(view->equivalents, 1);

    auto sheet = std::make_shared<Window>(Rect(0, 0, 120, 60));
    auto sheetView = std::make_shared<KeyCountingView>(Rect(0, 0, 120, 60));
    sheet->setContentView(sheetView);
    sheet->makeFirstResponder(sheetView);
    int returned = 0;
    SheetPresenter::beginSheet(parent, sheet, [&](int code) { returned = code; });
    parent->sendEvent(*cmdS);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(view->equivalents, 1);
    EXPECT_TRUE(sheetView->keys.empty());
    // Sent to the key window (the sheet), the sheet's views see it, the menu does not.
    Application::shared()->sendEvent(*cmdS);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(sheetView->equivalents, 1);
    // Plain keys aimed at the parent go to its sheet.
    parent->sendEvent(*Event::key(EventType::KeyDown, "x", "x", 7, 0));
    EXPECT_TRUE(view->keys.empty());
    EXPECT_EQ(sheetView->keys, (std::vector<std::string> { "s", "x" }));

    SheetPresenter::endSheet(sheet, 5);
    EXPECT_EQ(returned, 5);
    parent->sendEvent(*cmdS);
    EXPECT_EQ(saves, 2);
}

TEST_F(AlertTest, LayoutStacksTextAccessoryCheckBoxAndButtons)
{
    auto alert = makeAlert();
    auto accessory = std::make_shared<View>(Rect(0, 0, 200, 40));
    alert->setAccessoryView(accessory);
    alert->setShowsSuppressionButton(true);
    auto window = alert->window();
    auto inWindow = [](const ViewPtr& v) { return v->convertRectToView(v->bounds(), nullptr); };
    Rect acc = inWindow(accessory);
    Rect box = inWindow(alert->suppressionButton());
    Rect save = inWindow(alert->buttons()[0]);
    Rect cancel = inWindow(alert->buttons()[1]);
    EXPECT_EQ(accessory->window(), window);
    EXPECT_GT(acc.minY(), box.maxY());
    EXPECT_GT(box.minY(), save.maxY());
    EXPECT_GT(save.minX(), cancel.maxX()); // the first button is rightmost
    EXPECT_LE(save.maxX(), window->frame().width());

    // The default button is drawn in the accent colour.
    gfx::Image shot = window->snapshot();
    gfx::Color c = shot.pixel(static_cast<int>(save.minX() + 6), static_cast<int>(window->frame().height() - save.midY()));
    EXPECT_GT(c.blue(), c.red() + 0.3);
}

// A sheet taller than its window at the bottom of the screen: the window grows, stays on the
// screen and cannot shrink below the sheet while it shows; its own minimum comes back after.
TEST_F(AlertTest, ASheetTallerThanItsWindowEndsInsideIt)
{
    const Rect screen = Screen::main().visibleFrame();
    auto parent = std::make_shared<Window>(Rect(screen.minX() + 100, screen.minY(), 900, 560));
    parent->setMinSize({ 800, 560 });
    parent->makeKeyAndOrderFront();
    auto sheet = std::make_shared<Window>(Rect(0, 0, 600, 624));
    SheetPresenter::beginSheet(parent, sheet, [](int) {});
    EXPECT_GE(parent->frame().height(), 624);
    EXPECT_GE(parent->minSize().height, 624);
    EXPECT_GE(sheet->frame().minY(), parent->frame().minY()) << "the sheet ends below its window";
    EXPECT_GE(parent->frame().minY(), screen.minY()) << "the window left the screen";
    EXPECT_LE(parent->frame().maxY(), screen.maxY()) << "the window left the screen";
    SheetPresenter::endSheet(sheet, ModalResponse::Cancel);
    EXPECT_EQ(parent->minSize(), Size(800, 560));
    parent->close();
}

TEST_F(AlertTest, ClosingTheParentEndsTheSheetWithAbort)
{
    auto parent = makeWindow();
    auto alert = makeAlert();
    int answer = 0;
    alert->beginSheetModalForWindow(parent, [&](int code) { answer = code; });
    parent->close();
    EXPECT_EQ(answer, ModalResponse::Abort);
}

} // namespace

namespace {

// A sheet on a sheet (an alert over a dialog sheet): when the top one ends, the keyboard
// and the next click belong to the sheet under it, not to the window at the bottom.
TEST_F(AlertTest, EndingASheetOnASheetGivesTheKeyboardBackToTheSheetUnderIt)
{
    auto parent = makeWindow();
    auto dialog = std::make_shared<Window>(Rect(0, 0, 300, 200), WindowStyle::Titled);
    parent->beginSheet(dialog);
    ASSERT_TRUE(dialog->isKeyWindow());
    auto alert = makeAlert();
    alert->beginSheetModalForWindow(dialog, [](int) {});
    auto top = dialog->attachedSheet();
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->isKeyWindow());
    dialog->endSheet(top, 0);
    EXPECT_TRUE(dialog->isKeyWindow());
    EXPECT_FALSE(parent->isKeyWindow());
    parent->endSheet(dialog, 0);
    EXPECT_TRUE(parent->isKeyWindow());
}

} // namespace
