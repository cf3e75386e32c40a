#pragma once

#include "MenuItem.h"
#include "View.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ui {

// The plain push button and check box that alerts and file panels draw: a title, an
// optional key equivalent (Return for the default button, Escape for Cancel) and a
// closure called when it is pressed. A check box flips its state first.
class PanelButton : public View {
public:
    enum class Kind { Push, CheckBox };

    PanelButton(std::string title, Kind kind = Kind::Push, Rect frame = {});

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    Kind kind() const { return m_kind; }
    ControlState state() const { return m_state; }
    void setState(ControlState state);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const std::string& key) { m_keyEquivalent = key; }
    uint64_t keyEquivalentModifierMask() const { return m_keyMask; }
    void setKeyEquivalentModifierMask(uint64_t mask) { m_keyMask = mask; }
    bool isHighlighted() const { return m_highlighted; }

    std::function<void(PanelButton&)> onPress;
    // As a click would: flips a check box, then calls onPress.
    void performClick();

    // The size the title needs.
    Size fittingSize() const;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    bool acceptsFirstMouse(const Event*) override { return true; }
    bool performKeyEquivalent(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::string m_title;
    Kind m_kind;
    ControlState m_state = ControlState::Off;
    bool m_enabled = true;
    bool m_highlighted = false;
    std::string m_keyEquivalent;
    uint64_t m_keyMask = 0;
};

} // namespace ui
