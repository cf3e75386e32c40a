#include "PanelButton.h"

#include "Event.h"
#include "GraphicsContext.h"
#include "Path.h"
#include "Text.h"

#include <algorithm>

namespace ui {

namespace {

constexpr uint64_t kKeyModifiers = ModifierFlags::Shift | ModifierFlags::Control | ModifierFlags::Option
    | ModifierFlags::Command;

} // namespace

namespace {

Size fittingSizeFor(const std::string& title, PanelButton::Kind kind)
{
    Size text = gfx::Text::measure(title, gfx::Font::systemFont(13));
    if (kind == PanelButton::Kind::CheckBox)
        return { text.width + 24, 20 };
    return { std::max(80.0, text.width + 28), 24 };
}

} // namespace

PanelButton::PanelButton(std::string title, Kind kind, Rect frame)
    : View(frame.isEmpty() ? Rect(frame.origin, fittingSizeFor(title, kind)) : frame)
    , m_title(std::move(title))
    , m_kind(kind)
{
}

void PanelButton::setTitle(const std::string& title)
{
    m_title = title;
    setNeedsDisplay(true);
}

void PanelButton::setState(ControlState state)
{
    m_state = state;
    setNeedsDisplay(true);
}

void PanelButton::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay(true);
}

Size PanelButton::fittingSize() const
{
    return fittingSizeFor(m_title, m_kind);
}

void PanelButton::performClick()
{
    if (!m_enabled)
        return;
    auto keep = self<PanelButton>();
    if (m_kind == Kind::CheckBox)
        setState(m_state == ControlState::On ? ControlState::Off : ControlState::On);
    if (onPress) {
        auto press = onPress;
        press(*this);
    }
}

void PanelButton::mouseDown(const Event&)
{
    if (!m_enabled)
        return;
    m_highlighted = true;
    setNeedsDisplay(true);
}

void PanelButton::mouseDragged(const Event& event)
{
    bool inside = bounds().contains(convertPointFromView(event.locationInWindow(), nullptr));
    if (inside != m_highlighted && m_enabled) {
        m_highlighted = inside;
        setNeedsDisplay(true);
    }
}

void PanelButton::mouseUp(const Event& event)
{
    bool inside = bounds().contains(convertPointFromView(event.locationInWindow(), nullptr));
    m_highlighted = false;
    setNeedsDisplay(true);
    if (inside)
        performClick();
}

bool PanelButton::performKeyEquivalent(const Event& event)
{
    if (m_enabled && !m_keyEquivalent.empty() && !isHiddenOrHasHiddenAncestor()
        && event.charactersIgnoringModifiers() == m_keyEquivalent
        && (event.modifierFlags() & kKeyModifiers) == (m_keyMask & kKeyModifiers)) {
        performClick();
        return true;
    }
    return View::performKeyEquivalent(event);
}

void PanelButton::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    gfx::TextStyle style;
    style.font = gfx::Font::systemFont(13);
    style.color = m_enabled ? gfx::Color::black() : gfx::Color::white(0.55);
    style.verticalAlignment = gfx::TextVerticalAlignment::Center;
    style.truncation = gfx::TextTruncation::Tail;
    if (m_kind == Kind::CheckBox) {
        Rect box(2, b.midY() - 7, 14, 14);
        context.setFillColor(m_state == ControlState::Off ? gfx::Color::whiteColor() : gfx::Color::from255(40, 110, 220));
        context.fillPath(gfx::Path::roundedRect(box, 3, 3));
        context.setStrokeColor(gfx::Color::white(0.5));
        context.strokePath(gfx::Path::roundedRect(box.insetBy(0.5, 0.5), 3, 3));
        if (m_state != ControlState::Off) {
            gfx::TextStyle mark = style;
            mark.color = gfx::Color::whiteColor();
            mark.alignment = gfx::TextAlignment::Center;
            gfx::Text::draw(context, m_state == ControlState::On ? "\u2713" : "\u2013", box, mark);
        }
        gfx::Text::draw(context, m_title, Rect(22, b.minY(), b.width() - 22, b.height()), style);
        return;
    }
    bool isDefault = m_keyEquivalent == "\r";
    gfx::Color fill = isDefault ? gfx::Color::from255(40, 110, 220) : gfx::Color::whiteColor();
    if (m_highlighted)
        fill = isDefault ? gfx::Color::from255(25, 80, 170) : gfx::Color::white(0.85);
    context.setFillColor(fill);
    context.fillPath(gfx::Path::roundedRect(b.insetBy(1, 1), 5, 5));
    context.setStrokeColor(gfx::Color::white(0.6));
    context.strokePath(gfx::Path::roundedRect(b.insetBy(1.5, 1.5), 5, 5));
    if (isDefault && m_enabled)
        style.color = gfx::Color::whiteColor();
    style.alignment = gfx::TextAlignment::Center;
    gfx::Text::draw(context, m_title, b.insetBy(6, 0), style);
}

} // namespace ui
