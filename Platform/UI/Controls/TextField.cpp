#include "TextField.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "KeyViewLoop.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kInset = 5;

} // namespace

TextField::TextField(Rect frame, std::string text)
    : Control(frame)
{
    Control::setObjectValue(std::move(text));
}

std::shared_ptr<TextField> TextField::label(const std::string& text, Rect frame)
{
    auto field = std::make_shared<TextField>(frame, text);
    field->setEditable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    return field;
}

void TextField::setEditable(bool editable)
{
    m_editable = editable;
    if (!isSelectable() && m_editor) {
        if (auto w = window(); w && isFirstResponder())
            w->makeFirstResponder(nullptr);
        else
            abortEditing();
    }
    setNeedsDisplay(true);
}

void TextField::setBezeled(bool bezeled)
{
    m_bezeled = bezeled;
    setNeedsDisplay(true);
}

void TextField::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    setNeedsDisplay(true);
}

void TextField::setTextColor(std::optional<gfx::Color> color)
{
    m_textColor = color;
    setNeedsDisplay(true);
}

void TextField::setBackgroundColor(std::optional<gfx::Color> color)
{
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

void TextField::setPlaceholderString(const std::string& placeholder)
{
    m_placeholder = placeholder;
    setNeedsDisplay(true);
}

std::string TextField::stringValue() const
{
    if (m_editor)
        return m_editor->string();
    return Control::stringValue();
}

void TextField::setObjectValue(const base::Value& value)
{
    Control::setObjectValue(value);
    if (m_editor) {
        m_editor->setString(Control::stringValue());
        m_textAtBegin = m_editor->string();
        m_changed = false;
        updateScroll();
    }
}

// --- Editing sessions

bool TextField::acceptsFirstResponder() const
{
    return isEnabled() && isSelectable() && !refusesFirstResponder() && !isHidden();
}

bool TextField::becomeFirstResponder()
{
    Control::becomeFirstResponder();
    startEditing();
    return true;
}

bool TextField::resignFirstResponder()
{
    endEditing(TextMovement::Other);
    return Control::resignFirstResponder();
}

void TextField::startEditing()
{
    auto w = window();
    if (!w || m_editor)
        return;
    m_editor = FieldEditor::forWindow(w);
    m_textAtBegin = Control::stringValue();
    m_didBegin = false;
    m_changed = false;
    m_scrollX = 0;
    m_editor->beginEditing(self<TextField>(), m_textAtBegin);
    setNeedsDisplay(true);
}

bool TextField::validateEditing()
{
    if (!m_editor || !m_editable)
        return true;
    std::string text = m_editor->string();
    bool accepted = true;
    if (auto f = formatter()) {
        base::Value value;
        std::string error;
        if (f->getObjectValue(value, text, &error)) {
            Control::setObjectValue(value);
        } else if (auto d = delegate(); d && d->controlDidFailToFormatString(*this, text, error)) {
            Control::setObjectValue(text);
        } else {
            accepted = false;
        }
    } else {
        Control::setObjectValue(text);
    }
    // The editor shows the value as the formatter writes it (or the old one, refused).
    if (m_editor) {
        std::string shown = Control::stringValue();
        if (shown != m_editor->string())
            m_editor->setString(shown);
    }
    return accepted;
}

void TextField::endEditing(TextMovement movement)
{
    if (!m_editor)
        return;
    auto keep = self<TextField>();
    validateEditing();
    bool changed = m_changed;
    bool began = m_didBegin;
    if (m_editor->client().get() == this)
        m_editor->endEditing();
    m_editor = nullptr;
    m_scrollX = 0;
    setNeedsDisplay(true);
    if (began) {
        if (auto d = delegate())
            d->controlTextDidEndEditing(*this, movement);
    }
    if (changed && m_sendsActionOnEndEditing && movement != TextMovement::Return)
        sendAction();
}

void TextField::abortEditing()
{
    if (!m_editor)
        return;
    auto editor = m_editor;
    m_editor = nullptr;
    if (editor->client().get() == this)
        editor->endEditing();
    setNeedsDisplay(true);
}

void TextField::selectText()
{
    if (!m_editor && isFirstResponder())
        startEditing();
    if (m_editor)
        m_editor->selectAll();
}

// --- Field editor callbacks

bool TextField::fieldEditorShouldChangeText(const std::string& proposed)
{
    if (!m_editable)
        return false;
    if (auto f = formatter())
        return f->isPartialStringValid(proposed, nullptr);
    return true;
}

void TextField::fieldEditorDidChangeText()
{
    auto keep = self<TextField>();
    m_changed = true;
    updateScroll();
    setNeedsDisplay(true);
    auto d = delegate();
    if (!m_didBegin) {
        m_didBegin = true;
        if (d)
            d->controlTextDidBeginEditing(*this);
    }
    if (d)
        d->controlTextDidChange(*this);
    if (isContinuous() && m_editor) {
        std::string text = m_editor->string();
        base::Value value;
        if (auto f = formatter()) {
            if (!f->getObjectValue(value, text, nullptr))
                return;
        } else {
            value = text;
        }
        Control::setObjectValue(value);
        sendAction();
    }
}

void TextField::fieldEditorDidChangeSelection()
{
    updateScroll();
    setNeedsDisplay(true);
}

bool TextField::fieldEditorDoCommand(const std::string& command)
{
    auto d = delegate();
    return d && m_editor && d->controlTextViewDoCommandBySelector(*this, *m_editor, command);
}

void TextField::fieldEditorPerformCommand(const std::string& command)
{
    auto keep = self<TextField>();
    if (!m_editor)
        return;
    if (command == "insertNewline:") {
        validateEditing();
        if (m_didBegin) {
            if (auto d = delegate())
                d->controlTextDidEndEditing(*this, TextMovement::Return);
        }
        m_didBegin = false;
        m_changed = false;
        if (m_editor) {
            m_textAtBegin = m_editor->string();
            m_editor->selectAll();
        }
        sendAction();
    } else if (command == "cancelOperation:") {
        m_editor->setString(m_textAtBegin);
        m_editor->selectAll();
        m_changed = false;
    } else if (command == "insertTab:" || command == "insertBacktab:") {
        bool back = command == "insertBacktab:";
        endEditing(back ? TextMovement::Backtab : TextMovement::Tab);
        if (!KeyViewLoop::selectNextKeyView(window(), self<View>(), back) && isFirstResponder())
            startEditing();
    } else if (command == "moveUp:") {
        m_editor->moveToBeginningOfLine();
    } else if (command == "moveDown:") {
        m_editor->moveToEndOfLine();
    }
}

// --- Events

void TextField::mouseDown(const Event& event)
{
    // A field that takes no clicks of its own leaves them to what it lies on (a list row
    // under its label, for one).
    if (!isEnabled() || !isSelectable()) {
        Control::mouseDown(event);
        return;
    }
    if (!m_editor) {
        if (auto w = window(); w && !isFirstResponder())
            w->makeFirstResponder(self<TextField>());
        startEditing();
    }
    if (!m_editor)
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (event.clickCount() >= 2) {
        m_editor->selectAll();
        m_dragAnchor = 0;
        return;
    }
    m_dragAnchor = offsetForPoint(p);
    m_editor->setSelectedRange({ m_dragAnchor, 0 });
}

void TextField::mouseDragged(const Event& event)
{
    if (!m_editor)
        return;
    size_t at = offsetForPoint(convertPointFromView(event.locationInWindow(), nullptr));
    size_t a = std::min(at, m_dragAnchor), b = std::max(at, m_dragAnchor);
    m_editor->setSelectedRange({ a, b - a });
}

void TextField::keyDown(const Event& event)
{
    if (m_editor) {
        auto keep = self<TextField>();
        m_editor->interpretKeyEvent(event);
        return;
    }
    Control::keyDown(event);
}

// --- Geometry and drawing

Rect TextField::textRect() const
{
    Rect b = bounds();
    double inset = m_bezeled ? kInset : 2;
    return b.insetBy(inset, 0);
}

std::string TextField::displayedText() const
{
    return m_editor ? m_editor->string() : Control::stringValue();
}

double TextField::xForOffset(size_t offset) const
{
    std::string text = displayedText();
    Rect r = textRect();
    double x = r.x() - m_scrollX;
    // Text that fits is placed by the alignment (editing included: then nothing scrolls).
    double total = gfx::Text::measure(text, font()).width;
    if (total <= r.width() - 2) {
        if (alignment() == gfx::TextAlignment::Center)
            x += (r.width() - total) / 2;
        else if (alignment() == gfx::TextAlignment::Right)
            x += r.width() - 2 - total;
    }
    offset = std::min(offset, text.size());
    return x + (offset > 0 ? gfx::Text::measure(text.substr(0, offset), font()).width : 0);
}

size_t TextField::offsetForPoint(Point point) const
{
    std::string text = displayedText();
    size_t best = 0;
    double bestDistance = std::abs(point.x - xForOffset(0));
    for (size_t i = FieldEditor::nextBoundary(text, 0); i <= text.size(); i = FieldEditor::nextBoundary(text, i)) {
        double d = std::abs(point.x - xForOffset(i));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
        if (i == text.size())
            break;
    }
    return best;
}

void TextField::updateScroll()
{
    if (!m_editor) {
        m_scrollX = 0;
        return;
    }
    const std::string& text = m_editor->string();
    double width = textRect().width();
    double total = gfx::Text::measure(text, font()).width;
    if (total <= width - 2) {
        m_scrollX = 0;
        return;
    }
    TextRange sel = m_editor->selectedRange();
    double caret = sel.location > 0 ? gfx::Text::measure(text.substr(0, sel.end()), font()).width : 0;
    if (caret - m_scrollX > width - 2)
        m_scrollX = caret - width + 2;
    if (caret - m_scrollX < 0)
        m_scrollX = caret;
    m_scrollX = std::clamp(m_scrollX, 0.0, std::max(total - width + 2, 0.0));
}

gfx::Color TextField::effectiveTextColor() const
{
    if (!isEnabled())
        return ControlTheme::disabledText();
    return m_textColor.value_or(ControlTheme::text());
}

void TextField::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    bool editing = m_editor != nullptr;
    if (m_bezeled) {
        gfx::Color fill = m_drawsBackground ? m_backgroundColor.value_or(ControlTheme::fieldBackground()) : gfx::Color::clear();
        ControlTheme::drawBezel(context, b, 4, fill, ControlTheme::controlBorder());
    } else if (m_drawsBackground && m_backgroundColor) {
        context.setFillColor(*m_backgroundColor);
        context.fillRect(b);
    }

    Rect r = textRect();
    std::string text = displayedText();
    // Without a colour of its own the text takes the one that reads on what lies under it.
    const gfx::Color textColor = m_textColor && isEnabled() ? *m_textColor : ControlTheme::defaultText(context, r, isEnabled());
    context.saveGState();
    context.clipToRect(r);
    if (text.empty()) {
        ControlTheme::drawLabel(context, m_placeholder, r, font(), ControlTheme::secondaryText(), alignment());
    } else if (!editing) {
        ControlTheme::drawLabel(context, text, r, font(), textColor, alignment());
    }
    if (editing) {
        TextRange sel = m_editor->selectedRange();
        double lineHeight = gfx::Text::measure("Ag", font()).height;
        Rect line(r.x(), r.midY() - lineHeight / 2, r.width(), lineHeight);
        if (sel.length > 0) {
            double x0 = xForOffset(sel.location), x1 = xForOffset(sel.end());
            context.setFillColor(ControlTheme::selection());
            context.fillRect(Rect(x0, line.y(), x1 - x0, line.height()));
        }
        if (!text.empty()) {
            double x = xForOffset(0);
            double width = gfx::Text::measure(text, font()).width + 4;
            gfx::TextStyle style;
            style.font = font();
            style.color = textColor;
            style.verticalAlignment = gfx::TextVerticalAlignment::Center;
            gfx::Text::draw(context, text, Rect(x, r.y(), width, r.height()), style);
        }
        auto w = window();
        if (sel.length == 0 && w && w->isKeyWindow()) {
            double x = std::round(xForOffset(sel.location));
            context.setFillColor(m_editor->insertionPointColor().value_or(ControlTheme::accent()));
            context.fillRect(Rect(x, line.y(), 1, line.height()));
        }
    }
    context.restoreGState();
    if (m_bezeled)
        drawFocusRingIfNeeded(context, b, 4);
}

} // namespace ui
