#include "UITestEnvironment.h"
#include "Common/VXPresetCreationWindow.h"

#include "Application.h"
#include "Clock.h"
#include "Event.h"
#include "RunLoop.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class PresetCreationWindowTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        parent = std::make_shared<ui::Window>(ui::Rect(100, 200, 600, 400));
        parent->makeKeyAndOrderFront();
    }

    // Opens the sheet; the closure writes down every name it is given and answers from
    // the list of answers in turn (true once they run out).
    std::shared_ptr<VXPresetCreationWindow> open(const std::string& proposed, std::vector<bool> answers = {})
    {
        auto sheet = VXPresetCreationWindow::executeForWindow(parent, "New Preset", proposed, "Save",
                                                              [this, answers](const std::string& name) {
                                                                  names.push_back(name);
                                                                  size_t i = names.size() - 1;
                                                                  return i < answers.size() ? answers[i] : true;
                                                              });
        return sheet;
    }

    static void key(const ui::WindowPtr& window, const std::string& characters, uint16_t keyCode = 0)
    {
        window->sendEvent(*ui::Event::key(ui::EventType::KeyDown, characters, characters, keyCode, 0, window));
    }
    static void type(const ui::WindowPtr& window, const std::string& text)
    {
        for (char c : text)
            key(window, std::string(1, c));
    }
    static void pressReturn(const ui::WindowPtr& window) { key(window, "\r", 36); }
    static void pressEscape(const ui::WindowPtr& window) { key(window, "\x1b", 53); }

    ui::WindowPtr parent;
    std::vector<std::string> names;
};

TEST_F(PresetCreationWindowTest, OpensOnTheWindowFilledIn)
{
    auto sheet = open("Warm Light");
    ASSERT_TRUE(sheet->window());
    EXPECT_EQ(parent->attachedSheet(), sheet->window());
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_EQ(sheet->titleLabel()->stringValue(), "New Preset");
    EXPECT_EQ(sheet->nameTextField()->stringValue(), "Warm Light");
    EXPECT_EQ(sheet->okButton()->title(), "Save");
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_EQ(sheet->cancelButton()->title(), "Cancel");
    EXPECT_EQ(sheet->errorLabel()->stringValue(), "This name is already taken");
    EXPECT_TRUE(sheet->errorLabel()->isHidden());
    EXPECT_EQ(sheet->nameTextField()->delegate().get(), sheet.get());
    EXPECT_TRUE(sheet->nameTextField()->isEditing()); // typing goes to the field
}

TEST_F(PresetCreationWindowTest, EmptyProposalKeepsOkDisabledUntilSomethingIsTyped)
{
    auto sheet = open("");
    auto window = sheet->window();
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    pressReturn(window);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(parent->attachedSheet(), window);

    type(window, "B");
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    key(window, "\x7f", 51); // delete it again
    EXPECT_EQ(sheet->nameTextField()->stringValue(), "");
    EXPECT_FALSE(sheet->okButton()->isEnabled());

    type(window, "  ");
    EXPECT_TRUE(sheet->okButton()->isEnabled()); // judged as typed, untrimmed
}

TEST_F(PresetCreationWindowTest, RefusedNameShowsTheErrorAndIsSelectedUntilOneIsAccepted)
{
    auto sheet = open("Taken", { false, true });
    auto window = sheet->window();

    pressReturn(window);
    EXPECT_EQ(names, std::vector<std::string> { "Taken" });
    EXPECT_EQ(parent->attachedSheet(), window);
    EXPECT_FALSE(sheet->errorLabel()->isHidden());
    auto editor = sheet->nameTextField()->currentEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), "Taken");

    type(window, "Fresh"); // replaces the selected name
    pressReturn(window);
    EXPECT_EQ(names, (std::vector<std::string> { "Taken", "Fresh" }));
    EXPECT_FALSE(parent->attachedSheet());
    EXPECT_FALSE(sheet->isShowing());

    // Once closed, the name is never judged again.
    sheet->onOk(*sheet->okButton());
    pressReturn(window);
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(PresetCreationWindowTest, ClosureGetsTheNameTrimmed)
{
    auto sheet = open("");
    type(sheet->window(), "  Dusk  ");
    sheet->okButton()->performClick();
    EXPECT_EQ(names, std::vector<std::string> { "Dusk" });
    EXPECT_FALSE(parent->attachedSheet());
}

