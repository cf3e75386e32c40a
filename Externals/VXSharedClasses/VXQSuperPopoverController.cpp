#include "VXQSuperPopoverController.h"

#include "NotificationCenter.h"
#include "VXSView.h"
#include "VXSharedBuild.h"
#include "View.h"

// --- VXQExtensionPopoverBackgroundView

void VXQExtensionPopoverBackgroundView::viewDidMoveToWindow()
{
    auto window = this->window();
    // The popover's panel is the outermost view of its window: the frame around the content.
    auto frameView = window ? window->contentView() : nullptr;
    if (!m_blurred && m_backgroundColor && frameView && frameView.get() != this) {
        auto fill = std::make_shared<VXSView>(frameView->bounds());
        fill->setBackgroundColor(m_backgroundColor);
        fill->setCornerRadius(ui::Popover::kPanelCornerRadius);
        fill->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
        frameView->addSubview(fill, ui::View::Place::Below, nullptr);
    }
    ui::View::viewDidMoveToWindow();
}

// --- VXQSuperPopoverController

ui::RectEdge VXQSuperPopoverController::systemPopoverEdgeForArrowDirection(int direction)
{
    switch (direction) {
    case VXSuperPopoverArrowDirectionRight:
        return ui::RectEdge::MaxX;
    case VXSuperPopoverArrowDirectionLeft:
        return ui::RectEdge::MinX;
    case VXSuperPopoverArrowDirectionDown:
        return ui::RectEdge::MinY;
    case VXSuperPopoverArrowDirectionUp:
        return ui::RectEdge::MaxY;
    default:
        return ui::RectEdge::MinY;
    }
}

VXQSuperPopoverController::VXQSuperPopoverController(const ui::ViewControllerPtr& contentViewController,
                                                     const ui::WindowPtr& ownerWindow)
    : VXSuperPopoverController(contentViewController, ownerWindow)
{
    // The extension shows its popovers as system popovers, available on every system here.
    if (VXSharedBuild::isExtensionBuild())
        makeSystemPopover();
}

VXQSuperPopoverController::~VXQSuperPopoverController()
{
    if (m_systemPopover)
        m_systemPopover->setDelegate(nullptr);
    closeSystemPopover();
}

void VXQSuperPopoverController::makeSystemPopover()
{
    auto content = contentViewController();
    if (!content)
        return;
    auto contentView = content->view();
    contentView->layoutSubtreeIfNeeded();
    auto background = std::make_shared<VXQExtensionPopoverBackgroundView>(contentView->bounds());
    contentView->setFrame(background->bounds());
    contentView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    background->addSubview(contentView);
    auto wrapper = std::make_shared<ui::ViewController>();
    wrapper->setView(background);
    wrapper->insertChildViewController(content, 0);
    m_systemPopover = std::make_shared<VXQExtensionPopover>();
    m_systemPopover->setBehavior(ui::PopoverBehavior::ApplicationDefined);
    m_systemPopover->setContentViewController(wrapper);
    m_systemPopover->setAnimates(false);
}

std::shared_ptr<VXQExtensionPopoverBackgroundView> VXQSuperPopoverController::systemPopoverBackgroundView() const
{
    auto wrapper = m_systemPopover ? m_systemPopover->contentViewController() : nullptr;
    return wrapper ? std::dynamic_pointer_cast<VXQExtensionPopoverBackgroundView>(wrapper->view()) : nullptr;
}

void VXQSuperPopoverController::presentPopoverFromRect(gfx::Rect rect, const ui::ViewPtr& view, const ui::EventPtr& event,
                                                       int preferredArrowDirection, bool anchorsToPositionView)
{
    if (!VXSharedBuild::isExtensionBuild()) {
        VXSuperPopoverController::presentPopoverFromRect(rect, view, event, preferredArrowDirection, anchorsToPositionView);
        return;
    }
    if (!view)
        return;
    if (!m_systemPopover)
        makeSystemPopover();
    if (!m_systemPopover || m_systemPopover->isShown())
        return;
    auto self = this->self<VXQSuperPopoverController>();
    m_systemPopover->setParent(self);
    m_systemPopover->setDelegate(self);

    ui::ViewPtr anchor = view;
    ui::RectEdge edge = systemPopoverEdgeForArrowDirection(preferredArrowDirection);
    if (event) {
        // A small view where the event happened anchors the popover.
        const gfx::Point at = view->convertPointFromView(event->locationInWindow(), nullptr);
        m_systemPopoverFromView = std::make_shared<ui::View>(gfx::Rect(at.x, at.y, 10, 10));
        view->addSubview(m_systemPopoverFromView);
        anchor = m_systemPopoverFromView;
        edge = kEventAnchoredEdge;
    }
    if (auto background = systemPopoverBackgroundView()) {
        background->setBlurred(blurBackground());
        background->setBackgroundColor(color());
    }
    m_systemPopover->setAppearance(blurBackground() ? ui::AppearanceNameVibrantDark : ui::AppearanceNameVibrantLight);
    m_systemPopover->setBlursBackground(blurBackground());
    if (closesWhenPopoverResignsKey())
        installEventMonitors();
    // The whole positioning view (or the given view) is the anchor.
    m_systemPopover->showRelativeToRect(anchor->bounds(), anchor, edge);
    if (!m_systemPopover->isShown()) {
        m_systemPopover->setParent(nullptr);
        closeSystemPopover();
    }
}

