#include "VXCoreSupport.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "RunLoop.h"

#include <mutex>
#include <set>

namespace vxcore {

bool isMainThread()
{
    return base::RunLoop::main().isMainThread();
}

void runOnMain(std::function<void()> work)
{
    if (isMainThread())
        work();
    else
        base::RunLoop::main().post(std::move(work));
}

void postNotification(const std::string& name, const base::ObjectPtr& object, const base::Value& userInfo)
{
    runOnMain([name, object, userInfo] { base::NotificationCenter::defaultCenter().postNotificationName(name, object, userInfo); });
}

bool unavailable(const char* operation)
{
    // One line per operation: callers may ask many times a second.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(operation).second)
        VXLogError(operation, " is not available in this engine build");
    return false;
}

} // namespace vxcore
