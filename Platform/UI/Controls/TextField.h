#pragma once

#include "Control.h"
#include "FieldEditor.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class TextField;

// How editing ended.
enum class TextMovement { Other, Return, Tab, Backtab, Cancel };

// What a text field tells and asks its delegate. All optional.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    // After the first change of an editing session.
    virtual void controlTextDidBeginEditing(TextField&) {}
    // After every change of the text.
    virtual void controlTextDidChange(TextField&) {}
    virtual void controlTextDidEndEditing(TextField&, TextMovement) {}
    // Offered every editing command ("insertNewline:", "cancelOperation:", "insertTab:",
    // "moveUp:", ...) before the field acts on it; true when the delegate handled it.
    virtual bool controlTextViewDoCommandBySelector(TextField&, FieldEditor&, const std::string&) { return false; }
    // The formatter refused the text; true accepts it as a plain string anyway.
    virtual bool controlDidFailToFormatString(TextField&, const std::string&, const std::string&) { return false; }
};

// A single line of text: a label (not editable), or an editable field with a bezel. An
// editable field that takes focus borrows its window's field editor; the text typed goes
// through the formatter's partial check, and when editing ends (Return, Tab, focus moving
// away) it is read by the formatter: accepted text becomes the value, refused text goes
// back to the last value. Return sends the action and keeps editing with all selected;
// Escape restores the text the session began with; Tab moves to the next key view.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {}, std::string text = {});
    // A non-editable, borderless text on no background.
    static std::shared_ptr<TextField> label(const std::string& text, Rect frame = {});

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    bool isSelectable() const { return m_selectable || m_editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool bezeled);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws);

    std::optional<gfx::Color> textColor() const { return m_textColor; }
    void setTextColor(std::optional<gfx::Color> color);
    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<gfx::Color> color);
    const std::string& placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const std::string& placeholder);

    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { m_delegate = delegate; }
    // Whether ending an edit that changed the text sends the action (Return always does).
    bool sendsActionOnEndEditing() const { return m_sendsActionOnEndEditing; }
    void setSendsActionOnEndEditing(bool sends) { m_sendsActionOnEndEditing = sends; }

    // While editing, the text being typed; otherwise the value as text.
    std::string stringValue() const override;
    void setObjectValue(const base::Value& value) override;

    // --- Editing
    bool isEditing() const { return m_editor != nullptr; }
    // The window's field editor while this field is being edited.
    std::shared_ptr<FieldEditor> currentEditor() const { return m_editor; }
    // Reads the typed text into the value now (as ending an edit would); false when refused.
    bool validateEditing();
    // Stops editing without reading the text.
    void abortEditing();
    // Selects the text (starts editing when the field has focus).
    void selectText();

    bool acceptsFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void keyDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

    // --- Called by the field editor
    bool fieldEditorShouldChangeText(const std::string& proposed);
    void fieldEditorDidChangeText();
    void fieldEditorDidChangeSelection();
    // Offers the command to the delegate; true when it was handled.
    bool fieldEditorDoCommand(const std::string& command);
    // The field's own handling of Return, Escape, Tab and the up and down arrows.
    void fieldEditorPerformCommand(const std::string& command);

protected:
    // Where the text goes (inside the bezel and any decorations of subclasses).
    virtual Rect textRect() const;
    // The byte offset of the caret position nearest x (text coordinates).
    size_t offsetForPoint(Point point) const;
    double xForOffset(size_t offset) const;
    void endEditing(TextMovement movement);

private:
    gfx::Color effectiveTextColor() const;
    void updateScroll();
    void startEditing();
    std::string displayedText() const;

    bool m_editable = true;
    bool m_selectable = false;
    bool m_bezeled = true;
    bool m_drawsBackground = true;
    std::optional<gfx::Color> m_textColor;
    std::optional<gfx::Color> m_backgroundColor;
    std::string m_placeholder;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_sendsActionOnEndEditing = true;

    std::shared_ptr<FieldEditor> m_editor;
    std::string m_textAtBegin;  // Escape restores it
    bool m_didBegin = false;     // the delegate heard of this session's first change
    bool m_changed = false;
    double m_scrollX = 0;        // how far long text is moved left to keep the caret shown
    size_t m_dragAnchor = 0;     // where a selecting drag began
};

} // namespace ui
