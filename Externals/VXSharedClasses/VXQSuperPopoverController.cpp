#include "VXQSuperPopoverController.h"

#include "View.h"

VXQSuperPopoverController::VXQSuperPopoverController(const ui::ViewControllerPtr& contentViewController,
                                                     const ui::WindowPtr& ownerWindow)
    : VXSuperPopoverController(contentViewController, ownerWindow)
{
}

VXQSuperPopoverController::~VXQSuperPopoverController()
{
    closeSystemPopover();
}

void VXQSuperPopoverController::popoverDidClose(ui::Popover& popover)
{
    // The base lets go of the controller's own hold; keep it until the cleanup is done.
    auto keep = self<VXQSuperPopoverController>();
    // The base calls the close callback, once per showing.
    VXSuperPopoverController::popoverDidClose(popover);
    closeSystemPopover();
}

void VXQSuperPopoverController::closeSystemPopover()
{
    m_systemPopover.reset();
    if (m_systemPopoverFromView) {
        m_systemPopoverFromView->removeFromSuperview();
        m_systemPopoverFromView.reset();
    }
    if (m_eventHandler) {
        ui::Application::shared()->removeMonitor(m_eventHandler);
        m_eventHandler.reset();
    }
    if (m_globalEventMonitor) {
        ui::Application::shared()->removeMonitor(m_globalEventMonitor);
        m_globalEventMonitor.reset();
    }
}
