#pragma once

#include "Object.h"
#include "Value.h"

#include <string>

// Posting on the default notification centre from any thread, delivered on the main thread:
// at once when the caller is the main thread, else posted to the main run loop.
class VXSNotification {
public:
    static void mainThredPostNotificationName(const std::string& name, const base::ObjectPtr& object,
                                              const base::Value& userInfo = {});
};