void VXQSuperPopoverController::installEventMonitors()
{
    auto app = ui::Application::shared();
    std::weak_ptr<VXQSuperPopoverController> weak = self<VXQSuperPopoverController>();
    m_eventHandler = app->addLocalMonitorForEvents(kLocalMonitorMask, [weak](const ui::EventPtr& event) -> ui::EventPtr {
        auto controller = weak.lock();
        if (!controller || !event)
            return event;
        auto window = event->window();
        if (!window && event->isKeyEvent())
            window = ui::Application::shared()->keyWindow();
        if (controller->skipMouseAndKeyEventsHandling()) {
            auto popover = controller->systemPopover();
            const bool inPopover = popover && window && window == popover->popoverWindow();
            return inPopover ? nullptr : event;
        }
        if (window && dynamic_cast<ui::PopoverWindow*>(window.get()))
            return event;
        controller->closePopover(nullptr);
        switch (event->type()) {
        case ui::EventType::LeftMouseDown:
        case ui::EventType::KeyDown:
            return nullptr;
        default:
            return event;
        }
    });
    m_globalEventMonitor = app->addGlobalMonitorForEvents(kGlobalMonitorMask, [weak](const ui::EventPtr&) {
        if (auto controller = weak.lock())
            controller->closePopover(nullptr);
    });
}

bool VXQSuperPopoverController::isShown() const
{
    if (m_systemPopover && m_systemPopover->isShown())
        return true;
    return VXSuperPopoverController::isShown();
}

void VXQSuperPopoverController::closePopover(const base::ObjectPtr& sender)
{
    if (!VXSharedBuild::isExtensionBuild() && !m_systemShowing) {
        VXSuperPopoverController::closePopover(sender);
        return;
    }
    auto keep = self<VXQSuperPopoverController>();
    if (m_systemPopover)
        m_systemPopover->close(); // the delegate call below finishes the showing
    finishSystemShowing(true);
    closeSystemPopover();
}

void VXQSuperPopoverController::forceClosePopover(const base::ObjectPtr& sender)
{
    if (!VXSharedBuild::isExtensionBuild() && !m_systemShowing) {
        VXSuperPopoverController::forceClosePopover(sender);
        return;
    }
    auto keep = self<VXQSuperPopoverController>();
    m_forcingClose = true;
    if (m_systemPopover)
        m_systemPopover->close();
    finishSystemShowing(false);
    m_forcingClose = false;
    closeSystemPopover();
}

void VXQSuperPopoverController::popoverDidShow(ui::Popover& popover)
{
    if (m_systemPopover && &popover == m_systemPopover.get()) {
        m_systemShowing = true;
        base::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, self<VXQSuperPopoverController>());
        return;
    }
    VXSuperPopoverController::popoverDidShow(popover);
}

void VXQSuperPopoverController::popoverDidClose(ui::Popover& popover)
{
    // The popover lets go of the controller as it closes; keep it until the cleanup is done.
    auto keep = self<VXQSuperPopoverController>();
    if (m_systemPopover && &popover == m_systemPopover.get()) {
        finishSystemShowing(!m_forcingClose);
    } else {
        // The base calls the close callback, once per showing.
        VXSuperPopoverController::popoverDidClose(popover);
    }
    closeSystemPopover();
}

void VXQSuperPopoverController::finishSystemShowing(bool callCallback)
{
    if (!m_systemShowing)
        return;
    m_systemShowing = false;
    base::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, self<VXQSuperPopoverController>());
    if (callCallback)
        if (auto callback = closeCallback())
            callback();
}

void VXQSuperPopoverController::closeSystemPopover()
{
    if (auto popover = std::move(m_systemPopover)) {
        popover->setParent(nullptr);
        popover->setDelegate(nullptr);
    }
    m_systemPopover.reset();
    if (m_systemPopoverFromView) {
        m_systemPopoverFromView->removeFromSuperview();
        m_systemPopoverFromView.reset();
    }
    auto app = ui::Application::shared();
    if (m_eventHandler) {
        app->removeMonitor(m_eventHandler);
        m_eventHandler.reset();
    }
    if (m_globalEventMonitor) {
        app->removeMonitor(m_globalEventMonitor);
        m_globalEventMonitor.reset();
    }
}
