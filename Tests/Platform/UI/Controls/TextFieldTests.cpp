#include "ControlTestSupport.h"

#include "Controls/Button.h"
#include "Controls/FieldEditor.h"
#include "Controls/KeyViewLoop.h"
#include "Controls/NumberFormatter.h"
#include "Controls/TextField.h"

#include "Locale.h"

#include <optional>

using namespace controltest;

namespace {

class TextFieldTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        field = add(std::make_shared<TextField>(Rect(20, 150, 200, 24)));
        delegate = std::make_shared<Delegate>();
        field->setDelegate(delegate);
    }

    void focus(const std::shared_ptr<View>& view) { ASSERT_TRUE(window->makeFirstResponder(view)); }
    FieldEditor& editor() { return *field->currentEditor(); }

    struct Delegate : TextFieldDelegate {
        std::vector<std::string> events;
        std::vector<std::string> handled; // commands answered true
        void controlTextDidBeginEditing(TextField&) override { events.push_back("begin"); }
        void controlTextDidChange(TextField& f) override { events.push_back("change " + f.stringValue()); }
        void controlTextDidEndEditing(TextField&, TextMovement m) override
        {
            events.push_back("end " + std::to_string(static_cast<int>(m)));
        }
        bool controlTextViewDoCommandBySelector(TextField&, FieldEditor&, const std::string& command) override
        {
            events.push_back(command);
            for (auto& h : handled)
                if (h == command)
                    return true;
            return false;
        }
    };

    std::shared_ptr<TextField> field;
    std::shared_ptr<Delegate> delegate;
};

class NumberFormatterTest : public ::testing::Test {
protected:
    void SetUp() override { base::Locale::setDecimalSeparatorForTesting("."); }
    void TearDown() override { base::Locale::setDecimalSeparatorForTesting(std::nullopt); }
};

} // namespace

TEST_F(TextFieldTest, TypingDeletingMovingAndSelecting)
{
    field->setStringValue("old");
    click(centerOf(*field));
    ASSERT_TRUE(field->isEditing());
    key('a', ModifierFlags::Command); // select all, then typing replaces it
    type("Hello wörld");
    EXPECT_EQ(field->stringValue(), "Hello wörld");
    key(Key::Backspace);
    key(Key::Backspace);
    EXPECT_EQ(field->stringValue(), "Hello wör");
    key(Key::Backspace); // a two-byte character goes as one
    EXPECT_EQ(field->stringValue(), "Hello wö");
    key(Key::Home);
    key(Key::ForwardDelete);
    type("J");
    EXPECT_EQ(field->stringValue(), "Jello wö");
    key(Key::End);
    key(Key::LeftArrow);
    key(Key::LeftArrow, ModifierFlags::Shift);
    key(Key::LeftArrow, ModifierFlags::Shift);
    EXPECT_EQ(editor().selectedText(), " w");
    type("_");
    EXPECT_EQ(field->stringValue(), "Jello_ö");
    key(Key::RightArrow, ModifierFlags::Shift);
    EXPECT_EQ(editor().selectedText(), "ö");

    // Copy and paste through the clipboard.
    key('c', ModifierFlags::Command);
    key(Key::Home);
    key('v', ModifierFlags::Command);
    EXPECT_EQ(field->stringValue(), "öJello_ö");

    // The text becomes the value when focus leaves.
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->objectValue().asString(), "öJello_ö");
}

TEST_F(TextFieldTest, ClicksPlaceTheCaretAndDragsSelect)
{
    field->setStringValue("abcdef");
    focus(field);
    Point start = inWindow(*field, { 5, 12 }); // the left edge of the text
    click(start);
    EXPECT_EQ(editor().selectedRange(), TextRange({ 0, 0 }));
    double right = gfx::Text::measure("abcdef", field->font()).width + 5;
    mouse(EventType::LeftMouseDown, start);
    mouse(EventType::LeftMouseDragged, inWindow(*field, { right + 30, 12 }));
    mouse(EventType::LeftMouseUp, inWindow(*field, { right + 30, 12 }));
    EXPECT_EQ(editor().selectedText(), "abcdef");
    click(start, 0, 2);
    EXPECT_EQ(editor().selectedRange(), TextRange({ 0, 6 }));
}

