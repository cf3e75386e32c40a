#include "VXStatistics.h"

#include "VXSEventLog.h"

namespace {

void statistic(const std::string& event, base::Value info = {})
{
    VXSEventLog::record("VXStatistics", event, std::move(info));
}

} // namespace

void VXStatistics::start() { statistic("start"); }
void VXStatistics::imageDidLoad() { statistic("imageDidLoad"); }
void VXStatistics::exportedToImage() { statistic("exportedToImage"); }
void VXStatistics::emailSubscribed() { statistic("emailSubscribed"); }

void VXStatistics::presetAppliedWithName(const std::string& name, const std::string& categoryName)
{
    statistic("presetApplied", base::Value::Dictionary { { "name", name }, { "categoryName", categoryName } });
}

void VXStatistics::presetAmoundChanged(double amount, const std::string& presetName, const std::string& categoryName)
{
    statistic("presetAmoundChanged",
              base::Value::Dictionary { { "amount", amount }, { "name", presetName }, { "categoryName", categoryName } });
}

void VXStatistics::shareTo(int target)
{
    statistic("shareTo", base::Value::Dictionary { { "target", target } });
}

void VXStatistics::openedAsPlugin(int code)
{
    statistic("openedAsPlugin", base::Value::Dictionary { { "code", code } });
}

void VXAnalytics::analyticsScope(const std::vector<std::string>& providers)
{
    base::Value::Array list(providers.begin(), providers.end());
    VXSEventLog::record("VXAnalytics", "analyticsScope", base::Value::Dictionary { { "providers", list } });
}

void VXAnalytics::logEvents(bool on)
{
    VXSEventLog::record("VXAnalytics", "logEvents", base::Value::Dictionary { { "on", on } });
}

void VXAnalytics::trackEventWithUserInfo(const base::Value& userInfo)
{
    VXSEventLog::record("VXAnalytics", "trackEvent", userInfo);
}

void VXPushNotification::start() { VXSEventLog::record("VXPushNotification", "start"); }

void VXNewsScreen::showIfNeeded() { VXSEventLog::record("VXNewsScreen", "showIfNeeded"); }

void VXNewsletter::subscribeUserWithName(const std::string& name, const std::string& email, const std::string& url,
                                         const std::function<void(bool, int)>& completion)
{
    // The address is personal data: the log keeps only that a sign-up was asked for.
    (void)name;
    (void)email;
    VXSEventLog::record("VXNewsletter", "subscribeUser", base::Value::Dictionary { { "url", url } });
    if (completion)
        completion(false, kVXSubscriptionUnavailable);
}

bool VXNewsletter::syncCanShowEmailCollector()
{
    return false;
}

bool VXNewsletter::validateEmail(const std::string& email)
{
    if (email.empty() || email.size() > 254)
        return false;
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f)
            return false;
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
        return false;
    const std::string domain = email.substr(at + 1);
    const auto dot = domain.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < domain.size() && domain.front() != '.'
        && domain.find("..") == std::string::npos;
}
