#include "FileManager.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <limits>

using base::PropertyList;
using base::Value;
using Format = base::PropertyList::Format;

namespace {

// Every storable kind of value, nested. XML keeps dates to the second, so dates here are whole.
Value everyKind()
{
    Value::Data bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    return Value::Dictionary{
        {"bool", true},
        {"false", false},
        {"int", 42},
        {"negative", -7},
        {"int64 max", INT64_MAX},
        {"int64 min", INT64_MIN},
        {"double", 0.1},
        {"big double", -1.5e300},
        {"tiny double", 5e-324},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"string", "plain"},
        {"escapes", "<tag> & \"quotes\" 'apostrophe'"},
        {"non-ASCII", "Grüße, 日本語, emoji 📷"},
        {"looks like markup", "<integer>abc</integer> <key>k</key>"},
        {"empty string", ""},
        {"data", Value(bytes)},
        {"empty data", Value(Value::Data{})},
        {"date", Value::Date{-86400.0 * 365}},
        {"recent date", Value::Date::fromUnixTime(1700000000)},
        {"array", Value::Array{1, "two", 3.5, Value::Array{Value::Dictionary{{"deep", "yes"}}}, Value::Array{}}},
        {"dictionary", Value::Dictionary{{"ключ", Value::Dictionary{}}, {"", "empty key"}}},
    };
}

class PropertyListRoundTrip : public testing::TestWithParam<Format> { };

} // namespace

TEST_P(PropertyListRoundTrip, EveryValueKindSurvivesMemory)
{
    std::string error;
    auto data = PropertyList::toData(everyKind(), GetParam(), &error);
    ASSERT_TRUE(data) << error;
    Format detected = GetParam() == Format::XML ? Format::Binary : Format::XML;
    auto back = PropertyList::fromData(*data, &error, &detected);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(detected, GetParam());
    EXPECT_EQ(*back, everyKind()) << back->description();
    // Types survive exactly, not only by numeric value.
    EXPECT_TRUE((*back)["int"].isInteger());
    EXPECT_TRUE((*back)["double"].isDouble());
    EXPECT_TRUE((*back)["bool"].isBool());
}

TEST_P(PropertyListRoundTrip, EveryValueKindSurvivesAFile)
{
    std::string folder = base::FileManager::makeTemporaryDirectory("plist-test-");
    ASSERT_FALSE(folder.empty());
    std::string path = folder + "/values.plist";
    std::string error;
    ASSERT_TRUE(PropertyList::writeFile(everyKind(), path, GetParam(), &error)) << error;
    auto back = PropertyList::fromFile(path, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, everyKind());
    base::FileManager::removeItem(folder);
}

TEST_P(PropertyListRoundTrip, TopLevelScalars)
{
    for (const Value& value : {Value("just a string"), Value(-3), Value(2.25), Value(false)}) {
        auto data = PropertyList::toData(value, GetParam());
        ASSERT_TRUE(data);
        auto back = PropertyList::fromData(*data);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListRoundTrip, testing::Values(Format::XML, Format::Binary),
                         [](const auto& info) { return info.param == Format::XML ? "XML" : "Binary"; });

TEST(PropertyList, BinaryKeepsFractionsOfSecondsInDates)
{
    Value date = Value::Date{123456.5};
    auto data = PropertyList::toData(date, Format::Binary);
    ASSERT_TRUE(data);
    auto back = PropertyList::fromData(*data);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->asDate().secondsSinceReferenceDate, 123456.5, 1e-6);
}

TEST(PropertyList, IntegersBeyondInt64ReadAsDoubles)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><integer>18446744073709551615</integer><integer>-1</integer></array></plist>)";
    auto value = PropertyList::fromString(xml);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->at(0).isDouble());
    EXPECT_DOUBLE_EQ(value->at(0).asDouble(), 18446744073709551615.0);
    EXPECT_TRUE(value->at(1).isInteger());
    EXPECT_EQ(value->at(1).asInt(), -1);

    // The same through the binary format.
    auto binary = PropertyList::toData(*value, Format::Binary);
    ASSERT_TRUE(binary);
    auto again = PropertyList::fromData(*binary);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->at(1).asInt(), -1);
}

TEST(PropertyList, ValuesThatCannotBeStoredAreRefused)
{
    struct Thing : base::Object { };
    const Value cases[] = {
        Value(),
        Value(std::make_shared<Thing>()),
        Value::Dictionary{{"fine", 1}, {"inner", Value::Array{1, Value()}}},
        Value(std::string("nul\0inside", 10)),
        Value::Dictionary{{std::string("k\0", 2), 1}},
        Value::Date{1e12},
    };
    for (const auto& value : cases) {
        for (Format format : {Format::XML, Format::Binary}) {
            std::string error;
            EXPECT_FALSE(PropertyList::toData(value, format, &error)) << value.description();
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(PropertyList::canStore(value));
        }
    }
    std::string error;
    PropertyList::toData(cases[2], Format::XML, &error);
    EXPECT_NE(error.find("/inner/1"), std::string::npos) << error;
}

TEST(PropertyList, MalformedInputIsRefused)
{
    auto valid = PropertyList::toData(everyKind(), Format::Binary);
    ASSERT_TRUE(valid);
    std::string binary(valid->begin(), valid->end());
    std::string brokenTrailer = binary;
    for (std::size_t i = brokenTrailer.size() - 24; i < brokenTrailer.size(); ++i) brokenTrailer[i] = '\xff';

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"whitespace", "  \n\t "},
        {"garbage", "this is not a property list"},
        {"binary garbage", std::string("\x00\x01\x02\xff\xfe", 5)},
        {"binary magic only", "bplist00"},
        {"truncated binary", binary.substr(0, binary.size() / 2)},
        {"binary missing its trailer", binary.substr(0, binary.size() - 10)},
        {"binary with a broken trailer", brokenTrailer},
        {"unclosed XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</array></plist>"},
        {"truncated XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b"},
        {"XML without a value", "<?xml version=\"1.0\"?><plist version=\"1.0\"></plist>"},
        {"not a property list", "<html><body>hello</body></html>"},
        {"integer of letters", "<plist version=\"1.0\"><array><integer>abc</integer></array></plist>"},
        {"real of letters", "<plist version=\"1.0\"><real>1.5x</real></plist>"},
        {"garbage date", "<plist version=\"1.0\"><date>yesterday</date></plist>"},
        {"data that is not base64", "<plist version=\"1.0\"><data>!!!</data></plist>"},
        {"key without a value", "<plist version=\"1.0\"><dict><key>a</key></dict></plist>"},
        {"repeated key", "<plist version=\"1.0\"><dict><key>a</key><true/><key>a</key><false/></dict></plist>"},
        {"value without a key", "<plist version=\"1.0\"><dict><string>x</string></dict></plist>"},
    };
    for (const auto& c : cases) {
        std::string error;
        base::PropertyList::Format format = Format::XML;
        auto value = PropertyList::fromString(c.bytes, &error, &format);
        EXPECT_FALSE(value) << c.name << ": read as " << value->description();
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(PropertyList, MissingFileIsAnError)
{
    std::string error;
    EXPECT_FALSE(PropertyList::fromFile("/nonexistent/folder/file.plist", &error));
    EXPECT_FALSE(error.empty());
}
