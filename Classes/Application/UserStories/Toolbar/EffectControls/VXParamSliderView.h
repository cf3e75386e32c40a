#pragma once

#include "Color.h"
#include "VXSolvaneSliderView.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The slider of an effect parameter row: the panels' slider plus what a parameter asks of
// it: a default value (the value fill starts there and a reset can hide the value text),
// the track's gradient colours, a printf-style number format with a multiplier, and a
// closure told of every change the user makes, also while dragging.
class VXParamSliderView : public VXSolvaneSliderView {
public:
    explicit VXParamSliderView(ui::Rect frame = {});

    void setTitleString(const std::string& title) { setTitle(title); }
    void setMinimumValue(double value);
    void setMaximumValue(double value);
    double defaultValue() const { return m_defaultValue; }
    void setDefaultValue(double value);
    // Sets the value without telling the change closure.
    void setValue(double value);
    double value() const;

    // The value text as format (one printf conversion such as "%.2f" or "%d" with literal
    // text around it) shows value x multiplier. A format that is not of that shape shows
    // the plain number.
    void setNumberFormat(const std::string& format, double multiplier);
    bool hasNumberFormat() const { return m_hasFormat; }
    const std::string& numberFormat() const { return m_format; }
    double numberMultiplier() const { return m_multiplier; }
    static std::optional<std::string> formatNumber(const std::string& format, double value);
    // The literal text before and after the one conversion of a format ("%.0f K": "" and
    // " K"; "%%" read as "%"); none for a format formatNumber refuses.
    static std::pair<std::string, std::string> formatAffixes(const std::string& format);
    // The value as the format writes it, also where the value text is hidden.
    std::string displayedValue() const;

    // A typed value as the format writes values (prefix and suffix optional), divided by
    // the multiplier back into the slider's units.
    std::optional<double> valueForText(const std::string& text) const override;
    std::string editingText() const override { return displayedValue(); }

    void setValueFont(const gfx::Font& font);
    const std::vector<gfx::Color>& gradientColors() const { return m_gradientColors; }
    void setGradientColors(const std::vector<gfx::Color>& colors);
    bool hideValueWhenDefault() const { return m_hideValueWhenDefault; }
    void setHideValueWhenDefault(bool hide);
    bool isDisabled() const { return !isEnabled(); }
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    bool showKnobOnMouseInside() const { return m_showKnobOnMouseInside; }
    void setShowKnobOnMouseInside(bool show) { m_showKnobOnMouseInside = show; }
    bool valueFillEnabled() const { return m_valueFill; }
    void setValueFillEnabled(bool enabled);

    using ValueBlock = std::function<void(double value)>;
    void setSliderDidChangeValueBlock(ValueBlock block) { m_changeBlock = std::move(block); }

    std::string validateStringValue(const std::string& text) const override;
    void sliderDidChangeValue(ui::Control& sender) override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    double m_defaultValue = 0;
    bool m_hasFormat = false;
    std::string m_format;
    double m_multiplier = 1;
    std::vector<gfx::Color> m_gradientColors;
    bool m_hideValueWhenDefault = false;
    bool m_showKnobOnMouseInside = true;
    bool m_valueFill = true;
    ValueBlock m_changeBlock;
};
