#pragma once

#include "Controls/Button.h"

#include <optional>
#include <string>

// The services component's picture button: an image for each look (normal, pushed,
// disabled; a button pushed without a pushed picture is drawn on a pressed bezel with the
// accent outline), a pushed state that lasts while the pointer is pressed inside, an enabled
// flag, a title drawn with an offset and a title colour used while the pointer is over
// the button. Subclasses set their defaults in commonInit(), which each class's
// constructor calls for its own level.
class VXAbstractButton : public ui::Button {
public:
    explicit VXAbstractButton(ui::Rect frame = {}, std::string title = {});

    // --- Pictures. An unset pushed or disabled picture falls back to the normal one.
    const gfx::Image& pushedImage() const { return m_pushedImage; }
    void setPushedImage(const gfx::Image& image);
    const gfx::Image& disabledImage() const { return m_disabledImage; }
    void setDisabledImage(const gfx::Image& image);
    // The picture the button shows now.
    const gfx::Image& currentImage() const;

    // --- States
    bool isPushed() const { return m_pushed; }
    void setPushed(bool pushed);
    bool buttonEnabled() const { return isEnabled(); }
    void setButtonEnabled(bool enabled) { setEnabled(enabled); }
    void setEnabled(bool enabled) override;
    // Whether the pointer is over the button (from its tracking area).
    bool isMouseInside() const { return m_mouseInside; }

    // --- Title look
    // Moves the title from its centred place (x to the right, y up).
    ui::Point titleTextOffset() const { return m_titleTextOffset; }
    void setTitleTextOffset(ui::Point offset);
    std::optional<gfx::Color> mouseOverTitleColor() const { return m_mouseOverTitleColor; }
    void setMouseOverTitleColor(std::optional<gfx::Color> color);
    // The colour the title is drawn in now: dimmed when disabled, the mouse-over colour
    // while the pointer is over the button (when one is set), else the title colour.
    gfx::Color currentTitleColor() const;

    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
    // Keeps one area over the visible part for the mouse-over colour.
    void updateTrackingAreas() override;

protected:
    // Defaults of a subclass; called once by the subclass's own constructor.
    virtual void commonInit() {}

private:
    bool isInsideBounds(const ui::Event& event) const;

    gfx::Image m_pushedImage;
    gfx::Image m_disabledImage;
    bool m_pushed = false;
    bool m_pressed = false;
    bool m_mouseInside = false;
    ui::Point m_titleTextOffset;
    std::optional<gfx::Color> m_mouseOverTitleColor;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
};