TEST_F(TextFieldTest, ReturnAndEscapeReachTheDelegateFirst)
{
    ActionLog actions;
    actions.attach(*field);
    field->setStringValue("start");
    focus(field);
    key(Key::End);
    type("X");
    key(Key::Return);
    EXPECT_EQ(delegate->events,
              std::vector<std::string>({ "moveToEndOfLine:", "begin", "change startX", "insertNewline:", "end 1" }));
    EXPECT_EQ(actions.strings, std::vector<std::string>({ "startX" }));
    EXPECT_TRUE(field->isEditing()); // still editing, all selected
    EXPECT_EQ(editor().selectedText(), "startX");

    // Escape not handled by the delegate: back to the text of the session's start.
    delegate->events.clear();
    type("gone");
    key(Key::Escape);
    EXPECT_EQ(delegate->events.back(), "cancelOperation:");
    EXPECT_EQ(field->stringValue(), "startX");

    // Handled by the delegate: the field leaves them alone.
    delegate->handled = { "insertNewline:", "cancelOperation:", "moveUp:" };
    type("kept");
    key(Key::Escape);
    key(Key::Return);
    key(Key::UpArrow);
    EXPECT_EQ(field->stringValue(), "kept");
    EXPECT_EQ(actions.strings.size(), 1u);
    EXPECT_EQ(editor().selectedRange(), TextRange({ 4, 0 }));
}

TEST_F(TextFieldTest, TabMovesFocusAlongTheKeyViewsAndSkipsLabels)
{
    auto label = add(TextField::label("Name", Rect(20, 120, 60, 20)));
    auto second = add(std::make_shared<TextField>(Rect(20, 90, 200, 24)));
    auto button = add(std::make_shared<Button>(Rect(20, 50, 80, 24), "OK"));
    auto disabled = add(std::make_shared<Button>(Rect(120, 50, 80, 24), "Off"));
    disabled->setEnabled(false);
    EXPECT_EQ(KeyViewLoop::keyViews(window), std::vector<ViewPtr>({ field, second, button }));

    focus(field);
    type("a");
    key(Key::Tab);
    EXPECT_EQ(window->firstResponder(), second);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->stringValue(), "a");
    EXPECT_EQ(delegate->events.back(), "end 2");
    EXPECT_TRUE(second->isEditing());
    key(Key::Tab);
    EXPECT_EQ(window->firstResponder(), button);
    key(Key::Tab); // wraps around
    EXPECT_EQ(window->firstResponder(), field);
    key(Key::Tab, ModifierFlags::Shift);
    EXPECT_EQ(window->firstResponder(), button);
    (void)label;
}

TEST_F(TextFieldTest, OneFieldEditorPerWindow)
{
    auto second = add(std::make_shared<TextField>(Rect(20, 90, 200, 24)));
    auto otherWindow = std::make_shared<Window>(Rect(0, 0, 100, 100));
    EXPECT_EQ(FieldEditor::forWindow(window), FieldEditor::forWindow(window));
    EXPECT_NE(FieldEditor::forWindow(window), FieldEditor::forWindow(otherWindow));
    focus(field);
    auto editor = field->currentEditor();
    focus(second);
    EXPECT_EQ(second->currentEditor(), editor);
    EXPECT_EQ(editor->client(), second);
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TextFieldTest, FormatterRefusesPartialTextAndRevertsAnUnreadableValue)
{
    base::Locale::setDecimalSeparatorForTesting(".");
    auto formatter = std::make_shared<NumberFormatter>();
    formatter->setMinimum(1);
    formatter->setMaximum(100);
    field->setFormatter(formatter);
    field->setDoubleValue(5);
    EXPECT_EQ(field->stringValue(), "5");
    focus(field);
    type("4x2"); // the letter is refused as it is typed
    EXPECT_EQ(field->stringValue(), "42");
    type("0"); // 420 can only grow: above the maximum
    EXPECT_EQ(field->stringValue(), "42");
    key(Key::Return);
    EXPECT_EQ(field->intValue(), 42);

    key('a', ModifierFlags::Command);
    type("0.5"); // below the minimum
    key(Key::Tab);
    EXPECT_EQ(field->stringValue(), "42");
    EXPECT_DOUBLE_EQ(field->doubleValue(), 42);
    base::Locale::setDecimalSeparatorForTesting(std::nullopt);
}

