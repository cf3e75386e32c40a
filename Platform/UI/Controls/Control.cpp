#include "Control.h"

#include "ControlTheme.h"
#include "KeyInput.h"
#include "KeyViewLoop.h"
#include "NumberFormatter.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

Control::Control(Rect frame)
    : View(frame)
    , m_font(ControlTheme::controlFont())
{
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled && isFirstResponder()) {
        if (auto w = window())
            w->makeFirstResponder(nullptr);
    }
    setNeedsDisplay(true);
}

bool Control::sendAction()
{
    if (!m_enabled || !onAction)
        return false;
    auto keep = self<Control>();
    auto action = onAction; // the action may replace itself
    action(*this);
    return true;
}

void Control::performClick()
{
    sendAction();
}

void Control::setObjectValue(const base::Value& value)
{
    m_value = value;
    valueDidChange();
}

std::string Control::stringValue() const
{
    if (m_formatter)
        return m_formatter->stringForObjectValue(m_value);
    if (m_value.isString())
        return m_value.asString();
    if (m_value.isInteger())
        return std::to_string(m_value.asInt());
    if (m_value.isNumber()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", m_value.asDouble());
        return buffer;
    }
    if (m_value.isNull())
        return {};
    return m_value.description();
}

void Control::setStringValue(const std::string& text)
{
    base::Value value;
    if (m_formatter && m_formatter->getObjectValue(value, text, nullptr))
        setObjectValue(value);
    else
        setObjectValue(text);
}

double Control::doubleValue() const
{
    if (m_value.isNumber() || m_value.isBool())
        return m_value.asDouble();
    if (m_value.isString())
        return NumberFormatter::parse(m_value.asString()).value_or(0.0);
    return 0.0;
}

void Control::setDoubleValue(double value)
{
    setObjectValue(value);
}

int64_t Control::intValue() const
{
    if (m_value.isInteger() || m_value.isBool())
        return m_value.asInt();
    double d = doubleValue();
    if (!std::isfinite(d))
        return 0;
    return static_cast<int64_t>(std::clamp(d, -9.2e18, 9.2e18));
}

void Control::setIntValue(int64_t value)
{
    setObjectValue(value);
}

void Control::setFormatter(const std::shared_ptr<Formatter>& formatter)
{
    m_formatter = formatter;
    setNeedsDisplay(true);
}

void Control::setFont(const gfx::Font& font)
{
    m_font = font;
    setNeedsDisplay(true);
}

void Control::setAlignment(gfx::TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay(true);
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay(true);
}

bool Control::becomeFirstResponder()
{
    setNeedsDisplay(true);
    return true;
}

bool Control::resignFirstResponder()
{
    setNeedsDisplay(true);
    return true;
}

bool Control::isFirstResponder() const
{
    auto w = window();
    return w && w->firstResponder().get() == this;
}

void Control::keyDown(const Event& event)
{
    if (KeyViewLoop::handleTabKey(event, window(), self<View>()))
        return;
    View::keyDown(event);
}

void Control::valueDidChange()
{
    setNeedsDisplay(true);
}

void Control::drawFocusRingIfNeeded(gfx::GraphicsContext& context, Rect rect, double radius)
{
    auto w = window();
    if (w && w->isKeyWindow() && isFirstResponder())
        ControlTheme::drawFocusRing(context, rect, radius);
}

} // namespace ui
