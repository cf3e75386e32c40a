#pragma once

#include "Application.h"
#include "NotificationCenter.h"
#include "ViewController.h"
#include "Window.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Popover;

// Edges of a rectangle, as a popover's preferred side.
enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

enum class PopoverBehavior {
    ApplicationDefined = 0, // closes only when the application says so
    Transient = 1,          // closes on a press outside it (also in another application) and on Escape
    Semitransient = 2,      // closes on Escape, not on presses in the application's windows
};

// Appearance names a popover may take.
extern const std::string AppearanceNameAqua;
extern const std::string AppearanceNameDarkAqua;
extern const std::string AppearanceNameVibrantLight;
extern const std::string AppearanceNameVibrantDark;

// What a popover tells its delegate. All optional.
class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    virtual void popoverWillShow(Popover&) {}
    virtual void popoverDidShow(Popover&) {}
    virtual bool popoverShouldClose(Popover&) { return true; }
    virtual void popoverWillClose(Popover&) {}
    virtual void popoverDidClose(Popover&) {}
};

// The window a popover shows its content in: borderless, never main. Event handling can
// tell a popover's window from the application's other windows by this class.
class PopoverWindow : public Window {
public:
    using Window::Window;
    bool canBecomeMainWindow() const override { return false; }
};

// A content view controller's view shown in a borderless window beside a rectangle of a
// view. A shown popover keeps itself alive until it closes.
class Popover : public Responder {
public:
    // The corner radius of the panel drawn around the content.
    static constexpr double kPanelCornerRadius = 6;

    Popover();
    ~Popover() override;

    ViewControllerPtr contentViewController() const { return m_contentViewController; }
    void setContentViewController(const ViewControllerPtr& controller) { m_contentViewController = controller; }
    // The content's size; zero means the content view's frame size.
    Size contentSize() const;
    void setContentSize(Size size);
    PopoverBehavior behavior() const { return m_behavior; }
    void setBehavior(PopoverBehavior behavior) { m_behavior = behavior; }
    const std::string& appearance() const { return m_appearance; }
    void setAppearance(const std::string& appearance) { m_appearance = appearance; }
    // The panel's fill (default: the appearance's grey) and whether, where that fill is
    // translucent, what lies behind the popover shows through blurred.
    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<gfx::Color> color) { m_backgroundColor = color; }
    bool blursBackground() const { return m_blursBackground; }
    void setBlursBackground(bool blurs) { m_blursBackground = blurs; }
    bool animates() const { return m_animates; }
    void setAnimates(bool animates) { m_animates = animates; }

    std::shared_ptr<PopoverDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<PopoverDelegate>& delegate) { m_delegate = delegate; }

    // Shows the popover beside rect (in view's coordinates) on the preferred edge, or on
    // the opposite one when the screen has no room there. Showing a shown popover moves it.
    // The popover closes with the view's window.
    void showRelativeToRect(Rect rect, const ViewPtr& view, RectEdge preferredEdge);
    bool isShown() const { return m_window != nullptr; }
    // The edge actually used, and the anchor rectangle in screen coordinates.
    RectEdge shownEdge() const { return m_shownEdge; }
    Rect positioningRectOnScreen() const { return m_anchorOnScreen; }
    // The window showing the content while shown.
    WindowPtr popoverWindow() const { return m_window; }

    // Asks the delegate, then closes. What transient popovers do on their own.
    void performClose();
    // Closes without asking.
    void close();

private:
    void installMonitor();

    ViewControllerPtr m_contentViewController;
    Size m_contentSize;
    PopoverBehavior m_behavior = PopoverBehavior::ApplicationDefined;
    std::string m_appearance;
    bool m_animates = true;
    std::optional<gfx::Color> m_backgroundColor;
    bool m_blursBackground = false;
    std::weak_ptr<PopoverDelegate> m_delegate;
    WindowPtr m_window;
    std::shared_ptr<Popover> m_keepAlive;
    Application::MonitorToken m_monitor;
    Application::MonitorToken m_globalMonitor;
    base::ObservationToken m_parentWindowClose;
    RectEdge m_shownEdge = RectEdge::MaxY;
    Rect m_anchorOnScreen;
    bool m_closing = false;
};

} // namespace ui
