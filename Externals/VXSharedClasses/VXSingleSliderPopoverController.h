#pragma once

#include "Cursor.h"
#include "LayoutConstraint.h"
#include "VXSolvaneSliderView.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <optional>

// Popover content with one slider over a value range. Its view comes from the interface
// named after the class: the slider (outlet sliderView) and the constraint that sets the
// content's width (outlet widthConstraint).
class VXSingleSliderPopoverController : public ui::ViewController {
public:
    static constexpr double kDefaultWidth = 162;

    VXSingleSliderPopoverController();

    std::optional<double> minValue() const { return m_minValue; }
    void setMinValue(std::optional<double> value) { m_minValue = value; }
    std::optional<double> maxValue() const { return m_maxValue; }
    void setMaxValue(std::optional<double> value) { m_maxValue = value; }
    std::optional<double> defaultValue() const { return m_defaultValue; }
    void setDefaultValue(std::optional<double> value) { m_defaultValue = value; }
    std::optional<double> fillFromValue() const { return m_fillFromValue; }
    void setFillFromValue(std::optional<double> value) { m_fillFromValue = value; }
    std::optional<double> initialValue() const { return m_initialValue; }
    void setInitialValue(std::optional<double> value) { m_initialValue = value; }

    std::function<void(double)> valueDidChangeBlock() const { return m_valueDidChangeBlock; }
    void setValueDidChangeBlock(std::function<void(double)> block) { m_valueDidChangeBlock = std::move(block); }
    std::function<ui::CursorPtr()> cursorUpdateBlock() const { return m_cursorUpdateBlock; }
    // From now on every slider change reports the value, then sets the sliding cursor.
    void setCursorUpdateBlock(std::function<ui::CursorPtr()> block);

    // Points; 0 means kDefaultWidth once the view has loaded.
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }

    std::shared_ptr<VXSolvaneSliderView> sliderView() const { return m_sliderView.lock(); }
    void setSliderView(const std::shared_ptr<VXSolvaneSliderView>& view) { m_sliderView = view; }
    ui::LayoutConstraintPtr widthConstraint() const { return m_widthConstraint.lock(); }
    void setWidthConstraint(const ui::LayoutConstraintPtr& constraint) { m_widthConstraint = constraint; }

    void viewDidLoad() override;
    // Moves the slider without calling the change closure.
    void updateSliderValue(double value);
    void updateSliderSlidingCursor();

private:
    std::optional<double> m_minValue;
    std::optional<double> m_maxValue;
    std::optional<double> m_defaultValue;
    std::optional<double> m_fillFromValue;
    std::optional<double> m_initialValue;
    std::function<void(double)> m_valueDidChangeBlock;
    std::function<ui::CursorPtr()> m_cursorUpdateBlock;
    double m_width = 0;
    std::weak_ptr<VXSolvaneSliderView> m_sliderView;
    std::weak_ptr<ui::LayoutConstraint> m_widthConstraint;
};