TEST_F(NumberFormatterTest, ReadsTextWithinItsLimits)
{
    struct Row {
        const char* text;
        std::optional<double> min, max;
        bool integers;
        std::optional<double> expected; // nullopt: refused
    };
    const Row rows[] = {
        { "42", 0, 100, false, 42 },
        { "150", 0, 100, false, std::nullopt },  // above the maximum
        { "-5", 0, 100, false, std::nullopt },   // below the minimum
        { "0.5", 1, 100, false, std::nullopt },  // decimal text obeys the minimum too
        { "1.5", 1, 100, false, 1.5 },
        { "7.9", 0, 100, true, std::nullopt },   // integers only
        { "7", 0, 100, true, 7 },
        { "abc", std::nullopt, std::nullopt, false, std::nullopt },
        { "12abc", std::nullopt, std::nullopt, false, std::nullopt },
        { "1e3", std::nullopt, std::nullopt, false, std::nullopt },
        { "", std::nullopt, std::nullopt, false, std::nullopt },
        { "  -3.25 ", std::nullopt, std::nullopt, false, -3.25 },
        { "3000000000", std::nullopt, std::nullopt, true, 3000000000.0 },
        { "99999999999999999999", std::nullopt, std::nullopt, true, std::nullopt }, // beyond 64 bits
    };
    for (const Row& row : rows) {
        NumberFormatter f;
        f.setMinimum(row.min);
        f.setMaximum(row.max);
        f.setAllowsFloats(!row.integers);
        base::Value value;
        std::string error;
        bool ok = f.getObjectValue(value, row.text, &error);
        EXPECT_EQ(ok, row.expected.has_value()) << '"' << row.text << '"';
        if (ok && row.expected) {
            EXPECT_DOUBLE_EQ(value.asDouble(), *row.expected) << row.text;
            EXPECT_EQ(value.isInteger(), row.integers) << row.text;
        } else if (!ok) {
            EXPECT_FALSE(error.empty()) << row.text;
        }
    }
}

TEST_F(NumberFormatterTest, ClampingEmptyValueAndWriting)
{
    NumberFormatter f;
    f.setMinimum(1);
    f.setMaximum(100);
    f.setClampsToRange(true);
    f.setEmptyValue(20);
    base::Value v;
    ASSERT_TRUE(f.getObjectValue(v, "150", nullptr));
    EXPECT_DOUBLE_EQ(v.asDouble(), 100);
    ASSERT_TRUE(f.getObjectValue(v, "0.5", nullptr));
    EXPECT_DOUBLE_EQ(v.asDouble(), 1);
    ASSERT_TRUE(f.getObjectValue(v, "", nullptr));
    EXPECT_DOUBLE_EQ(v.asDouble(), 20);
    EXPECT_FALSE(f.getObjectValue(v, "x", nullptr));

    f.setMaximumFractionDigits(2);
    EXPECT_EQ(f.stringForObjectValue(2.0), "2");
    EXPECT_EQ(f.stringForObjectValue(2.345), "2.35");
    EXPECT_EQ(f.stringForObjectValue(-0.001), "0");
    f.setMinimumFractionDigits(1);
    EXPECT_EQ(f.stringForObjectValue(2.0), "2.0");
    f.setAllowsFloats(false);
    EXPECT_EQ(f.stringForObjectValue(7.6), "8");

    base::Locale::setDecimalSeparatorForTesting(",");
    NumberFormatter comma;
    ASSERT_TRUE(comma.getObjectValue(v, "2,5", nullptr));
    EXPECT_DOUBLE_EQ(v.asDouble(), 2.5);
    EXPECT_EQ(comma.stringForObjectValue(2.5), "2,5");
}

TEST_F(NumberFormatterTest, PartialStrings)
{
    NumberFormatter f;
    f.setMinimum(0);
    f.setMaximum(255);
    f.setAllowsFloats(false);
    struct Row {
        const char* text;
        bool valid;
    };
    const Row rows[] = {
        { "", true }, { "2", true }, { "25", true }, { "255", true }, { "256", false }, { "2a", false },
        { "-", false }, { "1.", false }, { " ", true },
    };
    for (const Row& row : rows)
        EXPECT_EQ(f.isPartialStringValid(row.text, nullptr), row.valid) << '"' << row.text << '"';

    NumberFormatter signedFloats;
    EXPECT_TRUE(signedFloats.isPartialStringValid("-", nullptr));
    EXPECT_TRUE(signedFloats.isPartialStringValid("-0.", nullptr));
    EXPECT_FALSE(signedFloats.isPartialStringValid("1.2.", nullptr));
    signedFloats.setMaximumLength(3);
    EXPECT_FALSE(signedFloats.isPartialStringValid("1234", nullptr));
}

// --- Editing keys, as the desktop has them: each row starts from a text and a selection,
// presses its keys in a real window whose menus would take any Ctrl key they are offered,
// and checks the text and selection after.

