#pragma once

#include "Object.h"
#include "Value.h"

#include <functional>
#include <string>

// Engine-internal helpers for delivering work and notifications to the main thread.
namespace vxcore {

bool isMainThread();
// Runs work now when on the main thread, else posts it to the main run loop.
void runOnMain(std::function<void()> work);
// Posts a notification on the main thread (at once when already there).
void postNotification(const std::string& name, const base::ObjectPtr& object, const base::Value& userInfo = {});
// Logs an operation that is not available in this engine and reports failure.
bool unavailable(const char* operation);

} // namespace vxcore
