#include "VXSSliderView.h"

#include "Application.h"
#include "Controls/KeyInput.h"
#include "Controls/NumberFormatter.h"
#include "RunLoop.h"
#include "Text.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The field the value is typed in. Return and Escape end editing (setting the value or
// not); losing the keyboard to anything else sets it as Return does.
class VXSSliderValueEditor : public ui::TextField, public ui::TextFieldDelegate {
public:
    using ui::TextField::TextField;

    // Called once, when editing ends: whether to set the typed value, and whether the
    // keyboard went elsewhere (a click outside, Tab, the window closing).
    std::function<void(bool commit, bool focusMovedAway)> onFinish;

    bool controlTextViewDoCommandBySelector(ui::TextField&, ui::FieldEditor&, const std::string& command) override
    {
        if (command == "insertNewline:") {
            finish(true, false);
            return true;
        }
        if (command == "cancelOperation:") {
            finish(false, false);
            return true;
        }
        return false;
    }

    bool resignFirstResponder() override
    {
        bool resigned = ui::TextField::resignFirstResponder();
        finish(true, true);
        return resigned;
    }

private:
    void finish(bool commit, bool focusMovedAway)
    {
        auto keep = self<VXSSliderValueEditor>();
        if (auto done = std::move(onFinish)) {
            onFinish = nullptr;
            done(commit, focusMovedAway);
        }
    }
};

namespace {

constexpr double kTitleWidthFraction = 0.3;
// A title wider than its share takes up to this much of the width, so the slider keeps room.
constexpr double kLongTitleWidthFraction = 0.45;
// What a label keeps free beside its text (two points each side).
constexpr double kTitleInsets = 4;
constexpr double kValueWidth = 44;
constexpr double kGap = 4;
// Arrow keys move the value by this share of the range (Shift: ten times as far).
constexpr double kKeyStepFraction = 0.01;

// The slider part: its arrow keys step by the owner's step, Shift ten times as far.
class SteppingSlider : public ui::Slider {
public:
    using ui::Slider::Slider;

    std::function<double()> step;

