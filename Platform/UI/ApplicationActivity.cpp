#include "ApplicationActivity.h"

#include "Application.h"
#include "NotificationCenter.h"

namespace ui {

const std::string ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
const std::string ApplicationDidResignActiveNotification = "ApplicationDidResignActiveNotification";

void setApplicationActive(Application& application, bool active)
{
    if (application.isActive() == active)
        return;
    application.setActive(active);
    base::NotificationCenter::defaultCenter().postNotificationName(
        active ? ApplicationDidBecomeActiveNotification : ApplicationDidResignActiveNotification,
        application.shared_from_this());
}

} // namespace ui
