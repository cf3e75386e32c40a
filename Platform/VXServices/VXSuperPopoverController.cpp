#include "VXSuperPopoverController.h"

#include "NotificationCenter.h"
#include "View.h"

const std::string kVXSuperPopoverDidShow = "kVXSuperPopoverDidShow";
const std::string kVXSuperPopoverDidClose = "kVXSuperPopoverDidClose";

VXSuperPopoverController::VXSuperPopoverController(const ui::ViewControllerPtr& contentViewController,
                                                   const ui::WindowPtr& ownerWindow)
    : m_content(contentViewController)
    , m_ownerWindow(ownerWindow)
{
}

VXSuperPopoverController::~VXSuperPopoverController()
{
    if (m_popover)
        m_popover->setDelegate(nullptr);
}

ui::RectEdge VXSuperPopoverController::edgeForArrowDirection(int direction)
{
    switch (direction) {
    case VXSuperPopoverArrowDirectionRight:
        return ui::RectEdge::MaxX;
    case VXSuperPopoverArrowDirectionLeft:
        return ui::RectEdge::MinX;
    case VXSuperPopoverArrowDirectionUp:
        return ui::RectEdge::MaxY;
    default:
        return ui::RectEdge::MinY;
    }
}

void VXSuperPopoverController::presentPopoverFromRect(gfx::Rect rect, const ui::ViewPtr& view, int preferredArrowDirection,
                                                      bool anchorsToPositionView)
{
    presentPopoverFromRect(rect, view, nullptr, preferredArrowDirection, anchorsToPositionView);
}

void VXSuperPopoverController::presentPopoverFromRect(gfx::Rect rect, const ui::ViewPtr& view, const ui::EventPtr& event,
                                                      int preferredArrowDirection, bool)
{
    if (!view || !m_content)
        return;
    if (event && event->window() == view->window())
        rect = gfx::Rect(view->convertPointFromView(event->locationInWindow(), nullptr), gfx::Size(0, 0));
    // The offsets widen the anchor so the popover keeps that distance from it.
    const auto& o = m_offsetsFromPositionView;
    rect = gfx::Rect(rect.x() - o.left + m_popoverOffset.x, rect.y() - o.bottom + m_popoverOffset.y,
                     rect.width() + o.left + o.right, rect.height() + o.top + o.bottom);
    if (!m_popover) {
        m_popover = std::make_shared<ui::Popover>();
        m_popover->setContentViewController(m_content);
        m_popover->setAnimates(false);
    }
    m_popover->setBehavior(m_closesWhenResignsKey ? ui::PopoverBehavior::Transient : ui::PopoverBehavior::ApplicationDefined);
    m_popover->setAppearance(m_blurBackground ? ui::AppearanceNameVibrantDark : ui::AppearanceNameVibrantLight);
    m_popover->setBackgroundColor(m_color);
    m_popover->setBlursBackground(m_blurBackground);
    m_popover->setDelegate(self<VXSuperPopoverController>());
    m_keepAlive = self<VXSuperPopoverController>();
    m_popover->showRelativeToRect(rect, view, edgeForArrowDirection(preferredArrowDirection));
    if (!m_popover->isShown())
        m_keepAlive.reset();
}

void VXSuperPopoverController::closePopover(const base::ObjectPtr&)
{
    if (m_popover)
        m_popover->close();
}

void VXSuperPopoverController::forceClosePopover(const base::ObjectPtr&)
{
    if (!isShown())
        return;
    m_suppressCloseCallback = true;
    m_popover->close();
    m_suppressCloseCallback = false;
}

void VXSuperPopoverController::popoverDidShow(ui::Popover&)
{
    base::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidShow, self<VXSuperPopoverController>());
}

void VXSuperPopoverController::popoverDidClose(ui::Popover&)
{
    // Keep this controller alive until the close has been announced and answered.
    auto keep = std::move(m_keepAlive);
    m_keepAlive.reset();
    base::NotificationCenter::defaultCenter().post(kVXSuperPopoverDidClose, self<VXSuperPopoverController>());
    if (m_closeCallback && !m_suppressCloseCallback)
        m_closeCallback();
}
