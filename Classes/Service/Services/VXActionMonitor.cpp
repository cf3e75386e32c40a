#include "Service/Services/VXActionMonitor.h"

#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

VXActionMonitor::VXActionMonitor(const std::shared_ptr<VXAppStateProtocol>& appState)
    : m_appState(appState)
{
    // Layers announce themselves as the object, from every open document.
    base::NotificationCenter::defaultCenter().addObserver(
        this, VXLayerDidChangeSublayersNotification, nullptr, [this](const base::Notification& notification) {
            if (concernsOwnDocument(notification.object))
                act();
        });
}

VXActionMonitor::~VXActionMonitor()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

bool VXActionMonitor::concernsOwnDocument(const base::ObjectPtr& object) const
{
    auto state = m_appState.lock();
    auto layer = std::dynamic_pointer_cast<VXImageLayerProtocol>(object);
    if (!state || !layer)
        return false;
    auto processor = layer->processor();
    if (!processor)
        return false;
    return processor == state->imageProcessor() || processor == state->workingProcessor();
}

void VXActionMonitor::act()
{
    auto state = m_appState.lock();
    if (!state || state->currentMode() != kVXModeVignetteCenter)
        return;
    state->transitStart(state->revertToDrawMode() ? kVXModeBrush : kVXModeMain);
    state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}
