#include "Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using base::Observable;

TEST(Observable, ObserversHearChangesOnlyWithOldAndNewValues)
{
    Observable<std::string> title("a");
    std::vector<std::pair<std::string, std::string>> heard;
    auto token = title.observe([&](const std::string& o, const std::string& n) { heard.emplace_back(o, n); });

    title.set("a"); // unchanged
    title.set("b");
    title.set("b");
    title.set("c");

    EXPECT_EQ(title.get(), "c");
    EXPECT_EQ(heard, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"b", "c"}}));
}

TEST(Observable, TokenEndsTheObservationEvenFromInsideAnotherObserver)
{
    Observable<int> value(0);
    int first = 0, second = 0;
    base::Observation secondToken;
    auto firstToken = value.observe([&](int, int) {
        ++first;
        secondToken.cancel(); // the second observer must not hear this change
    });
    secondToken = value.observe([&](int, int) { ++second; });

    value.set(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    {
        base::Observation scoped = value.observe([&](int, int) { ++second; });
    }
    firstToken = base::Observation();
    value.set(2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(Observable, TokenMayOutliveTheObservable)
{
    base::Observation token;
    {
        auto value = std::make_unique<Observable<int>>(1);
        token = value->observe([](int, int) {});
    }
    token.cancel(); // must not touch the destroyed observable
    EXPECT_FALSE(token.isActive());
}
