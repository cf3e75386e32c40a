#include "FieldEditor.h"

#include "KeyInput.h"
#include "Modal/Pasteboard.h"
#include "TextField.h"
#include "Window.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace ui {

namespace {

struct EditorEntry {
    std::weak_ptr<Window> window;
    std::shared_ptr<FieldEditor> editor;
};

std::map<const Window*, EditorEntry>& editors()
{
    static std::map<const Window*, EditorEntry> map;
    return map;
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Letters, digits and every character beyond ASCII belong to words.
bool isWordByte(unsigned char c)
{
    return c >= 0x80 || std::isalnum(c) || c == '_';
}

constexpr size_t kUndoLimit = 100;

} // namespace

std::shared_ptr<FieldEditor> FieldEditor::forWindow(const std::shared_ptr<Window>& window)
{
    if (!window)
        return nullptr;
    auto& map = editors();
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.window.expired())
            it = map.erase(it);
        else
            ++it;
    }
    auto& entry = map[window.get()];
    if (!entry.editor) {
        entry.window = window;
        entry.editor = std::make_shared<FieldEditor>();
    }
    return entry.editor;
}

void FieldEditor::beginEditing(const std::shared_ptr<TextField>& field, const std::string& text)
{
    auto previous = client();
    if (previous && previous != field)
        previous->abortEditing();
    m_client = field;
    m_text = text;
    m_insertionPointColor.reset();
    forgetHistory();
    selectAll();
}

void FieldEditor::endEditing()
{
    m_client.reset();
    m_text.clear();
    m_selection = {};
    m_anchor = 0;
    m_insertionPointColor.reset();
    forgetHistory();
}

void FieldEditor::forgetHistory()
{
    m_undo.clear();
    m_redo.clear();
    m_typing = false;
}

void FieldEditor::setString(const std::string& text)
{
    m_text = text;
    m_selection = { text.size(), 0 };
    m_anchor = text.size();
    forgetHistory();
}

void FieldEditor::setSelectedRange(TextRange range)
{
    size_t start = std::min(range.location, m_text.size());
    size_t end = std::min(range.location + range.length, m_text.size());
    // Keep both ends on code point boundaries.
    while (start > 0 && start < m_text.size() && isContinuation(static_cast<unsigned char>(m_text[start])))
        --start;
    while (end < m_text.size() && isContinuation(static_cast<unsigned char>(m_text[end])))
        ++end;
    m_selection = { start, end - start };
    m_anchor = start;
    m_typing = false;
    if (auto field = client())
        field->fieldEditorDidChangeSelection();
}

std::string FieldEditor::selectedText() const
{
    return m_text.substr(m_selection.location, m_selection.length);
}

size_t FieldEditor::previousBoundary(const std::string& text, size_t offset)
{
    if (offset == 0)
        return 0;
    size_t i = std::min(offset, text.size()) - 1;
    while (i > 0 && isContinuation(static_cast<unsigned char>(text[i])))
        --i;
    return i;
}

size_t FieldEditor::previousWordBoundary(const std::string& text, size_t offset)
{
    size_t i = std::min(offset, text.size());
    while (i > 0 && !isWordByte(static_cast<unsigned char>(text[i - 1])))
        --i;
    while (i > 0 && isWordByte(static_cast<unsigned char>(text[i - 1])))
        --i;
    // Never inside a character.
    while (i > 0 && i < text.size() && isContinuation(static_cast<unsigned char>(text[i])))
        --i;
    return i;
}

