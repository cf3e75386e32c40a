#pragma once

#include "Formatter.h"
#include "Modal/MenuItem.h" // ControlState, shared with menu items
#include "Text.h"
#include "Value.h"
#include "View.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class Control;
using ControlPtr = std::shared_ptr<Control>;

// A view that holds a value and tells someone when the user changes it: its action, a
// closure called with the control as sender (target/action: a closure that holds its
// target weakly, see setTarget). Enabled controls take keyboard focus unless they refuse
// it; Tab and Shift-Tab move focus along the window's key views.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);

    // --- Action
    Action onAction;
    // The action as a member function of target, held weakly: nothing happens once the
    // target is gone.
    template <typename T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*action)(Control&))
    {
        std::weak_ptr<T> weak = target;
        onAction = [weak, action](Control& sender) {
            if (auto t = weak.lock())
                ((*t).*action)(sender);
        };
    }
    // Continuous controls send their action while the user drags or types.
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }
    // Calls the action; false when disabled or there is none.
    virtual bool sendAction();
    // Acts as if the user clicked (buttons flip their state first).
    virtual void performClick();

    // --- Value. One value, read in the form asked for; a formatter turns it into text.
    const base::Value& objectValue() const { return m_value; }
    virtual void setObjectValue(const base::Value& value);
    virtual std::string stringValue() const;
    virtual void setStringValue(const std::string& text);
    virtual double doubleValue() const;
    virtual void setDoubleValue(double value);
    virtual int64_t intValue() const;
    virtual void setIntValue(int64_t value);

    std::shared_ptr<Formatter> formatter() const { return m_formatter; }
    void setFormatter(const std::shared_ptr<Formatter>& formatter);

    // --- Look
    const gfx::Font& font() const { return m_font; }
    void setFont(const gfx::Font& font);
    gfx::TextAlignment alignment() const { return m_alignment; }
    void setAlignment(gfx::TextAlignment alignment);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // --- Focus
    bool refusesFirstResponder() const { return m_refusesFirstResponder; }
    void setRefusesFirstResponder(bool refuses) { m_refusesFirstResponder = refuses; }
    bool acceptsFirstResponder() const override { return m_enabled && !m_refusesFirstResponder && !isHidden(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Whether the control has keyboard focus in its window now.
    bool isFirstResponder() const;
    void keyDown(const Event& event) override;

protected:
    // After the value changed (redraws by default).
    virtual void valueDidChange();
    // The accent ring when the control has focus in the key window.
    void drawFocusRingIfNeeded(gfx::GraphicsContext& context, Rect rect, double radius);

private:
    bool m_enabled = true;
    bool m_continuous = false;
    base::Value m_value;
    std::shared_ptr<Formatter> m_formatter;
    gfx::Font m_font;
    gfx::TextAlignment m_alignment = gfx::TextAlignment::Left;
    bool m_highlighted = false;
    bool m_refusesFirstResponder = false;
};

} // namespace ui
