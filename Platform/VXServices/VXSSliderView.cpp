#include "VXSSliderView.h"

#include "Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kTitleWidthFraction = 0.3;
// A title wider than its share takes up to this much of the width, so the slider keeps room.
constexpr double kLongTitleWidthFraction = 0.45;
// What a label keeps free beside its text (two points each side).
constexpr double kTitleInsets = 4;
constexpr double kValueWidth = 44;
constexpr double kGap = 4;

} // namespace

VXSSliderView::VXSSliderView(ui::Rect frame, double minValue, double maxValue, double value)
    : ui::Control(frame)
    , m_titleField(ui::TextField::label(""))
    , m_slider(std::make_shared<ui::Slider>(ui::Rect {}, minValue, maxValue, value))
    , m_valueField(ui::TextField::label(""))
{
    m_valueField->setAlignment(gfx::TextAlignment::Right);
    m_slider->setVertical(false);
    ui::Control::setObjectValue(m_slider->doubleValue());
    layoutParts();
    updateValueText();
    // The destructor removes this closure, so a slider kept elsewhere never reaches a dead view.
    m_slider->onAction = [this](ui::Control& sender) { sliderDidChangeValue(sender); };
}

VXSSliderView::~VXSSliderView()
{
    m_slider->onAction = nullptr;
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
    ui::Control::setEnabled(enabled);
    m_slider->setEnabled(enabled);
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
