#include "VXParamSliderView.h"

#include "Controls/ControlTheme.h"
#include "Controls/Slider.h"
#include "Controls/TextField.h"
#include "GraphicsContext.h"

#include <cctype>
#include <cmath>
#include <cstdio>

VXParamSliderView::VXParamSliderView(ui::Rect frame)
    : VXSolvaneSliderView(frame, 0, 100, 0)
{
    updateValueText();
}

void VXParamSliderView::setMinimumValue(double value)
{
    slider()->setMinValue(value);
    updateValueText();
}

void VXParamSliderView::setMaximumValue(double value)
{
    slider()->setMaxValue(value);
    updateValueText();
}

void VXParamSliderView::setDefaultValue(double value)
{
    m_defaultValue = value;
    updateValueText();
    setNeedsDisplay(true);
}

void VXParamSliderView::setValue(double value)
{
    setObjectValue(base::Value(value));
    setNeedsDisplay(true);
}

double VXParamSliderView::value() const
{
    return slider()->doubleValue();
}

namespace {

// A value format: literal text around exactly one printf conversion. The literal text keeps
// its "%%" escapes, so that it can be handed back to printf as it stands.
struct NumberFormat {
    std::string prefix, spec, suffix;
    char conversion = 0;
};

// Accept literal text, "%%" and exactly one conversion: flags, width, precision and one of
// d i f F e E g G. Anything else (lengths, %s, %n, several conversions) is refused, so the
// catalogue's text never decides how printf reads its arguments.
std::optional<NumberFormat> parseNumberFormat(const std::string& format)
{
    NumberFormat parsed;
    bool seen = false;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            (seen ? parsed.suffix : parsed.prefix) += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            (seen ? parsed.suffix : parsed.prefix) += "%%";
            ++i;
            continue;
        }
        if (seen)
            return std::nullopt;
        size_t j = i + 1;
        while (j < format.size() && std::string("-+ 0#").find(format[j]) != std::string::npos)
            ++j;
        size_t digits = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && digits < 2)
            ++j, ++digits;
        if (j < format.size() && format[j] == '.') {
            ++j;
            digits = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])) && digits < 2)
                ++j, ++digits;
        }
        if (j >= format.size() || std::string("diFfEeGg").find(format[j]) == std::string::npos)
            return std::nullopt;
        parsed.conversion = format[j];
        parsed.spec = format.substr(i, j - i);
        seen = true;
        i = j;
    }
    if (!seen)
        return std::nullopt;
    return parsed;
}

// Literal text as it shows: "%%" is one "%".
std::string unescapedPercents(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

} // namespace

std::optional<std::string> VXParamSliderView::formatNumber(const std::string& format, double value)
{
    const auto parsed = parseNumberFormat(format);
    if (!parsed)
        return std::nullopt;
    const auto& [prefix, spec, suffix, conversion] = *parsed;
    char buffer[128];
    if (conversion == 'd' || conversion == 'i') {
        double rounded = std::isfinite(value) ? std::round(value) : 0;
        rounded = std::fmax(-9e15, std::fmin(9e15, rounded));
        std::snprintf(buffer, sizeof buffer, (prefix + spec + "lld" + suffix).c_str(), static_cast<long long>(rounded));
    } else {
        std::snprintf(buffer, sizeof buffer, (prefix + spec + conversion + suffix).c_str(), value);
    }
    std::string text = buffer;
    // No "-0" for a value that rounds to zero.
    size_t minus = text.find('-');
    if (minus != std::string::npos && text.find_first_of("123456789", minus) == std::string::npos)
        text.erase(minus, 1);
    return text;
}

std::pair<std::string, std::string> VXParamSliderView::formatAffixes(const std::string& format)
{
    const auto parsed = parseNumberFormat(format);
    if (!parsed)
        return {};
    return { unescapedPercents(parsed->prefix), unescapedPercents(parsed->suffix) };
}

std::string VXParamSliderView::displayedValue() const
{
    if (m_hasFormat) {
        if (auto formatted = formatNumber(m_format, value() * m_multiplier))
            return *formatted;
        return formattedValue(value() * m_multiplier);
    }
    return formattedValue(value());
}

std::optional<double> VXParamSliderView::valueForText(const std::string& text) const
{
    if (!m_hasFormat)
        return VXSolvaneSliderView::valueForText(text);
    const auto affixes = formatAffixes(m_format);
    auto shown = numberInText(text, affixes.first, affixes.second);
    if (!shown || m_multiplier == 0)
        return std::nullopt;
    return *shown / m_multiplier;
}

void VXParamSliderView::setNumberFormat(const std::string& format, double multiplier)
{
    m_hasFormat = true;
    m_format = format;
    m_multiplier = std::isfinite(multiplier) ? multiplier : 1;
    updateValueText();
}

void VXParamSliderView::setValueFont(const gfx::Font& font)
{
    valueTextField()->setFont(font);
}

void VXParamSliderView::setGradientColors(const std::vector<gfx::Color>& colors)
{
    m_gradientColors = colors;
    setNeedsDisplay(true);
}

void VXParamSliderView::setHideValueWhenDefault(bool hide)
{
    m_hideValueWhenDefault = hide;
    updateValueText();
}

void VXParamSliderView::setValueFillEnabled(bool enabled)
{
    m_valueFill = enabled;
    setNeedsDisplay(true);
}

std::string VXParamSliderView::validateStringValue(const std::string& text) const
{
    if (m_hideValueWhenDefault && value() == m_defaultValue)
        return {};
    return VXSolvaneSliderView::validateStringValue(m_hasFormat ? displayedValue() : text);
}

void VXParamSliderView::sliderDidChangeValue(ui::Control& sender)
{
    m_hideValueWhenDefault = false;
    VXSolvaneSliderView::sliderDidChangeValue(sender);
    setNeedsDisplay(true);
    if (m_changeBlock)
        m_changeBlock(value());
}

void VXParamSliderView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    VXSolvaneSliderView::draw(dirtyRect, context);
    auto s = slider();
    ui::Rect track = convertRectFromView(s->trackRect(), s.get());
    ui::Rect line(track.minX(), track.minY() - 3, track.width(), 2);
    if (m_gradientColors.size() >= 2) {
        gfx::Gradient gradient;
        for (size_t i = 0; i < m_gradientColors.size(); ++i)
            gradient.stops.push_back({ double(i) / double(m_gradientColors.size() - 1), m_gradientColors[i] });
        context.saveGState();
        context.clipToRect(line);
        context.drawLinearGradient(gradient, { line.minX(), line.midY() }, { line.maxX(), line.midY() });
        context.restoreGState();
    } else if (m_gradientColors.size() == 1) {
        context.setFillColor(m_gradientColors.front());
        context.fillRect(line);
    }
    if (m_valueFill && isEnabled() && s->maxValue() > s->minValue() && value() != m_defaultValue) {
        double span = s->maxValue() - s->minValue();
        auto xOf = [&](double v) { return track.minX() + track.width() * (v - s->minValue()) / span; };
        double a = xOf(std::fmin(std::fmax(m_defaultValue, s->minValue()), s->maxValue())), b = xOf(value());
        context.setFillColor(ui::ControlTheme::accent());
        context.fillRect(ui::Rect(std::fmin(a, b), track.midY() - 1, std::fabs(b - a), 2));
    }
}
