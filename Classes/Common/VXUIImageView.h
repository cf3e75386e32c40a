#pragma once

#include "Controls/ImageView.h"

#include <optional>

// An image view that can size itself to its image, let the window be dragged by it, and
// swallow or pass on clicks.
class VXUIImageView : public ui::ImageView {
public:
    explicit VXUIImageView(ui::Rect frame = {}, gfx::Image image = {});

    // After loading from an interface: the view does not size itself to its image.
    virtual void awakeFromNib();

    bool imageResizesView() const { return m_imageResizesView; }
    void setImageResizesView(bool value);
    // Whether mouse events go on up the responder chain (otherwise they stop here).
    bool passesTouchesThrough() const { return m_passesTouchesThrough; }
    void setPassesTouchesThrough(bool value) { m_passesTouchesThrough = value; }
    // Unset means a drag that starts here moves the window.
    std::optional<bool> isMouseDownCanMoveWindow() const { return m_mouseDownCanMoveWindow; }
    void setIsMouseDownCanMoveWindow(std::optional<bool> value) { m_mouseDownCanMoveWindow = value; }

    bool mouseDownCanMoveWindow() const override { return m_mouseDownCanMoveWindow.value_or(true); }

    // Hides ImageView::setImage to keep the intrinsic size current; call it on this class.
    void setImage(const gfx::Image& image);
    ui::Size intrinsicContentSize() const override;

    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;

private:
    bool m_imageResizesView = false;
    bool m_passesTouchesThrough = false;
    std::optional<bool> m_mouseDownCanMoveWindow;
};
