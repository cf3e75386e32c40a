#include "NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using base::Notification;
using base::NotificationCenter;
using base::ObservationToken;

namespace {

struct Sender : base::Object { };

class NotificationCenterTest : public testing::Test {
protected:
    NotificationCenter center;
    std::vector<std::string> heard;

    NotificationCenter::Handler record(const std::string& label)
    {
        return [this, label](const Notification& n) { heard.push_back(label + ":" + n.name); };
    }
};

} // namespace

TEST_F(NotificationCenterTest, FiltersByNameAndObject)
{
    auto a = std::make_shared<Sender>();
    auto b = std::make_shared<Sender>();
    auto onlyA = center.addObserver("Changed", a, record("onlyA"));
    auto anyObject = center.addObserver("Changed", nullptr, record("any"));
    auto everyName = center.addObserver("", nullptr, record("all"));
    auto otherName = center.addObserver("Other", nullptr, record("other"));

    center.post("Changed", a);
    center.post("Changed", b);
    center.postNotificationName("Changed");
    center.post("Unrelated", a);

    EXPECT_EQ(heard, (std::vector<std::string>{"onlyA:Changed", "any:Changed", "all:Changed", "any:Changed",
                                               "all:Changed", "any:Changed", "all:Changed", "all:Unrelated"}));
}

TEST_F(NotificationCenterTest, DeliversObjectAndUserInfo)
{
    auto sender = std::make_shared<Sender>();
    Notification received;
    auto token = center.addObserver("N", sender, [&](const Notification& n) { received = n; });
    center.post("N", sender, base::Value::Dictionary{{"key", 3}});
    EXPECT_EQ(received.object, sender);
    EXPECT_EQ(received.userInfo["key"].asInt(), 3);
}

TEST_F(NotificationCenterTest, ObservingDoesNotKeepTheObjectAlive)
{
    auto sender = std::make_shared<Sender>();
    std::weak_ptr<Sender> weak = sender;
    auto token = center.addObserver("N", sender, record("x"));
    sender.reset();
    EXPECT_TRUE(weak.expired());
    // A new object, possibly at the same address, is not the one observed.
    auto next = std::make_shared<Sender>();
    center.post("N", next);
    EXPECT_TRUE(heard.empty());
}

TEST_F(NotificationCenterTest, TokensEndTheirObservation)
{
    auto kept = center.addObserver("N", nullptr, record("kept"));
    {
        auto scoped = center.addObserver("N", nullptr, record("scoped"));
        center.post("N");
    }
    auto removed = center.addObserver("N", nullptr, record("removed"));
    EXPECT_TRUE(removed.isActive());
    removed.remove();
    EXPECT_FALSE(removed.isActive());
    auto viaCenter = center.addObserver("N", nullptr, record("viaCenter"));
    center.removeObserver(viaCenter);
    ObservationToken moved = center.addObserver("N", nullptr, record("moved"));
    ObservationToken target = std::move(moved);
    center.post("N");

    EXPECT_EQ(heard, (std::vector<std::string>{"kept:N", "scoped:N", "kept:N", "moved:N"}));
}

TEST_F(NotificationCenterTest, TokenMayOutliveItsCenter)
{
    ObservationToken token;
    {
        NotificationCenter shortLived;
        token = shortLived.addObserver("N", nullptr, record("x"));
    }
    EXPECT_FALSE(token.isActive());
    token.remove();
}

TEST_F(NotificationCenterTest, RemovalDuringDeliverySkipsObserversNotYetCalled)
{
    ObservationToken second;
    ObservationToken first = center.addObserver("N", nullptr, [&](const Notification&) {
        heard.push_back("first");
        second.remove();
        first.remove(); // removing itself while running is safe too
    });
    second = center.addObserver("N", nullptr, record("second"));
    auto third = center.addObserver("N", nullptr, record("third"));

    center.post("N");
    center.post("N");
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "third:N", "third:N"}));
}

TEST_F(NotificationCenterTest, PostingFromAHandlerDeliversTheNestedNotificationFirst)
{
    auto outer = center.addObserver("Outer", nullptr, [&](const Notification&) {
        heard.push_back("outer 1");
        center.post("Inner");
    });
    auto inner = center.addObserver("Inner", nullptr, record("inner"));
    auto outerLater = center.addObserver("Outer", nullptr, record("outer 2"));
    // Adding an observer from inside a handler is safe as well.
    std::vector<ObservationToken> added;
    auto adder = center.addObserver("Outer", nullptr, [&](const Notification&) {
        added.push_back(center.addObserver("Outer", nullptr, record("added")));
    });

    center.post("Outer");
    EXPECT_EQ(heard, (std::vector<std::string>{"outer 1", "inner:Inner", "outer 2:Outer"}));
}

TEST_F(NotificationCenterTest, OwnerObservationsAreRemovedTogether)
{
    int owner = 0;
    auto sender = std::make_shared<Sender>();
    center.addObserver(&owner, "A", nullptr, record("a"));
    center.addObserver(&owner, "B", sender, record("b"));
    center.addObserver(&owner, "C", nullptr, record("c"));
    center.removeObserver(&owner, "B", sender);
    center.post("A");
    center.post("B", sender);
    center.post("C");
    center.removeObserver(&owner);
    center.post("A");
    center.post("C");
    EXPECT_EQ(heard, (std::vector<std::string>{"a:A", "c:C"}));
}


// A handler may hold the last reference to an object that stops its own observations when
// it ends (a document held by a panel's observer): removing that handler ends the object,
// and the object's own removal finds the centre free. Removed by owner and by token.
TEST_F(NotificationCenterTest, RemovingAHandlerThatHoldsAnObjectWhichStopsObserving)
{
    struct SelfObserving : base::Object {
        SelfObserving(NotificationCenter& c, bool& e) : center(c), ended(e) { }
        ~SelfObserving() override
        {
            center.removeObserver(this);
            ended = true;
        }
        NotificationCenter& center;
        bool& ended;
    };
    for (bool byToken : { false, true }) {
        bool ended = false;
        int owner = 0;
        auto object = std::make_shared<SelfObserving>(center, ended);
        center.addObserver(object.get(), "Own", nullptr, record("own"));
        ObservationToken token;
        if (byToken)
            token = center.addObserver("Held", nullptr, [object](const Notification&) { });
        else
            center.addObserver(&owner, "Held", nullptr, [object](const Notification&) { });
        object.reset();
        EXPECT_FALSE(ended);
        if (byToken)
            token.remove();
        else
            center.removeObserver(&owner);
        EXPECT_TRUE(ended) << (byToken ? "by token" : "by owner");
        center.post("Own");
    }
    EXPECT_TRUE(heard.empty());
}

TEST_F(NotificationCenterTest, RegistrationFromManyThreads)
{
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<ObservationToken>> tokens(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                tokens[t].push_back(center.addObserver("N", nullptr, [&](const Notification&) { ++calls; }));
                center.post("Unobserved");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    center.post("N");
    EXPECT_EQ(calls.load(), 400);
}

TEST(DefaultNotificationCenter, IsOneCenter)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
