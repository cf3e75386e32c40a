#pragma once

#include "Control.h"
#include "Image.h"

#include <optional>
#include <string>

namespace ui {

enum class ButtonType {
    MomentaryPushIn, // acts on click, no lasting state
    PushOnPushOff,   // a toggle: each click flips the state
    Switch,          // a check box with its title beside it
    Radio,           // one of a group: turning on turns the others of the group off
};

// Where a button's image sits against its title.
enum class ImagePosition { NoImage, ImageOnly, ImageLeft, ImageRight, ImageAbove, ImageBelow, ImageOverlaps };

// A push button, toggle, check box or radio button. Highlighted while pressed with the
// pointer inside; a click that ends inside changes the state (by type) and sends the
// action. Radio buttons with the same superview and radio group are exclusive. Space
// clicks the focused button; a key equivalent clicks it from anywhere in the window.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, std::string title = {}, ButtonType type = ButtonType::MomentaryPushIn);

    ButtonType buttonType() const { return m_type; }
    void setButtonType(ButtonType type);

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    // The title colour; unset means the theme's text colour.
    std::optional<gfx::Color> titleColor() const { return m_titleColor; }
    void setTitleColor(std::optional<gfx::Color> color);

    const gfx::Image& image() const { return m_image; }
    void setImage(const gfx::Image& image);
    // Shown instead of the image while the state is on (or while pressed, for a momentary button).
    const gfx::Image& alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const gfx::Image& image);
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);

    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered);

    ControlState state() const { return m_state; }
    void setState(ControlState state);
    bool allowsMixedState() const { return m_allowsMixedState; }
    void setAllowsMixedState(bool allows) { m_allowsMixedState = allows; }
    // The state a click moves to: mixed and off go to on; on goes to off (a radio stays on).
    ControlState nextState() const;

    int radioGroup() const { return m_radioGroup; }
    void setRadioGroup(int group) { m_radioGroup = group; }

    // A key with modifiers (device-independent bits, compared exactly) that clicks the button.
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const std::string& key) { m_keyEquivalent = key; }
    uint64_t keyEquivalentModifierMask() const { return m_keyEquivalentModifiers; }
    void setKeyEquivalentModifierMask(uint64_t mask) { m_keyEquivalentModifiers = mask; }

    // The button's value is its state (1, 0, -1).
    void setObjectValue(const base::Value& value) override;

    void performClick() override;
    Size intrinsicContentSize() const;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void keyDown(const Event& event) override;
    bool performKeyEquivalent(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    // Drawing steps subclasses may change.
    virtual void drawBezel(gfx::GraphicsContext& context, Rect rect);
    virtual void drawCheckOrRadio(gfx::GraphicsContext& context, Rect box);
    virtual void drawImageAndTitle(gfx::GraphicsContext& context, Rect rect);

private:
    bool isInside(const Event& event) const;
    void turnOffOtherRadios();

    ButtonType m_type;
    std::string m_title;
    std::optional<gfx::Color> m_titleColor;
    gfx::Image m_image;
    gfx::Image m_alternateImage;
    ImagePosition m_imagePosition = ImagePosition::NoImage;
    bool m_bordered = true;
    ControlState m_state = ControlState::Off;
    bool m_allowsMixedState = false;
    int m_radioGroup = 0;
    std::string m_keyEquivalent;
    uint64_t m_keyEquivalentModifiers = 0;
    bool m_tracking = false;
};

} // namespace ui