TEST_F(PresetCreationWindowTest, EachRefusalSaysWhatIsWrongAndOnlyATakenNameSaysTaken)
{
    // A closure that says why it refuses; a refusal without a reason reads as a taken name.
    auto sheet = VXPresetCreationWindow::executeForWindow(parent, "New Workspace", "", "Save",
                                                          [this](const std::string& name, std::string& refusal) {
                                                              names.push_back(name);
                                                              if (name == "Odd")
                                                                  refusal = "Odd names are not wanted";
                                                              return name == "Good";
                                                          });
    auto window = sheet->window();
    type(window, "   ");
    pressReturn(window);
    EXPECT_TRUE(names.empty()); // a name of spaces alone is nobody's to judge
    EXPECT_EQ(sheet->errorLabel()->stringValue(), "Please enter a name");
    EXPECT_FALSE(sheet->errorLabel()->isHidden());

    type(window, "Odd");
    pressReturn(window);
    EXPECT_EQ(sheet->errorLabel()->stringValue(), "Odd names are not wanted");
    type(window, "Taken");
    pressReturn(window);
    EXPECT_EQ(sheet->errorLabel()->stringValue(), "This name is already taken");
    type(window, "Good");
    pressReturn(window);
    EXPECT_EQ(names, (std::vector<std::string> { "Odd", "Taken", "Good" }));
    EXPECT_FALSE(sheet->isShowing());
}

TEST_F(PresetCreationWindowTest, CancelAndEscapeCloseWithoutAskingTheClosure)
{
    for (bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel button");
        auto sheet = open("Anything");
        if (escape)
            pressEscape(sheet->window());
        else
            sheet->cancelButton()->performClick();
        EXPECT_FALSE(parent->attachedSheet());
        EXPECT_FALSE(sheet->isShowing());
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(PresetCreationWindowTest, TypeArgumentChangesNothing)
{
    for (int type : { 0, 1, 42 }) {
        auto sheet = VXPresetCreationWindow::executeForWindow(parent, type, "Rename", "Old", "Rename",
                                                              [](const std::string&) { return true; });
        EXPECT_EQ(parent->attachedSheet(), sheet->window());
        EXPECT_EQ(sheet->titleLabel()->stringValue(), "Rename");
        EXPECT_EQ(sheet->nameTextField()->stringValue(), "Old");
        EXPECT_EQ(sheet->okButton()->title(), "Rename");
        sheet->cancelButton()->performClick();
    }
}

TEST_F(PresetCreationWindowTest, KeepsItselfAliveUntilHalfASecondAfterItEnded)
{
    std::weak_ptr<VXPresetCreationWindow> weak;
    ui::WindowPtr window;
    {
        auto sheet = open("Keep");
        weak = sheet;
        window = sheet->window();
    }
    ASSERT_FALSE(weak.expired()); // the caller let go; the showing sheet holds itself
    pressReturn(window);
    EXPECT_EQ(names, std::vector<std::string> { "Keep" });
    EXPECT_FALSE(weak.expired());
    base::RunLoop::main().advance(0.4);
    EXPECT_FALSE(weak.expired());
    base::RunLoop::main().advance(0.2);
    EXPECT_TRUE(weak.expired());
}

TEST_F(PresetCreationWindowTest, ClosingTheOwnerWindowEndsTheSheetQuietly)
{
    auto sheet = open("Gone");
    parent->close();
    EXPECT_FALSE(sheet->isShowing());
    sheet->onOk(*sheet->okButton());
    EXPECT_TRUE(names.empty());

    auto orphan = VXPresetCreationWindow::executeForWindow(nullptr, "Title", "Name", "OK",
                                                           [&](const std::string&) { return true; });
    EXPECT_FALSE(orphan->isShowing()); // no window to hang from: nothing shows
}

} // namespace
