#pragma once

#include "Cursor.h"
#include "VXSSliderView.h"

#include <functional>
#include <optional>

// The services slider with the extras the single-slider popover gives it: a minimum and
// maximum, a default value, the value its fill starts from, a change closure called with
// every new value, and the cursor shown while the knob is dragged.
class VXPopoverSliderView : public VXSSliderView {
public:
    explicit VXPopoverSliderView(ui::Rect frame = {}, double minValue = 0, double maxValue = 100, double value = 0);

    void setMinValue(double value);
    void setMaxValue(double value);
    std::optional<double> defaultValue() const { return m_defaultValue; }
    void setDefaultValue(std::optional<double> value) { m_defaultValue = value; }
    std::optional<double> fillFromValue() const { return m_fillFromValue; }
    void setFillFromValue(std::optional<double> value) { m_fillFromValue = value; }

    // setSliderDidChangeValueBlock:
    std::function<void(double)> sliderDidChangeValueBlock() const { return m_changeBlock; }
    void setSliderDidChangeValueBlock(std::function<void(double)> block) { m_changeBlock = std::move(block); }

    // The cursor set while the knob is dragged (none keeps the current one).
    ui::CursorPtr slidingCursor() const { return m_slidingCursor; }
    void setSlidingCursor(const ui::CursorPtr& cursor);

    // The base behaviour, then the change closure with the new value.
    void sliderDidChangeValue(ui::Control& sender) override;

private:
    std::optional<double> m_defaultValue;
    std::optional<double> m_fillFromValue;
    std::function<void(double)> m_changeBlock;
    ui::CursorPtr m_slidingCursor;
};
