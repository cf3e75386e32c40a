#include "Value.h"

#include <gtest/gtest.h>

using base::Value;

namespace {
struct Thing : base::Object { int n = 7; };
struct Other : base::Object { };
} // namespace

TEST(Value, LiteralsBuildTheExpectedTypes)
{
    EXPECT_EQ(Value().type(), Value::Type::Null);
    EXPECT_EQ(Value(nullptr).type(), Value::Type::Null);
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value(1).type(), Value::Type::Integer);
    EXPECT_EQ(Value(std::uint8_t(200)).asInt(), 200);
    EXPECT_EQ(Value(2.5).type(), Value::Type::Double);
    EXPECT_EQ(Value(2.5f).type(), Value::Type::Double);
    // A string literal must not decay into a bool.
    EXPECT_EQ(Value("x").type(), Value::Type::String);
    EXPECT_EQ(Value(std::string_view("x")).type(), Value::Type::String);
    EXPECT_EQ(Value(Value::Data{1, 2}).type(), Value::Type::Data);
    EXPECT_EQ(Value(Value::Date{3}).type(), Value::Type::Date);
    EXPECT_EQ(Value(Value::Array{1, "a"}).type(), Value::Type::Array);
    EXPECT_EQ(Value(Value::Dictionary{{"a", 1}}).type(), Value::Type::Dictionary);
    EXPECT_EQ(Value(std::make_shared<Thing>()).type(), Value::Type::Object);
    EXPECT_EQ(Value(std::shared_ptr<Thing>()).type(), Value::Type::Null);
    // Unsigned values beyond the integer range keep their magnitude as doubles.
    EXPECT_EQ(Value(UINT64_MAX).type(), Value::Type::Double);
    EXPECT_DOUBLE_EQ(Value(UINT64_MAX).asDouble(), 18446744073709551615.0);
}

TEST(Value, TypedAccessorsConvertNumbersAndAnswerDefaultsOtherwise)
{
    EXPECT_EQ(Value(2.9).asInt(), 2);
    EXPECT_EQ(Value(-2.9).asInt(), -2);
    EXPECT_EQ(Value(1e300).asInt(), INT64_MAX);
    EXPECT_DOUBLE_EQ(Value(3).asDouble(), 3.0);
    EXPECT_EQ(Value(true).asInt(), 1);
    EXPECT_TRUE(Value(5).asBool());
    EXPECT_FALSE(Value(0.0).asBool(true));

    Value text("7");
    EXPECT_EQ(text.asInt(-1), -1);
    EXPECT_DOUBLE_EQ(text.asDouble(0.5), 0.5);
    EXPECT_TRUE(text.asBool(true));
    EXPECT_EQ(Value(7).asString("none"), "none");
    EXPECT_EQ(text.asString(), "7");
    EXPECT_TRUE(text.asArray().empty());
    EXPECT_TRUE(text.asDictionary().empty());
    EXPECT_TRUE(text.asData().empty());
    EXPECT_EQ(text.asObject(), nullptr);
    EXPECT_EQ(text.asDate(Value::Date{9}).secondsSinceReferenceDate, 9);
}

TEST(Value, ObjectsCastToTheirClass)
{
    auto thing = std::make_shared<Thing>();
    Value value(thing);
    EXPECT_EQ(value.asObject<Thing>(), thing);
    EXPECT_EQ(value.asObject<Other>(), nullptr);
    EXPECT_EQ(value, Value(thing));
    EXPECT_NE(value, Value(std::make_shared<Thing>()));
}

TEST(Value, DictionaryLookupAndChanges)
{
    Value dictionary = Value::Dictionary{{"a", 1}, {"nested", Value::Dictionary{{"b", "x"}}}};
    EXPECT_EQ(dictionary["a"].asInt(), 1);
    EXPECT_EQ(dictionary["nested"]["b"].asString(), "x");
    EXPECT_TRUE(dictionary["missing"].isNull());
    EXPECT_TRUE(dictionary["missing"]["deeper"].isNull());
    EXPECT_TRUE(Value(3)["a"].isNull());

    dictionary.set("c", 2.5);
    dictionary.remove("a");
    EXPECT_FALSE(dictionary.contains("a"));
    EXPECT_EQ(dictionary.count(), 2u);

    Value array;
    array.append(1);
    array.append("two");
    EXPECT_EQ(array.count(), 2u);
    EXPECT_EQ(array.at(1).asString(), "two");
    EXPECT_TRUE(array.at(2).isNull());
}

TEST(Value, CopiesDoNotSeeLaterChanges)
{
    Value original = Value::Dictionary{{"k", Value::Array{1, 2}}};
    Value copy = original;
    original.set("k", "changed");
    original.mutableDictionary()["new"] = true;
    EXPECT_EQ(copy, Value(Value::Dictionary{{"k", Value::Array{1, 2}}}));

    Value list = Value::Array{1};
    Value listCopy = list;
    list.mutableArray().push_back(2);
    EXPECT_EQ(listCopy.count(), 1u);
    EXPECT_EQ(list.count(), 2u);
}

TEST(Value, Equality)
{
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value(), Value(nullptr));
    EXPECT_EQ(Value(Value::Data{1, 2}), Value(Value::Data{1, 2}));
    EXPECT_NE(Value(Value::Data{1, 2}), Value(Value::Data{2, 1}));
    EXPECT_EQ(Value(Value::Array{1, "a"}), Value(Value::Array{1, "a"}));
    EXPECT_NE(Value(Value::Array{1, "a"}), Value(Value::Array{"a", 1}));
    EXPECT_NE(Value(Value::Dictionary{{"a", 1}}), Value(Value::Dictionary{{"a", 2}}));
}

TEST(Value, DescriptionIsReadable)
{
    Value value = Value::Dictionary{
        {"b", Value::Array{1, 2.5, true, nullptr}},
        {"a", "say \"hi\""},
        {"d", Value::Data{0x0a, 0xff}},
        {"t", Value::Date{0}},
    };
    EXPECT_EQ(value.description(),
              R"({"a": "say \"hi\"", "b": [1, 2.5, true, null], "d": <0aff>, "t": 2001-01-01T00:00:00Z})");
    EXPECT_EQ(Value(2.0).description(), "2.0");
}

TEST(Value, DatesConvertToUnixTimeAndTimePoints)
{
    auto date = Value::Date::fromUnixTime(978307200.0 + 1.5);
    EXPECT_DOUBLE_EQ(date.secondsSinceReferenceDate, 1.5);
    EXPECT_DOUBLE_EQ(Value::Date::fromTimePoint(date.timePoint()).secondsSinceReferenceDate, 1.5);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(Value::Date{0}.timePoint()), 978307200);
    EXPECT_EQ(Value::Date{-0.5}.description(), "2000-12-31T23:59:59.5Z");
}