    void keyDown(const ui::Event& event) override
    {
        const char32_t c = ui::Key::firstCharacter(event);
        double direction = 0;
        if (c == ui::Key::RightArrow || c == ui::Key::UpArrow)
            direction = 1;
        else if (c == ui::Key::LeftArrow || c == ui::Key::DownArrow)
            direction = -1;
        const double size = step ? step() : 0;
        if (direction == 0 || !isEnabled() || !(size > 0) || !std::isfinite(size)
            || (allowsTickMarkValuesOnly() && numberOfTickMarks() > 1)) {
            ui::Slider::keyDown(event);
            return;
        }
        const double factor = (event.modifierFlags() & ui::ModifierFlags::Shift) ? 10 : 1;
        const double before = doubleValue();
        setDoubleValue(before + direction * factor * size);
        if (doubleValue() != before)
            sendAction();
    }
};

// The text with its blanks at both ends removed.
std::string trimmed(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

} // namespace

VXSSliderView::VXSSliderView(ui::Rect frame, double minValue, double maxValue, double value)
    : ui::Control(frame)
    , m_titleField(ui::TextField::label(""))
    , m_slider(std::make_shared<SteppingSlider>(ui::Rect {}, minValue, maxValue, value))
    , m_valueField(ui::TextField::label(""))
{
    m_valueField->setAlignment(gfx::TextAlignment::Right);
    m_slider->setVertical(false);
    ui::Control::setObjectValue(m_slider->doubleValue());
    layoutParts();
    updateValueText();
    // The destructor removes this closure, so a slider kept elsewhere never reaches a dead view.
    m_slider->onAction = [this](ui::Control& sender) { sliderDidChangeValue(sender); };
    static_cast<SteppingSlider&>(*m_slider).step = [this] { return keyboardStep(); };
}

VXSSliderView::~VXSSliderView()
{
    m_slider->onAction = nullptr;
    static_cast<SteppingSlider&>(*m_slider).step = nullptr;
    if (m_editor)
        m_editor->onFinish = nullptr;
    removePressMonitor();
}

void VXSSliderView::removePressMonitor()
{
    if (!m_pressMonitor)
        return;
    if (auto app = ui::Application::shared())
        app->removeMonitor(m_pressMonitor);
    m_pressMonitor = nullptr;
}

void VXSSliderView::viewDidMoveToSuperview()
{
    // The parts join once the view is owned by a shared pointer.
    if (m_slider->superview() || weak_from_this().expired())
        return;
    addSubview(m_titleField);
    addSubview(m_slider);
    addSubview(m_valueField);
}

std::string VXSSliderView::title() const
{
    return m_titleField->stringValue();
}

void VXSSliderView::setTitle(const std::string& title)
{
    m_titleField->setStringValue(title);
    layoutParts();
}

void VXSSliderView::setTitleFont(const gfx::Font& font)
{
    m_titleField->setFont(font);
    layoutParts();
}

void VXSSliderView::setMinimumTitleWidth(double width)
{
    m_minimumTitleWidth = std::isfinite(width) ? std::max(0.0, width) : 0;
    layoutParts();
}

double VXSSliderView::titleWidthNeeded(const std::string& title, const gfx::Font& font)
{
    if (title.empty())
        return 0;
    return std::ceil(gfx::Text::measure(title, font).width) + kTitleInsets;
}

double VXSSliderView::titleWidthForWidth(double width) const
{
    // Without a title (the single-slider popover) the slider takes the title's room.
    if (m_titleField->stringValue().empty() && m_minimumTitleWidth == 0)
        return 0;
    double share = std::floor(width * kTitleWidthFraction);
    double needed = std::max(m_minimumTitleWidth, titleWidthNeeded(m_titleField->stringValue(), m_titleField->font()));
    return std::max(share, std::min(needed, std::floor(width * kLongTitleWidthFraction)));
}

void VXSSliderView::setFractionDigits(int digits)
{
    m_fractionDigits = std::clamp(digits, 0, 6);
    layoutParts();
    updateValueText();
}

void VXSSliderView::setValueSuffix(const std::string& suffix)
{
    m_valueSuffix = suffix;
    layoutParts();
    updateValueText();
}

void VXSSliderView::setObjectValue(const base::Value& value)
{
    m_slider->setObjectValue(value);
    ui::Control::setObjectValue(m_slider->doubleValue());
    updateValueText();
}

std::string VXSSliderView::formattedValue(double value) const
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", m_fractionDigits, value);
    std::string text = buffer;
    // No "-0" for a value that rounds to zero.
    if (text.starts_with("-") && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text + m_valueSuffix;
}

void VXSSliderView::updateValueText()
{
    m_valueField->setStringValue(validateStringValue(formattedValue(m_slider->doubleValue())));
}

void VXSSliderView::sliderDidChangeValue(ui::Control& sender)
{
    ui::Control::setObjectValue(sender.doubleValue());
    updateValueText();
    sendAction();
}

void VXSSliderView::setEnabled(bool enabled)
{
    if (!enabled)
        endValueEditing(false);
    ui::Control::setEnabled(enabled);
    m_slider->setEnabled(enabled);
}

// --- Typing the value

std::optional<double> VXSSliderView::numberInText(const std::string& text, const std::string& prefix,
                                                 const std::string& suffix)
{
    std::string number = trimmed(text);
    const std::string before = trimmed(prefix), after = trimmed(suffix);
    if (!before.empty() && number.starts_with(before))
        number = trimmed(number.substr(before.size()));
    if (!after.empty() && number.ends_with(after))
        number = trimmed(number.substr(0, number.size() - after.size()));
    // A typographic minus reads as the plain one.
    const std::string minus = "\u2212";
    std::string plain;
    for (size_t i = 0; i < number.size();) {
        if (number.compare(i, minus.size(), minus) == 0) {
            plain += '-';
            i += minus.size();
        } else {
            plain += number[i++];
        }
    }
    auto value = ui::NumberFormatter::parse(plain);
    if (value && !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<double> VXSSliderView::valueForText(const std::string& text) const
{
    return numberInText(text, {}, m_valueSuffix);
}

std::string VXSSliderView::editingText() const
{
    return formattedValue(m_slider->doubleValue());
}

std::shared_ptr<ui::TextField> VXSSliderView::valueEditor() const
{
    return m_editor;
}

double VXSSliderView::keyboardStep() const
{
    return std::fabs(m_slider->maxValue() - m_slider->minValue()) * kKeyStepFraction;
}

void VXSSliderView::mouseDown(const ui::Event& event)
{
    const ui::Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (isEnabled() && !m_editor && !m_valueField->isHidden() && m_valueField->frame().contains(p)) {
        beginValueEditing();
        return;
    }
    ui::Control::mouseDown(event);
}

void VXSSliderView::beginValueEditing()
{
    auto window = this->window();
    if (m_editor || !isEnabled() || !window)
        return;
    ui::Rect at = m_valueField->frame();
    const double height = std::min(at.height(), std::ceil(m_valueField->font().size * 1.3) + 6);
    at = ui::Rect(at.x(), at.midY() - height / 2, at.width(), height);
    auto editor = std::make_shared<VXSSliderValueEditor>(at, editingText());
    editor->setFont(m_valueField->font());
    editor->setAlignment(gfx::TextAlignment::Right);
    editor->setDelegate(editor);
    editor->setSendsActionOnEndEditing(false);
    std::weak_ptr<VXSSliderView> weak = self<VXSSliderView>();
    editor->onFinish = [weak](bool commit, bool focusMovedAway) {
        if (auto view = weak.lock())
            view->editorDidFinish(commit, focusMovedAway);
    };
    m_editor = editor;
    addSubview(editor);
    m_valueField->setHidden(true);
    // A press anywhere but on the editor (in this window or another) sets the typed value
    // first, as Return would; the press then goes on as usual.
    if (auto app = ui::Application::shared()) {
        const ui::EventMask presses = ui::eventMaskFor(ui::EventType::LeftMouseDown)
            | ui::eventMaskFor(ui::EventType::RightMouseDown) | ui::eventMaskFor(ui::EventType::OtherMouseDown);
        m_pressMonitor = app->addLocalMonitorForEvents(presses, [weak](const ui::EventPtr& event) -> ui::EventPtr {
            auto view = weak.lock();
            auto editor = view ? view->m_editor : nullptr;
            if (!editor || !event)
                return event;
            const bool onEditor = event->window() && event->window() == editor->window()
                && editor->bounds().contains(editor->convertPointFromView(event->locationInWindow(), nullptr));
            if (!onEditor)
                view->endValueEditing(true);
            return event;
        });
    }
    if (!window->makeFirstResponder(editor)) {
        endValueEditing(false);
        return;
    }
    editor->selectText();
}

void VXSSliderView::endValueEditing(bool commit)
{
    if (m_editor)
        editorDidFinish(commit, false);
}

void VXSSliderView::editorDidFinish(bool commit, bool focusMovedAway)
{
    auto editor = std::move(m_editor);
    m_editor = nullptr;
    if (!editor)
        return;
    editor->onFinish = nullptr;
    removePressMonitor();
    const std::string text = editor->stringValue();
    editor->abortEditing();
    if (focusMovedAway) {
        // The window is handing the keyboard on right now: the field leaves afterwards.
        std::weak_ptr<VXSSliderValueEditor> weakEditor = editor;
        base::RunLoop::main().post([weakEditor] {
            if (auto e = weakEditor.lock())
                e->removeFromSuperview();
        });
    } else {
        // Return or Escape: the keyboard stays with the slider, so the arrows go on from here.
        auto window = this->window();
        if (window && window->firstResponder() == editor)
            window->makeFirstResponder(m_slider->acceptsFirstResponder() ? m_slider : nullptr);
        editor->removeFromSuperview();
    }
    m_valueField->setHidden(false);
    if (!commit)
        return;
    if (auto value = valueForText(text))
        setValueAsUserChange(*value);
    else
        updateValueText();
}

bool VXSSliderView::setValueAsUserChange(double value)
{
    if (!std::isfinite(value))
        return false;
    const double before = m_slider->doubleValue();
    m_slider->setDoubleValue(value);
    if (m_slider->doubleValue() == before) {
        updateValueText();
        return false;
    }
    sliderDidChangeValue(*m_slider);
    return true;
}

void VXSSliderView::setFrame(ui::Rect frame)
{
    ui::Control::setFrame(frame);
    layoutParts();
}

void VXSSliderView::layoutParts()
{
    ui::Rect b = bounds();
    double titleWidth = titleWidthForWidth(b.width());
    // The value column holds the widest text of the range (both ends, with their signs).
    double valueNeeded = kValueWidth;
    for (double end : { m_slider->minValue(), m_slider->maxValue() })
        valueNeeded = std::max(valueNeeded, titleWidthNeeded(formattedValue(end), m_valueField->font()));
    double valueWidth = std::min(valueNeeded, std::max(0.0, b.width() - titleWidth));
    double titleGap = titleWidth > 0 ? kGap : 0;
    double sliderWidth = std::max(0.0, b.width() - titleWidth - valueWidth - titleGap - kGap);
    m_titleField->setFrame(ui::Rect(b.x(), b.y(), titleWidth, b.height()));
    m_slider->setFrame(ui::Rect(b.x() + titleWidth + titleGap, b.y(), sliderWidth, b.height()));
    m_valueField->setFrame(ui::Rect(b.maxX() - valueWidth, b.y(), valueWidth, b.height()));
}

void VXSSliderView::draw(const ui::Rect&, gfx::GraphicsContext&)
{
}
