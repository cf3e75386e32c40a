#include "VXSolvaneSliderView.h"

#include <cstdlib>

namespace {

// The numeric value a text starts with (0 when it starts with none).
double numericValue(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

} // namespace

VXSolvaneSliderView::VXSolvaneSliderView(ui::Rect frame, double minValue, double maxValue, double value)
    : VXPopoverSliderView(frame, minValue, maxValue, value)
{
    updateValueText();
}

void VXSolvaneSliderView::setIsChangedValue(bool changed)
{
    if (changed == m_isChangedValue)
        return;
    m_isChangedValue = changed;
    updateValueText();
}

std::string VXSolvaneSliderView::validateStringValue(const std::string& text) const
{
    if (!m_isChangedValue && numericValue(text) == 0)
        return "";
    return text;
}

void VXSolvaneSliderView::sliderDidChangeValue(ui::Control& sender)
{
    m_isChangedValue = true;
    VXPopoverSliderView::sliderDidChangeValue(sender);
}
