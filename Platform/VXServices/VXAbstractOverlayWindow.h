#pragma once

#include "Window.h"

#include <functional>
#include <memory>
#include <string>

// The services component's overlay: a borderless window shown centred over another window
// (which dims while it shows, when it is a dimming window) until it is closed. Overlays are
// loaded from an interface definition registered under their class name.
class VXAbstractOverlayWindow : public ui::Window {
public:
    explicit VXAbstractOverlayWindow(ui::Rect contentRect = { 0, 0, 400, 300 });
    ~VXAbstractOverlayWindow() override;

    // Builds the interface registered under name (by convention the class name) and, when
    // the built object is an overlay of type T, wakes it and returns it; otherwise null.
    template<class T = VXAbstractOverlayWindow>
    static std::shared_ptr<T> overlayWindowFromXib(const std::string& name)
    {
        auto overlay = std::dynamic_pointer_cast<T>(instantiate(name));
        if (overlay)
            overlay->awakeFromNib();
        return overlay;
    }

    // Called once after the interface is built; subclasses finish their set-up here.
    virtual void awakeFromNib() {}

    // Shows the overlay centred over window and makes it key. completion runs once, when
    // the overlay closes. Showing an overlay that already shows does nothing.
    void showInWindow(const ui::WindowPtr& window, std::function<void()> completion = {});
    ui::WindowPtr parentWindow() const { return m_parent.lock(); }
    bool isShown() const { return m_shown; }

    // Closes the overlay: the parent stops dimming and the completion runs.
    void close() override;
    // Escape closes.
    void cancelOperation() { close(); }
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }

private:
    static std::shared_ptr<VXAbstractOverlayWindow> instantiate(const std::string& name);

    std::weak_ptr<ui::Window> m_parent;
    std::function<void()> m_completion;
    bool m_shown = false;
};