namespace {

struct Stroke {
    char32_t key = 0;      // a key, or 0 for typed text
    uint64_t flags = 0;
    std::string text = {}; // typed when key is 0
};

struct EditingKeyCase {
    const char* name;
    std::string text;
    TextRange selection;
    std::vector<Stroke> strokes;
    std::string expectedText;
    TextRange expectedSelection;
    std::optional<std::string> expectedClipboard = std::nullopt;
};

constexpr uint64_t kCtrl = ModifierFlags::Command; // Ctrl acts as Command
constexpr uint64_t kShift = ModifierFlags::Shift;

Stroke press(char32_t key, uint64_t flags = 0)
{
    return { key, flags };
}
Stroke typed(std::string text)
{
    return { 0, 0, std::move(text) };
}

const EditingKeyCase kEditingKeyCases[] = {
    { "LeftMovesOneCharacter", "hello", { 5, 0 }, { press(Key::LeftArrow) }, "hello", { 4, 0 } },
    { "LeftCollapsesASelectionToItsStart", "hello", { 1, 3 }, { press(Key::LeftArrow) }, "hello", { 1, 0 } },
    { "RightStopsAtTheEnd", "hello", { 5, 0 }, { press(Key::RightArrow) }, "hello", { 5, 0 } },
    { "LeftStepsOverATwoByteCharacter", "aö", { 3, 0 }, { press(Key::LeftArrow) }, "aö", { 1, 0 } },
    { "HomeGoesToTheStart", "hello", { 3, 0 }, { press(Key::Home) }, "hello", { 0, 0 } },
    { "EndGoesToTheEnd", "hello", { 1, 0 }, { press(Key::End) }, "hello", { 5, 0 } },
    { "ShiftLeftSelects", "hello", { 5, 0 }, { press(Key::LeftArrow, kShift), press(Key::LeftArrow, kShift) }, "hello",
      { 3, 2 } },
    { "ShiftRightThenShiftLeftShrinks", "hello", { 1, 0 },
      { press(Key::RightArrow, kShift), press(Key::RightArrow, kShift), press(Key::LeftArrow, kShift) }, "hello",
      { 1, 1 } },
    { "ShiftHomeSelectsToTheStart", "hello", { 3, 0 }, { press(Key::Home, kShift) }, "hello", { 0, 3 } },
    { "ShiftEndSelectsToTheEnd", "hello", { 2, 0 }, { press(Key::End, kShift) }, "hello", { 2, 3 } },
    { "CtrlLeftGoesToTheWordStart", "one two three", { 13, 0 }, { press(Key::LeftArrow, kCtrl) }, "one two three",
      { 8, 0 } },
    { "CtrlLeftTwiceSkipsTheSpace", "one two three", { 13, 0 },
      { press(Key::LeftArrow, kCtrl), press(Key::LeftArrow, kCtrl) }, "one two three", { 4, 0 } },
    { "CtrlRightGoesToTheWordEnd", "one two three", { 0, 0 }, { press(Key::RightArrow, kCtrl) }, "one two three",
      { 3, 0 } },
    { "CtrlShiftLeftSelectsAWord", "one two three", { 13, 0 }, { press(Key::LeftArrow, kCtrl | kShift) },
      "one two three", { 8, 5 } },
    { "CtrlShiftRightSelectsWords", "one two three", { 0, 0 },
      { press(Key::RightArrow, kCtrl | kShift), press(Key::RightArrow, kCtrl | kShift) }, "one two three", { 0, 7 } },
    { "CtrlASelectsAll", "hello", { 2, 0 }, { press('a', kCtrl) }, "hello", { 0, 5 } },
    { "BackSpaceDeletesBefore", "hello", { 5, 0 }, { press(Key::Backspace) }, "hell", { 4, 0 } },
    { "BackSpaceAtTheStartDoesNothing", "hello", { 0, 0 }, { press(Key::Backspace) }, "hello", { 0, 0 } },
    { "DeleteDeletesAfter", "hello", { 0, 0 }, { press(Key::ForwardDelete) }, "ello", { 0, 0 } },
    { "DeleteRemovesTheSelection", "hello", { 1, 3 }, { press(Key::ForwardDelete) }, "ho", { 1, 0 } },
    { "CtrlBackSpaceDeletesAWord", "one two", { 7, 0 }, { press(Key::Backspace, kCtrl) }, "one ", { 4, 0 } },
    { "CtrlDeleteDeletesAWord", "one two", { 0, 0 }, { press(Key::ForwardDelete, kCtrl) }, " two", { 0, 0 } },
    { "CtrlCCopies", "hello", { 1, 3 }, { press('c', kCtrl) }, "hello", { 1, 3 }, "ell" },
    { "CtrlXCuts", "hello", { 0, 2 }, { press('x', kCtrl) }, "llo", { 0, 0 }, "he" },
    { "CtrlVPastesOverTheSelection", "hello", { 0, 5 }, { press('v', kCtrl) }, "clip", { 4, 0 } },
    { "ShiftInsertPastes", "ab", { 1, 0 }, { press(Key::Insert, kShift) }, "aclipb", { 5, 0 } },
    { "CtrlZUndoesTypingAsOneStep", "ab", { 2, 0 }, { typed("c"), typed("d"), typed("e"), press('z', kCtrl) }, "ab",
      { 2, 0 } },
    { "CtrlZUndoesADelete", "hello", { 5, 0 }, { press(Key::Backspace), press(Key::Backspace), press('z', kCtrl) },
      "hell", { 4, 0 } },
    { "CtrlShiftZRedoes", "ab", { 2, 0 }, { typed("c"), press('z', kCtrl), press('z', kCtrl | kShift) }, "abc",
      { 3, 0 } },
    { "CtrlYRedoes", "ab", { 2, 0 }, { press(Key::Backspace), press('z', kCtrl), press('y', kCtrl) }, "a", { 1, 0 } },
    // Keys that type nothing never insert a character.
    { "UpGoesToTheStartOfTheLine", "hello", { 2, 0 }, { press(Key::UpArrow) }, "hello", { 0, 0 } },
    { "DownGoesToTheEndOfTheLine", "hello", { 2, 0 }, { press(Key::DownArrow) }, "hello", { 5, 0 } },
    { "PageKeysTypeNothing", "hello", { 2, 0 }, { press(Key::PageUp), press(Key::PageDown) }, "hello", { 2, 0 } },
    { "FunctionKeysTypeNothing", "hello", { 2, 0 }, { press(0xF704), press(0xF70F) }, "hello", { 2, 0 } },
    { "InsertAloneTypesNothing", "hello", { 2, 0 }, { press(Key::Insert) }, "hello", { 2, 0 } },
    { "OtherCtrlKeysTypeNothing", "hello", { 2, 0 }, { press('q', kCtrl), press('1', kCtrl) }, "hello", { 2, 0 } },
    { "SuperKeysTypeNothing", "hello", { 2, 0 }, { press('x', ModifierFlags::Control) }, "hello", { 2, 0 } },
    { "TypingReplacesTheSelection", "hello", { 1, 3 }, { typed("ö") }, "höo", { 3, 0 } },
};

class EditingKeyTest : public TextFieldTest, public ::testing::WithParamInterface<EditingKeyCase> {
protected:
    void SetUp() override
    {
        TextFieldTest::SetUp();
        // The menus take every Ctrl key they are offered, as the main menu would.
        Application::shared()->onKeyEquivalent = [this](const Event& e) {
            if (!(e.modifierFlags() & ModifierFlags::Command))
                return false;
            menuKeys.push_back(e.charactersIgnoringModifiers());
            return true;
        };
        FieldEditor::setClipboardText("clip");
    }
    void TearDown() override
    {
        Application::shared()->onKeyEquivalent = nullptr;
        TextFieldTest::TearDown();
    }
    std::vector<std::string> menuKeys;
};

} // namespace

TEST_P(EditingKeyTest, KeyGivesTextAndSelection)
{
    const auto& row = GetParam();
    field->setStringValue(row.text);
    focus(field);
    ASSERT_TRUE(field->isEditing());
    editor().setSelectedRange(row.selection);
    for (const auto& stroke : row.strokes) {
        if (stroke.key)
            key(stroke.key, stroke.flags);
        else
            type(stroke.text);
    }
    EXPECT_EQ(field->stringValue(), row.expectedText);
    EXPECT_EQ(editor().selectedRange(), row.expectedSelection)
        << "selection " << editor().selectedRange().location << "+" << editor().selectedRange().length;
    if (row.expectedClipboard) {
        EXPECT_EQ(FieldEditor::clipboardText(), *row.expectedClipboard);
    }
    // Editing keys stay with the field; only the keys it has no use for reach the menus.
    for (const auto& taken : menuKeys)
        EXPECT_TRUE(taken == "q" || taken == "1") << "the menu took Ctrl+" << taken;
}

INSTANTIATE_TEST_SUITE_P(Keys, EditingKeyTest, ::testing::ValuesIn(kEditingKeyCases),
                         [](const ::testing::TestParamInfo<EditingKeyCase>& info) { return info.param.name; });
