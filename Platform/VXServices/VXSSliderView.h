#pragma once

#include "Controls/Control.h"
#include "Controls/Slider.h"
#include "Controls/TextField.h"

#include <memory>
#include <string>

// The services component's parameter slider: a title at the left, a slider, and the value
// as text at the right. A change made on the slider goes through sliderDidChangeValue(),
// which updates the value text (through validateStringValue()) and sends the view's own
// action. The parts become subviews when the view is placed in a superview. The value text
// shows the value with fractionDigits() digits after the point. The title column is wide
// enough for the whole title where the view's width allows it, the value column for the
// widest value of the range.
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

    std::shared_ptr<ui::TextField> m_titleField;
    std::shared_ptr<ui::Slider> m_slider;
    std::shared_ptr<ui::TextField> m_valueField;
    int m_fractionDigits = 0;
    std::string m_valueSuffix;
    double m_minimumTitleWidth = 0;
};
