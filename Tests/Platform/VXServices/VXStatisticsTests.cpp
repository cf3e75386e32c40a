#include "VXSEventLog.h"
#include "VXStatistics.h"

#include <gtest/gtest.h>

namespace {

TEST(Statistics, CallsAreKeptInTheLogInOrderWithTheirArguments)
{
    VXSEventLog::clear();
    VXStatistics::start();
    VXAnalytics::analyticsScope({ "Google" });
    VXAnalytics::trackEventWithUserInfo(base::Value::Dictionary {
        { "screen", "Edit Image Screen" }, { "category", "Edit Panel" }, { "action", "Layer Added" }, { "label", "" }, { "value", 0 } });
    VXStatistics::presetAmoundChanged(0.25, "Warm", "group-1");
    VXStatistics::shareTo(76);

    auto entries = VXSEventLog::entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].service, "VXStatistics");
    EXPECT_EQ(entries[0].event, "start");
    EXPECT_EQ(entries[1].info["providers"].at(0).asString(), "Google");
    EXPECT_EQ(entries[2].service, "VXAnalytics");
    EXPECT_EQ(entries[2].info["action"].asString(), "Layer Added");
    EXPECT_DOUBLE_EQ(entries[3].info["amount"].asDouble(), 0.25);
    EXPECT_EQ(entries[4].info["target"].asInt(), 76);
    VXSEventLog::clear();
    EXPECT_TRUE(VXSEventLog::entries().empty());
}

TEST(Statistics, NewsletterSignUpFailsOnceWithoutKeepingTheAddress)
{
    VXSEventLog::clear();
    int calls = 0;
    bool succeeded = true;
    int code = 0;
    VXNewsletter::subscribeUserWithName("Ann", "ann@example.com", "monochrome-preset-pack", [&](bool ok, int error) {
        ++calls;
        succeeded = ok;
        code = error;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(code, VXNewsletter::kVXSubscriptionUnavailable);
    EXPECT_FALSE(VXNewsletter::syncCanShowEmailCollector());
    auto entries = VXSEventLog::entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].info.description().find("ann@example.com"), std::string::npos);
}

} // namespace
