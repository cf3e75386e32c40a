#pragma once

#include "Application.h"
#include "Modal/Popover.h"
#include "VXSuperPopoverController.h"

#include <memory>
#include <optional>

class VXQSuperPopoverController;

// The background of a popover's content in the extension build. Unless blurred, once in a
// window it puts a view filled with its colour behind everything the popover's panel holds,
// so the panel shows that colour instead of its own.
class VXQExtensionPopoverBackgroundView : public ui::View {
public:
    using ui::View::View;

    bool blurred() const { return m_blurred; }
    void setBlurred(bool blurred) { m_blurred = blurred; }
    std::optional<gfx::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<gfx::Color> color) { m_backgroundColor = color; }

    void viewDidMoveToWindow() override;

private:
    bool m_blurred = false;
    std::optional<gfx::Color> m_backgroundColor;
};

// The system popover of the extension build: holds the controller that owns it while it
// shows.
class VXQExtensionPopover : public ui::Popover {
public:
    std::shared_ptr<VXQSuperPopoverController> parent() const { return m_parent; }
    void setParent(const std::shared_ptr<VXQSuperPopoverController>& parent) { m_parent = parent; }

private:
    std::shared_ptr<VXQSuperPopoverController> m_parent;
};

// The application's popover controller. In the application it is the services popover. In
// the extension build it shows its content in a system popover (VXQExtensionPopover) whose
// content is a wrapper: a VXQExtensionPopoverBackgroundView holding the content view; when
// the popover should close as the user works elsewhere, event monitors close it.
// closeSystemPopover() undoes that bookkeeping (positioning view, monitors).
class VXQSuperPopoverController : public VXSuperPopoverController {
public:
    // The local monitor's events: left down, left up, right down, left dragged, key down, key up.
    static constexpr ui::EventMask kLocalMonitorMask = ui::eventMaskFor(ui::EventType::LeftMouseDown)
        | ui::eventMaskFor(ui::EventType::LeftMouseUp) | ui::eventMaskFor(ui::EventType::RightMouseDown)
        | ui::eventMaskFor(ui::EventType::LeftMouseDragged) | ui::eventMaskFor(ui::EventType::KeyDown)
        | ui::eventMaskFor(ui::EventType::KeyUp);
    // The global monitor's events: left and right down.
    static constexpr ui::EventMask kGlobalMonitorMask
        = ui::eventMaskFor(ui::EventType::LeftMouseDown) | ui::eventMaskFor(ui::EventType::RightMouseDown);
    // The side of the positioning view an event-anchored system popover prefers.
    static constexpr ui::RectEdge kEventAnchoredEdge = ui::RectEdge::MaxX;
    // The side of the anchor view for an arrow direction (the system popover's own table).
    static ui::RectEdge systemPopoverEdgeForArrowDirection(int direction);

    VXQSuperPopoverController(const ui::ViewControllerPtr& contentViewController, const ui::WindowPtr& ownerWindow);
    ~VXQSuperPopoverController() override;

    std::shared_ptr<VXQExtensionPopover> systemPopover() const { return m_systemPopover; }
    void setSystemPopover(const std::shared_ptr<VXQExtensionPopover>& popover) { m_systemPopover = popover; }
    ui::ViewPtr systemPopoverFromView() const { return m_systemPopoverFromView; }
    void setSystemPopoverFromView(const ui::ViewPtr& view) { m_systemPopoverFromView = view; }
    ui::Application::MonitorToken eventHandler() const { return m_eventHandler; }
    void setEventHandler(const ui::Application::MonitorToken& token) { m_eventHandler = token; }
    ui::Application::MonitorToken globalEventMonitor() const { return m_globalEventMonitor; }
    void setGlobalEventMonitor(const ui::Application::MonitorToken& token) { m_globalEventMonitor = token; }
    // The wrapper's background while a system popover exists.
    std::shared_ptr<VXQExtensionPopoverBackgroundView> systemPopoverBackgroundView() const;

    void presentPopoverFromRect(gfx::Rect rect, const ui::ViewPtr& view, const ui::EventPtr& event,
                                int preferredArrowDirection, bool anchorsToPositionView) override;
    using VXSuperPopoverController::presentPopoverFromRect;
    bool isShown() const override;
    void closePopover(const base::ObjectPtr& sender) override;
    void forceClosePopover(const base::ObjectPtr& sender) override;

    // Closed: the close callback (once per showing), then closeSystemPopover().
    void popoverDidShow(ui::Popover& popover) override;
    void popoverDidClose(ui::Popover& popover) override;
    // Drops the system popover, removes the positioning view and both event monitors.
    void closeSystemPopover();

private:
    void makeSystemPopover();
    void installEventMonitors();
    // Once per showing: announces the close and, unless forced, calls the close callback.
    void finishSystemShowing(bool callCallback);

    std::shared_ptr<VXQExtensionPopover> m_systemPopover;
    ui::ViewPtr m_systemPopoverFromView;
    ui::Application::MonitorToken m_eventHandler;
    ui::Application::MonitorToken m_globalEventMonitor;
    bool m_systemShowing = false;
    bool m_forcingClose = false;
};
