#include "VXSNotification.h"

#include "NotificationCenter.h"
#include "RunLoop.h"

void VXSNotification::mainThredPostNotificationName(const std::string& name, const base::ObjectPtr& object,
                                                    const base::Value& userInfo)
{
    base::RunLoop& loop = base::RunLoop::main();
    if (loop.isMainThread()) {
        base::NotificationCenter::defaultCenter().postNotificationName(name, object, userInfo);
        return;
    }
    loop.post([name, object, userInfo] {
        base::NotificationCenter::defaultCenter().postNotificationName(name, object, userInfo);
    });
}
