#pragma once

#include "Controls/Control.h"
#include "Controls/Slider.h"
#include "Controls/TextField.h"

#include <memory>
#include <optional>
#include <string>

class VXSSliderValueEditor;

// The services component's parameter slider: a title at the left, a slider, and the value
// as text at the right. A change made on the slider goes through sliderDidChangeValue(),
// which updates the value text (through validateStringValue()) and sends the view's own
// action. The parts become subviews when the view is placed in a superview. The value text
// shows the value with fractionDigits() digits after the point. The title column is wide
// enough for the whole title where the view's width allows it, the value column for the
// widest value of the range.
//
// The value can be typed: a click or double-click on the value text puts a text field over
// it with the value selected. Return sets the typed value (read by valueForText(), kept
// within the range, and delivered as the user's change through sliderDidChangeValue(), so
// it is one change like a drag), Escape leaves the value as it was, and a click elsewhere
// sets it as Return does. While the slider has the keyboard, the arrow keys move the value
// by a hundredth of the range (Shift: a tenth).
class VXSSliderView : public ui::Control {
public:
    // A subclass that changes validateStringValue() calls updateValueText() in its constructor.
    explicit VXSSliderView(ui::Rect frame = {}, double minValue = 0, double maxValue = 100, double value = 0);
    ~VXSSliderView() override;

    std::shared_ptr<ui::Slider> slider() const { return m_slider; }
    std::shared_ptr<ui::TextField> titleTextField() const { return m_titleField; }
    std::shared_ptr<ui::TextField> valueTextField() const { return m_valueField; }

    std::string title() const;
    void setTitle(const std::string& title);
    // The title's font; the title column follows it.
    void setTitleFont(const gfx::Font& font);
    // The title column is at least this wide (within the width the slider can spare), so
    // the sliders of a panel can share the column their longest title needs.
    void setMinimumTitleWidth(double width);
    // The title column width that shows the whole of a title in a font.
    static double titleWidthNeeded(const std::string& title, const gfx::Font& font);
    double minValue() const { return m_slider->minValue(); }
    double maxValue() const { return m_slider->maxValue(); }
    int fractionDigits() const { return m_fractionDigits; }
    void setFractionDigits(int digits);
    // Text written after every value ("°"); none by default.
    const std::string& valueSuffix() const { return m_valueSuffix; }
    void setValueSuffix(const std::string& suffix);

    // The value is the slider's; setting it moves the knob and refreshes the value text
    // without sending the action.
    void setObjectValue(const base::Value& value) override;
    // The text shown for the current value.
    std::string valueText() const { return m_valueField->stringValue(); }
    // The value written as the slider formats it ("12", "0.50", "5.40°").
    std::string formattedValue(double value) const;
    // Writes the current value into the value text again.
    void updateValueText();

    // The text shown for a formatted value (the base shows it as given).
    virtual std::string validateStringValue(const std::string& text) const { return text; }
    // The slider's action: takes its value, refreshes the text and sends this view's action.
    virtual void sliderDidChangeValue(ui::Control& sender);

    // --- Typing the value
    // The value a typed text stands for, in the slider's own units (not yet kept within the
    // range): a number as the value text writes it, its suffix optional. Nothing for a text
    // that is not a number.
    virtual std::optional<double> valueForText(const std::string& text) const;
    // The number a text holds with an optional literal prefix and suffix around it (blanks
    // around each allowed); nothing when the rest is not a plain finite number.
    static std::optional<double> numberInText(const std::string& text, const std::string& prefix,
                                              const std::string& suffix);
    // The text the editor starts with: the value as the value text writes it, also where
    // that text is hidden (an untouched or default value).
    virtual std::string editingText() const;
    // Whether the value is being typed now.
    bool isEditingValue() const { return m_editor != nullptr; }
    // The field the value is typed in while editing; none otherwise.
    std::shared_ptr<ui::TextField> valueEditor() const;
    // Puts the editor over the value text, the value selected, and gives it the keyboard.
    void beginValueEditing();
    // Takes the editor away; commit sets the typed value (a text that is no number leaves
    // the value as it was).
    void endValueEditing(bool commit);
    // Sets a value as the user's change: kept within the range and sent through
    // sliderDidChangeValue() once; nothing happens when the value is already there. True
    // when the value changed.
    bool setValueAsUserChange(double value);
    // How far one arrow key moves the value (Shift: ten times as far).
    virtual double keyboardStep() const;

    void mouseDown(const ui::Event& event) override;
    void viewDidMoveToSuperview() override;
    void setEnabled(bool enabled) override;
    void setFrame(ui::Rect frame) override;
    // Draws the background of the view; the parts draw themselves.
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    // The title column: none without a title; else 30% of the width, or what the whole
    // title or the minimum title width needs, up to 45%.
    double titleWidthForWidth(double width) const;
    void layoutParts();
    void editorDidFinish(bool commit, bool focusMovedAway);
    void removePressMonitor();

    std::shared_ptr<ui::TextField> m_titleField;
    std::shared_ptr<ui::Slider> m_slider;
    std::shared_ptr<ui::TextField> m_valueField;
    int m_fractionDigits = 0;
    std::string m_valueSuffix;
    double m_minimumTitleWidth = 0;
    std::shared_ptr<VXSSliderValueEditor> m_editor;
    // While editing: watches presses anywhere, so that a click outside the editor ends it.
    std::shared_ptr<base::Object> m_pressMonitor;
};