size_t FieldEditor::nextWordBoundary(const std::string& text, size_t offset)
{
    size_t i = std::min(offset, text.size());
    while (i < text.size() && !isWordByte(static_cast<unsigned char>(text[i])))
        ++i;
    while (i < text.size() && isWordByte(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

size_t FieldEditor::nextBoundary(const std::string& text, size_t offset)
{
    if (offset >= text.size())
        return text.size();
    size_t i = offset + 1;
    while (i < text.size() && isContinuation(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

// --- Keys

std::string FieldEditor::commandForKeyEvent(const Event& event)
{
    char32_t c = Key::firstCharacter(event);
    uint64_t flags = event.modifierFlags();
    bool shift = flags & ModifierFlags::Shift;
    bool command = flags & ModifierFlags::Command;
    bool other = flags & (ModifierFlags::Option | ModifierFlags::Control);
    auto extend = [&](const char* plain, const char* extended) { return std::string(shift ? extended : plain); };
    switch (c) {
    case Key::Return:
    case Key::Enter:
        return "insertNewline:";
    case Key::Escape:
        return "cancelOperation:";
    case Key::Tab:
        return shift ? "insertBacktab:" : "insertTab:";
    case Key::BackTab:
        return "insertBacktab:";
    case Key::Backspace:
    case 0x08:
        return command ? "deleteWordBackward:" : "deleteBackward:";
    case Key::ForwardDelete:
        if (shift && !command)
            return "cut:";
        return command ? "deleteWordForward:" : "deleteForward:";
    case Key::Insert:
        if (shift && !command)
            return "paste:";
        return command && !shift ? "copy:" : "noop:";
    case Key::LeftArrow:
        if (command)
            return extend("moveWordLeft:", "moveWordLeftAndModifySelection:");
        return extend("moveLeft:", "moveLeftAndModifySelection:");
    case Key::RightArrow:
        if (command)
            return extend("moveWordRight:", "moveWordRightAndModifySelection:");
        return extend("moveRight:", "moveRightAndModifySelection:");
    case Key::UpArrow:
        return "moveUp:";
    case Key::DownArrow:
        return "moveDown:";
    case Key::Home:
        return extend("moveToBeginningOfLine:", "moveToBeginningOfLineAndModifySelection:");
    case Key::End:
        return extend("moveToEndOfLine:", "moveToEndOfLineAndModifySelection:");
    default:
        break;
    }
    if (command && !other) {
        switch (c) {
        case 'a': case 'A': return "selectAll:";
        case 'c': case 'C': return "copy:";
        case 'x': case 'X': return "cut:";
        case 'v': case 'V': return "paste:";
        case 'z': case 'Z': return shift ? "redo:" : "undo:";
        case 'y': case 'Y': return "redo:";
        default: return "noop:";
        }
    }
    // Keys without text: control characters, the function keys' private characters, Super.
    if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF) || (flags & ModifierFlags::Control) || command)
        return "noop:";
    return {};
}

bool FieldEditor::isTextEditingCommand(const std::string& command)
{
    return !command.empty() && command != "noop:" && command != "insertNewline:" && command != "cancelOperation:"
        && command != "insertTab:" && command != "insertBacktab:" && command != "moveUp:" && command != "moveDown:";
}

void FieldEditor::interpretKeyEvent(const Event& event)
{
    std::string command = commandForKeyEvent(event);
    if (!command.empty()) {
        doCommandBySelector(command);
        return;
    }
    // Only printable text goes in: a stray control character never does.
    std::string text;
    for (unsigned char ch : event.characters())
        if (ch >= 0x20 && ch != 0x7F)
            text += static_cast<char>(ch);
    insertText(text);
}

void FieldEditor::doCommandBySelector(const std::string& command)
{
    auto field = client();
    auto keep = self<FieldEditor>();
    m_typing = false;
    if (field && field->fieldEditorDoCommand(command))
        return;
    if (command == "deleteBackward:")
        deleteBackward();
    else if (command == "deleteForward:")
        deleteForward();
    else if (command == "moveLeft:" || command == "moveLeftAndModifySelection:")
        moveLeft(command != "moveLeft:");
    else if (command == "moveRight:" || command == "moveRightAndModifySelection:")
        moveRight(command != "moveRight:");
    else if (command == "moveToBeginningOfLine:" || command == "moveToBeginningOfLineAndModifySelection:")
        moveToBeginningOfLine(command != "moveToBeginningOfLine:");
    else if (command == "moveToEndOfLine:" || command == "moveToEndOfLineAndModifySelection:")
        moveToEndOfLine(command != "moveToEndOfLine:");
    else if (command == "moveWordLeft:" || command == "moveWordLeftAndModifySelection:")
        moveWordLeft(command != "moveWordLeft:");
    else if (command == "moveWordRight:" || command == "moveWordRightAndModifySelection:")
        moveWordRight(command != "moveWordRight:");
    else if (command == "deleteWordBackward:")
        deleteWordBackward();
    else if (command == "deleteWordForward:")
        deleteWordForward();
    else if (command == "undo:")
        undo();
    else if (command == "redo:")
        redo();
    else if (command == "selectAll:")
        selectAll();
    else if (command == "copy:")
        copy();
    else if (command == "cut:")
        cut();
    else if (command == "paste:")
        paste();
    else if (field)
        field->fieldEditorPerformCommand(command);
}

// --- Editing

void FieldEditor::replaceSelection(const std::string& replacement, TextRange range, bool typing)
{
    std::string proposed = m_text;
    proposed.replace(range.location, range.length, replacement);
    auto field = client();
    if (field && !field->fieldEditorShouldChangeText(proposed))
        return;
    if (!m_typing || !typing) {
        m_undo.push_back({ m_text, m_selection, m_anchor });
        if (m_undo.size() > kUndoLimit)
            m_undo.erase(m_undo.begin());
    }
    m_redo.clear();
    m_typing = typing;
    m_text = std::move(proposed);
    size_t caret = range.location + replacement.size();
    m_selection = { caret, 0 };
    m_anchor = caret;
    if (field)
        field->fieldEditorDidChangeText();
}

void FieldEditor::insertText(const std::string& text)
{
    if (text.empty())
        return;
    replaceSelection(text, m_selection, true);
}

void FieldEditor::deleteBackward()
{
    if (m_selection.length > 0)
        replaceSelection({}, m_selection);
    else if (m_selection.location > 0) {
        size_t from = previousBoundary(m_text, m_selection.location);
        replaceSelection({}, { from, m_selection.location - from });
    }
}

void FieldEditor::deleteForward()
{
    if (m_selection.length > 0)
        replaceSelection({}, m_selection);
    else if (m_selection.location < m_text.size()) {
        size_t to = nextBoundary(m_text, m_selection.location);
        replaceSelection({}, { m_selection.location, to - m_selection.location });
    }
}

void FieldEditor::moveCaret(size_t to, bool extend)
{
    to = std::min(to, m_text.size());
    m_typing = false;
    if (extend) {
        size_t a = std::min(m_anchor, to), b = std::max(m_anchor, to);
        m_selection = { a, b - a };
    } else {
        m_selection = { to, 0 };
        m_anchor = to;
    }
    if (auto field = client())
        field->fieldEditorDidChangeSelection();
}

// The moving end of a selection grown with Shift is the end away from the anchor.
size_t FieldEditor::head() const
{
    return m_selection.location == m_anchor ? m_selection.end() : m_selection.location;
}

void FieldEditor::moveLeft(bool extend)
{
    if (!extend && m_selection.length > 0) {
        moveCaret(m_selection.location, false);
        return;
    }
    moveCaret(previousBoundary(m_text, head()), extend);
}

void FieldEditor::moveRight(bool extend)
{
    if (!extend && m_selection.length > 0) {
        moveCaret(m_selection.end(), false);
        return;
    }
    moveCaret(nextBoundary(m_text, head()), extend);
}

void FieldEditor::moveWordLeft(bool extend)
{
    moveCaret(previousWordBoundary(m_text, extend ? head() : m_selection.location), extend);
}

void FieldEditor::moveWordRight(bool extend)
{
    moveCaret(nextWordBoundary(m_text, extend ? head() : m_selection.end()), extend);
}

void FieldEditor::deleteWordBackward()
{
    if (m_selection.length > 0) {
        replaceSelection({}, m_selection);
        return;
    }
    size_t from = previousWordBoundary(m_text, m_selection.location);
    if (from < m_selection.location)
        replaceSelection({}, { from, m_selection.location - from });
}

void FieldEditor::deleteWordForward()
{
    if (m_selection.length > 0) {
        replaceSelection({}, m_selection);
        return;
    }
    size_t to = nextWordBoundary(m_text, m_selection.location);
    if (to > m_selection.location)
        replaceSelection({}, { m_selection.location, to - m_selection.location });
}

void FieldEditor::restore(const Snapshot& snapshot)
{
    auto field = client();
    if (field && !field->fieldEditorShouldChangeText(snapshot.text))
        return;
    m_text = snapshot.text;
    m_selection = snapshot.selection;
    m_anchor = snapshot.anchor;
    if (field) {
        field->fieldEditorDidChangeText();
        field->fieldEditorDidChangeSelection();
    }
}

void FieldEditor::undo()
{
    m_typing = false;
    if (m_undo.empty())
        return;
    Snapshot back = m_undo.back();
    m_undo.pop_back();
    m_redo.push_back({ m_text, m_selection, m_anchor });
    restore(back);
}

void FieldEditor::redo()
{
    m_typing = false;
    if (m_redo.empty())
        return;
    Snapshot forward = m_redo.back();
    m_redo.pop_back();
    m_undo.push_back({ m_text, m_selection, m_anchor });
    restore(forward);
}

void FieldEditor::moveToBeginningOfLine(bool extend)
{
    moveCaret(0, extend);
}

void FieldEditor::moveToEndOfLine(bool extend)
{
    moveCaret(m_text.size(), extend);
}

void FieldEditor::selectAll()
{
    m_anchor = 0;
    m_selection = { 0, m_text.size() };
    if (auto field = client())
        field->fieldEditorDidChangeSelection();
}

void FieldEditor::copy()
{
    if (m_selection.length > 0)
        setClipboardText(selectedText());
}

void FieldEditor::cut()
{
    if (m_selection.length == 0)
        return;
    setClipboardText(selectedText());
    replaceSelection({}, m_selection);
}

void FieldEditor::paste()
{
    std::string text = clipboardText();
    // A single-line field takes the first line.
    size_t newline = text.find_first_of("\r\n");
    if (newline != std::string::npos)
        text.resize(newline);
    if (!text.empty())
        replaceSelection(text, m_selection);
}

std::string FieldEditor::clipboardText()
{
    return Pasteboard::generalPasteboard()->stringForType(PasteboardTypeString).value_or(std::string());
}

void FieldEditor::setClipboardText(const std::string& text)
{
    auto board = Pasteboard::generalPasteboard();
    board->clearContents();
    board->setString(text, PasteboardTypeString);
}

} // namespace ui
