#pragma once

#include "Color.h"
#include "Event.h"
#include "Object.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TextField;
class Window;

// A run of text by UTF-8 byte offsets.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// The one text editor of a window, lent to whichever text field is being edited. It holds
// the text being typed and the selection (the caret is an empty selection), turns key
// events into editing commands and applies them. Every command is first offered to the
// field (and through it to the field's delegate); Return, Escape, Tab and the up and down
// arrows are then left to the field. Copy, cut and paste use the general pasteboard. Edits
// the field refuses (its formatter's partial check) are not applied.
//
// Keys follow the desktop's conventions: the arrows move by character and, with Ctrl, by
// word; Home and End go to the ends; Shift with any of them grows the selection; BackSpace
// and Delete remove a character (a word with Ctrl); Ctrl+A, C, X, V select all, copy, cut
// and paste (also Ctrl+Insert, Shift+Insert, Shift+Delete); Ctrl+Z undoes and Ctrl+Shift+Z
// or Ctrl+Y redoes. A key that types no text never inserts a character.
class FieldEditor : public base::Object {
public:
    // The window's editor, made on first use; it lives as long as the window.
    static std::shared_ptr<FieldEditor> forWindow(const std::shared_ptr<Window>& window);

    std::shared_ptr<TextField> client() const { return m_client.lock(); }
    bool isEditing() const { return !m_client.expired(); }
    // Takes over the field's text with everything selected.
    void beginEditing(const std::shared_ptr<TextField>& field, const std::string& text);
    void endEditing();

    const std::string& string() const { return m_text; }
    // Replaces the text (no checks, no notifications); the caret goes to the end.
    void setString(const std::string& text);
    TextRange selectedRange() const { return m_selection; }
    void setSelectedRange(TextRange range);
    // The text selected now.
    std::string selectedText() const;

    // The caret colour; unset means the theme's accent. Cleared when editing ends.
    std::optional<gfx::Color> insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(std::optional<gfx::Color> color) { m_insertionPointColor = color; }

    // --- Keys
    void interpretKeyEvent(const Event& event);
    // The command a key stands for ("insertNewline:", "moveLeft:", ...), "noop:" for a key
    // that does nothing here, or empty for text.
    static std::string commandForKeyEvent(const Event& event);
    // Whether the command edits or moves within the text (not Return, Escape, Tab, the
    // vertical arrows or noop:): a field being edited takes such keys before any menu.
    static bool isTextEditingCommand(const std::string& command);
    // Offers the command to the field first, then performs it.
    void doCommandBySelector(const std::string& command);

    // --- Editing (each asks the field before changing the text)
    void insertText(const std::string& text);
    void deleteBackward();
    void deleteForward();
    void moveLeft(bool extendSelection = false);
    void moveRight(bool extendSelection = false);
    void moveToBeginningOfLine(bool extendSelection = false);
    void moveToEndOfLine(bool extendSelection = false);
    void moveWordLeft(bool extendSelection = false);
    void moveWordRight(bool extendSelection = false);
    void deleteWordBackward();
    void deleteWordForward();
    void selectAll();
    // Steps back through the changes of this editing session, and forward again.
    void undo();
    void redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    void copy();
    void cut();
    void paste();

    // Copy and paste go through the general pasteboard as plain text.
    static std::string clipboardText();
    static void setClipboardText(const std::string& text);

    // Byte offsets of the code point boundaries around offset.
    static size_t previousBoundary(const std::string& text, size_t offset);
    static size_t nextBoundary(const std::string& text, size_t offset);
    // Byte offsets of the start of the word before offset and the end of the word after it.
    static size_t previousWordBoundary(const std::string& text, size_t offset);
    static size_t nextWordBoundary(const std::string& text, size_t offset);

private:
    void replaceSelection(const std::string& replacement, TextRange range, bool typing = false);
    void moveCaret(size_t to, bool extend);
    // The end of the selection that moves when it grows.
    size_t head() const;

    struct Snapshot {
        std::string text;
        TextRange selection;
        size_t anchor = 0;
    };
    void restore(const Snapshot& snapshot);
    void forgetHistory();

    std::weak_ptr<TextField> m_client;
    std::string m_text;
    TextRange m_selection;
    size_t m_anchor = 0; // the fixed end of a selection grown with Shift
    std::optional<gfx::Color> m_insertionPointColor;
    std::vector<Snapshot> m_undo;
    std::vector<Snapshot> m_redo;
    // Characters typed one after another undo together.
    bool m_typing = false;
};

} // namespace ui
