#pragma once

#include "Application.h"
#include "VXSuperPopoverController.h"

#include <memory>

// The application's popover controller: the services popover, plus the bookkeeping of a
// system popover shown in its place (its positioning view and event monitors), which
// closeSystemPopover() undoes. In the application no system popover is used and those
// fields stay empty unless set.
class VXQSuperPopoverController : public VXSuperPopoverController {
public:
    VXQSuperPopoverController(const ui::ViewControllerPtr& contentViewController, const ui::WindowPtr& ownerWindow);
    ~VXQSuperPopoverController() override;

    std::shared_ptr<ui::Popover> systemPopover() const { return m_systemPopover; }
    void setSystemPopover(const std::shared_ptr<ui::Popover>& popover) { m_systemPopover = popover; }
    ui::ViewPtr systemPopoverFromView() const { return m_systemPopoverFromView; }
    void setSystemPopoverFromView(const ui::ViewPtr& view) { m_systemPopoverFromView = view; }
    ui::Application::MonitorToken eventHandler() const { return m_eventHandler; }
    void setEventHandler(const ui::Application::MonitorToken& token) { m_eventHandler = token; }
    ui::Application::MonitorToken globalEventMonitor() const { return m_globalEventMonitor; }
    void setGlobalEventMonitor(const ui::Application::MonitorToken& token) { m_globalEventMonitor = token; }

    // Closed: the base's announcement and close callback, then closeSystemPopover().
    void popoverDidClose(ui::Popover& popover) override;
    // Drops the system popover, removes the positioning view and both event monitors.
    void closeSystemPopover();

private:
    std::shared_ptr<ui::Popover> m_systemPopover;
    ui::ViewPtr m_systemPopoverFromView;
    ui::Application::MonitorToken m_eventHandler;
    ui::Application::MonitorToken m_globalEventMonitor;
};
