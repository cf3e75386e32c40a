#pragma once

#include "VXPopoverSliderView.h"

// The parameter slider of the panels and of the single-slider popover: until the user
// first changes it, a value of 0 shows no value text at all. It has the services slider's
// range, default, fill and change-closure extras.
class VXSolvaneSliderView : public VXPopoverSliderView {
public:
    explicit VXSolvaneSliderView(ui::Rect frame = {}, double minValue = 0, double maxValue = 100, double value = 0);

    // Whether the user has changed the value since the slider was made.
    bool isChangedValue() const { return m_isChangedValue; }
    void setIsChangedValue(bool changed);

    // "" for a zero text while the value is untouched; otherwise the text as given.
    std::string validateStringValue(const std::string& text) const override;
    // Marks the value as changed, then does what the base does (so the text of the first
    // change is already shown as changed, 0 included).
    void sliderDidChangeValue(ui::Control& sender) override;

private:
    bool m_isChangedValue = false;
};
