#pragma once

#include "Value.h"

#include <functional>
#include <string>
#include <vector>

// Usage statistics, analytics, push notifications, the news screen and the newsletter
// sign-up. These are calls without results: each is recorded in VXSEventLog and nothing
// leaves the machine.
class VXStatistics {
public:
    static void start();
    static void imageDidLoad();
    static void exportedToImage();
    static void presetAppliedWithName(const std::string& name, const std::string& categoryName);
    static void presetAmoundChanged(double amount, const std::string& presetName, const std::string& categoryName);
    static void shareTo(int target);
    // A launch in plug-in mode, with the code of the host that started it.
    static void openedAsPlugin(int code);
    static void emailSubscribed();
};

class VXAnalytics {
public:
    static void analyticsScope(const std::vector<std::string>& providers);
    static void logEvents(bool on);
    static void trackEventWithUserInfo(const base::Value& userInfo);
};

class VXPushNotification {
public:
    static void start();
};

class VXNewsScreen {
public:
    // There is no news source: nothing is ever shown.
    static void showIfNeeded();
};

// The newsletter sign-up. No subscription service is reachable from here, so every sign-up
// ends with kVXSubscriptionUnavailable and the show check answers false.
class VXNewsletter {
public:
    static constexpr int kVXSubscriptionUnavailable = 1;

    // completion(succeeded, errorCode) is called once, on the calling thread.
    static void subscribeUserWithName(const std::string& name, const std::string& email, const std::string& url,
                                      const std::function<void(bool succeeded, int errorCode)>& completion);
    static bool syncCanShowEmailCollector();
    // A plausible address: one '@' with text before it, a dotted domain after it, no blanks
    // or control characters.
    static bool validateEmail(const std::string& email);
};
