#include "FileManager.h"
#include "PropertyList.h"
#include "PropertyListFormats.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using base::PropertyList;
using base::Value;
using Format = base::PropertyList::Format;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Lays out a binary property list from hand-made objects: the header, the objects in order,
// an offset table of 4-byte offsets and the trailer. References inside objects are written
// by the caller at `referenceSize` bytes.
struct BinaryList {
    std::vector<Bytes> objects;
    std::size_t referenceSize = 1;
    std::uint64_t top = 0;
    // Offsets to use instead of the real ones, by object index.
    std::vector<std::pair<std::size_t, std::uint32_t>> offsetOverrides;

    Bytes bytes() const
    {
        Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::uint32_t> offsets;
        for (const auto& object : objects) {
            offsets.push_back(static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), object.begin(), object.end());
        }
        for (auto [index, offset] : offsetOverrides) offsets[index] = offset;
        const std::uint64_t tableStart = out.size();
        for (std::uint32_t offset : offsets) appendBigEndian(out, offset, 4);
        out.insert(out.end(), 6, 0);
        out.push_back(4);
        out.push_back(static_cast<std::uint8_t>(referenceSize));
        appendBigEndian(out, objects.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, tableStart, 8);
        return out;
    }

    static void appendBigEndian(Bytes& out, std::uint64_t value, std::size_t width)
    {
        for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
};

Bytes asciiString(const std::string& text)
{
    Bytes out(text.size() + 1);
    out[0] = static_cast<std::uint8_t>(0x50 | text.size());
    for (std::size_t i = 0; i < text.size(); ++i) out[i + 1] = static_cast<std::uint8_t>(text[i]);
    return out;
}

Bytes utf16String(const std::vector<std::uint16_t>& units)
{
    Bytes out{static_cast<std::uint8_t>(0x60 | units.size())};
    for (auto unit : units) BinaryList::appendBigEndian(out, unit, 2);
    return out;
}

Bytes dateObject(double seconds)
{
    Bytes out{0x33};
    BinaryList::appendBigEndian(out, std::bit_cast<std::uint64_t>(seconds), 8);
    return out;
}

// A chain of `levels` arrays, each holding the next, around an integer; 2-byte references.
BinaryList nestedArrays(std::size_t levels)
{
    BinaryList list;
    list.referenceSize = 2;
    for (std::size_t i = 0; i < levels; ++i) list.objects.push_back({0xA1, std::uint8_t((i + 1) >> 8), std::uint8_t(i + 1)});
    list.objects.push_back({0x10, 0x07});
    return list;
}

std::string xmlList(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

std::string nestedXML(std::size_t levels)
{
    std::string body;
    for (std::size_t i = 0; i < levels; ++i) body += "<array>";
    body += "<true/>";
    for (std::size_t i = 0; i < levels; ++i) body += "</array>";
    return xmlList(body);
}

std::size_t depthOf(const Value& value)
{
    std::size_t depth = 0;
    for (const Value* v = &value; v->isArray() && v->count() > 0; v = &v->at(0)) ++depth;
    return depth;
}

struct RefusedCase {
    std::string name;
    Bytes bytes;
};

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::vector<RefusedCase> refusedCases()
{
    std::vector<RefusedCase> cases;
    // Nesting just past the limit, in both formats, and an array that holds itself.
    cases.push_back({"BinaryTooDeep", nestedArrays(PropertyList::kMaximumDepth + 1).bytes()});
    cases.push_back({"XMLTooDeep", toBytes(nestedXML(PropertyList::kMaximumDepth + 1))});
    {
        BinaryList list;
        list.objects = {{0xA1, 0x00}};
        cases.push_back({"BinaryArrayHoldingItself", list.bytes()});
    }
    // Forty arrays, each holding the next one twice: 2^40 values from under 200 bytes.
    {
        BinaryList list;
        for (std::uint8_t i = 0; i < 40; ++i) list.objects.push_back({0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
        list.objects.push_back({0x09});
        cases.push_back({"BinaryExpandsExponentially", list.bytes()});
    }
    // Text that is not valid, or holds NUL.
    {
        BinaryList list;
        list.objects = {asciiString("Photos/\xE9t\xE9")};
        cases.push_back({"BinaryASCIIStringWithLatin1", list.bytes()});
    }
    {
        BinaryList list;
        list.objects = {utf16String({'a', 0xD800, 'b'})};
        cases.push_back({"BinaryUnpairedSurrogate", list.bytes()});
    }
    {
        BinaryList list;
        list.objects = {{0xD1, 0x01, 0x02}, utf16String({'a', 0x0000, 'b'}), {0x09}};
        cases.push_back({"BinaryUTF16KeyWithNUL", list.bytes()});
    }
    {
        BinaryList list;
        list.objects = {{0xD1, 0x01, 0x02}, {0x10, 0x01}, {0x09}};
        cases.push_back({"BinaryKeyThatIsNotAString", list.bytes()});
    }
    cases.push_back({"XMLStringWithLatin1", toBytes(xmlList("<string>Photos/\xE9t\xE9</string>"))});
    cases.push_back({"XMLKeyWithLatin1", toBytes(xmlList("<dict><key>\xE9</key><true/></dict>"))});
    cases.push_back({"XMLStringWithSurrogateReference", toBytes(xmlList("<string>&#xD800;</string>"))});
    // An object offset pointing into the header, and one past the objects.
    {
        BinaryList list;
        list.objects = {{0xA1, 0x01}, asciiString("x")};
        list.offsetOverrides = {{1, 3}};
        cases.push_back({"BinaryOffsetIntoHeader", list.bytes()});
        list.offsetOverrides = {{1, 4000}};
        cases.push_back({"BinaryOffsetPastObjects", list.bytes()});
    }
    {
        BinaryList list;
        list.objects = {{0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}};
        cases.push_back({"BinaryStringLongerThanTheFile", list.bytes()});
    }
    // Numbers and dates that would read as other numbers and dates.
    for (auto [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"IntegerBelowInt64", "<integer>-9223372036854775809</integer>"},
             {"IntegerAboveUInt64", "<integer>99999999999999999999</integer>"},
             {"IntegerJustAboveUInt64", "<integer>18446744073709551616</integer>"},
             {"HexIntegerAboveUInt64", "<integer>0x10000000000000000</integer>"},
             {"DateMonth13", "<date>2020-13-01T00:00:00Z</date>"},
             {"DateHour25", "<date>2020-01-01T25:00:00Z</date>"},
             {"DateFebruary30", "<date>2020-02-30T00:00:00Z</date>"},
             {"DateFebruary29NotLeap", "<date>2001-02-29T00:00:00Z</date>"},
             {"DateSecond60", "<date>2020-01-01T00:00:60Z</date>"},
         })
        cases.push_back({"XML" + name, toBytes(xmlList(text))});
    {
        BinaryList list;
        list.objects = {dateObject(std::nan(""))};
        cases.push_back({"BinaryDateNaN", list.bytes()});
    }
    return cases;
}

class PropertyListRefuses : public testing::TestWithParam<RefusedCase> { };

} // namespace

TEST_P(PropertyListRefuses, HostileInput)
{
    const Bytes& bytes = GetParam().bytes;
    ASSERT_LT(bytes.size(), 64u * 1024u);
    std::string error;
    auto value = PropertyList::fromData(bytes, &error);
    EXPECT_FALSE(value) << "read as " << value->description();
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyListRefuses, testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return info.param.name; });

TEST(PropertyListHostile, NestingUpToTheLimitReads)
{
    auto binary = PropertyList::fromData(nestedArrays(PropertyList::kMaximumDepth).bytes());
    ASSERT_TRUE(binary);
    EXPECT_EQ(depthOf(*binary), PropertyList::kMaximumDepth);
    auto xml = PropertyList::fromString(nestedXML(PropertyList::kMaximumDepth));
    ASSERT_TRUE(xml);
    EXPECT_EQ(depthOf(*xml), PropertyList::kMaximumDepth);

    // What cannot be read back is not written either.
    Value deep = Value::Array{};
    for (std::size_t i = 0; i <= PropertyList::kMaximumDepth; ++i) deep = Value::Array{deep};
    for (Format format : {Format::XML, Format::Binary}) EXPECT_FALSE(PropertyList::toData(deep, format));
}

TEST(PropertyListHostile, SharedObjectsWithinTheBudgetRead)
{
    // Ten arrays each holding the next twice: 2^10 leaves, legitimately shared.
    BinaryList list;
    for (std::uint8_t i = 0; i < 10; ++i) list.objects.push_back({0xA2, std::uint8_t(i + 1), std::uint8_t(i + 1)});
    list.objects.push_back({0x09});
    auto value = PropertyList::fromData(list.bytes());
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->at(1).at(0).at(1).isArray());
}

TEST(PropertyListHostile, IntegerEdgesReadExactly)
{
    auto value = PropertyList::fromString(xmlList("<array><integer>-9223372036854775808</integer>"
                                                  "<integer>18446744073709551615</integer>"
                                                  "<integer>0x7fffffffffffffff</integer>"
                                                  "<date>2000-12-31T23:59:59Z</date>"
                                                  "<date>2000-02-29T12:00:00Z</date></array>"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->at(0).asInt(), INT64_MIN);
    EXPECT_DOUBLE_EQ(value->at(1).asDouble(), 18446744073709551615.0);
    EXPECT_EQ(value->at(2).asInt(), INT64_MAX);
    EXPECT_EQ(value->at(3).asDate().secondsSinceReferenceDate, -1.0);
    EXPECT_TRUE(value->at(4).isDate()); // a leap day
}

TEST(PropertyListHostile, NegativeZeroKeepsItsSign)
{
    for (Format format : {Format::XML, Format::Binary}) {
        auto data = PropertyList::toData(Value::Array{-0.0, 0.0}, format);
        ASSERT_TRUE(data);
        auto back = PropertyList::fromData(*data);
        ASSERT_TRUE(back);
        EXPECT_TRUE(std::signbit(back->at(0).asDouble())) << (format == Format::XML ? "XML" : "binary");
        EXPECT_FALSE(std::signbit(back->at(1).asDouble()));
    }
}

TEST(PropertyListHostile, DatesBefore2001KeepTheirFractions)
{
    // Read from a file written elsewhere, and through our own writer.
    BinaryList list;
    list.objects = {dateObject(-1.25)};
    auto read = PropertyList::fromData(list.bytes());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->asDate().secondsSinceReferenceDate, -1.25);

    for (double seconds : {-1.25, -86400.5, -0.000001}) {
        auto data = PropertyList::toData(Value::Date{seconds}, Format::Binary);
        ASSERT_TRUE(data);
        auto back = PropertyList::fromData(*data);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->asDate().secondsSinceReferenceDate, seconds, 1e-6);
    }
}

TEST(PropertyListHostile, WritersRefuseTextTheyWouldCut)
{
    const Value cases[] = {Value("Photos/\xE9t\xE9"), Value::Dictionary{{"\xE9", 1}}, Value("\xF0\x9F\x93")};
    for (const auto& value : cases) {
        for (Format format : {Format::XML, Format::Binary}) {
            std::string error;
            EXPECT_FALSE(PropertyList::toData(value, format, &error));
            EXPECT_NE(error.find("UTF-8"), std::string::npos) << error;
        }
    }
    // Text beyond the basic plane survives whole.
    auto data = PropertyList::toData(Value("Photos/été 📷"), Format::Binary);
    ASSERT_TRUE(data);
    EXPECT_EQ(PropertyList::fromData(*data)->asString(), "Photos/été 📷");
}

// ---- Files too large to read, and memory that runs out while reading.

class PropertyListFileLimits : public testing::Test {
protected:
    void SetUp() override { folder = base::FileManager::makeTemporaryDirectory("plist-limits-"); }
    void TearDown() override { base::FileManager::removeItem(folder); }

    // A sparse file of `size` bytes: costs no disk, and reading it would cost `size` of memory.
    std::string sparseFile(const std::string& name, off_t size)
    {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }

    std::string folder;
};

TEST_F(PropertyListFileLimits, FileOverTheLimitIsRefusedBeforeReading)
{
    const std::string path = sparseFile("huge.plist", off_t(PropertyList::kMaximumFileBytes) + 1);
    std::string error;
    EXPECT_FALSE(PropertyList::fromFile(path, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
}

TEST_F(PropertyListFileLimits, RunningOutOfMemoryIsAnErrorNotAnAbort)
{
    // Below the size limit, but more than the process may allocate: in a child process whose
    // address space is capped a little above what it already uses.
    const std::string path = sparseFile("big.plist", off_t(192) << 20);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t cap = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        const struct rlimit limit { cap, cap };
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        std::string error;
        const bool refused = !PropertyList::fromFile(path, &error) && error.find("not enough memory") != std::string::npos;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the reader ended the process (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PropertyListHostile, DictionariesBeyondTheKeyCapAreRefusedBeforeTheirEntriesAreRead)
{
    // A binary dictionary that claims one key more than the cap, in a file of a few bytes:
    // refused for its count, not for running past the end of the file.
    const std::uint64_t claimed = base::plistformat::kMaximumDictionaryKeys + 1;
    BinaryList list;
    list.objects = {{0xDF, 0x12, std::uint8_t(claimed >> 24), std::uint8_t(claimed >> 16), std::uint8_t(claimed >> 8),
                     std::uint8_t(claimed)}};
    std::string error;
    EXPECT_FALSE(PropertyList::fromData(list.bytes(), &error));
    EXPECT_NE(error.find("more than " + std::to_string(base::plistformat::kMaximumDictionaryKeys) + " keys"), std::string::npos)
        << error;

    // XML stops at the first key past the cap (a small cap stands in for the real one).
    std::string body = "<dict>";
    for (int i = 0; i < 4; ++i) body += "<key>k" + std::to_string(i) + "</key><true/>";
    body += "</dict>";
    const std::string xml = xmlList(body);
    EXPECT_TRUE(base::plistformat::readXML(xml.data(), xml.size(), 8, 4, 4, 100, &error)) << error;
    EXPECT_FALSE(base::plistformat::readXML(xml.data(), xml.size(), 8, 3, 4, 100, &error));
    EXPECT_NE(error.find("more than 3 keys"), std::string::npos) << error;
}

// Arrays are capped as dictionaries are: a list claiming or holding more elements than the
// cap is refused, whatever its size on disk, instead of being built at any cost.
TEST(PropertyListHostile, ArraysBeyondTheElementCapAreRefused)
{
    const std::string cap = std::to_string(base::plistformat::kMaximumArrayElements);
    // Binary: one element more than the cap claimed in a file of a few bytes.
    const std::uint64_t claimed = base::plistformat::kMaximumArrayElements + 1;
    BinaryList list;
    list.objects = {{0xAF, 0x12, std::uint8_t(claimed >> 24), std::uint8_t(claimed >> 16), std::uint8_t(claimed >> 8),
                     std::uint8_t(claimed)}};
    std::string error;
    EXPECT_FALSE(PropertyList::fromData(list.bytes(), &error));
    EXPECT_NE(error.find("more than " + cap + " elements"), std::string::npos) << error;

    // XML stops at the first element past the cap, in an array at any depth.
    std::string elements;
    for (int i = 0; i < 4; ++i) elements += "<true/>";
    const std::string xml = xmlList("<dict><key>a</key><array><array>" + elements + "</array></array></dict>");
    EXPECT_TRUE(base::plistformat::readXML(xml.data(), xml.size(), 8, 4, 4, 100, &error)) << error;
    EXPECT_FALSE(base::plistformat::readXML(xml.data(), xml.size(), 8, 4, 3, 100, &error));
    EXPECT_NE(error.find("more than 3 elements at /a/0"), std::string::npos) << error;

    // And through the reader every property list goes through, at the real cap.
    std::string huge = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
    huge.reserve(huge.size() + (base::plistformat::kMaximumArrayElements + 1) * 7 + 32);
    for (std::size_t i = 0; i <= base::plistformat::kMaximumArrayElements; ++i) huge += "<true/>";
    huge += "</array></plist>";
    EXPECT_FALSE(PropertyList::fromString(huge, &error));
    EXPECT_NE(error.find("more than " + cap + " elements"), std::string::npos) << error;
}

// The elements of a whole list are capped together, not only one array's: many arrays, each
// under its own cap, or one array used many times, add up to a list that is refused (small
// caps stand in for the real one).
struct TotalCase {
    std::string name;
    Format format;
    Bytes bytes;
    std::size_t cap;
    bool read; // else refused for passing the cap
};

void PrintTo(const TotalCase& c, std::ostream* out) { *out << c.name; }

class PropertyListTotalCap : public testing::TestWithParam<TotalCase> { };

TEST_P(PropertyListTotalCap, CountsEveryElementOfTheList)
{
    const TotalCase& c = GetParam();
    std::string error;
    const std::size_t unlimited = std::size_t(1) << 20;
    const std::optional<Value> value = c.format == Format::XML
        ? base::plistformat::readXML(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size(), 8, unlimited, unlimited,
                                     c.cap, &error)
        : base::plistformat::readBinary(c.bytes.data(), c.bytes.size(), 8, unlimited, unlimited, unlimited, c.cap, &error);
    if (c.read) {
        EXPECT_TRUE(value) << error;
        return;
    }
    EXPECT_FALSE(value) << value->description();
    EXPECT_NE(error.find("more than " + std::to_string(c.cap) + " array elements and dictionary entries in all"),
              std::string::npos)
        << error;
}

std::vector<TotalCase> totalCases()
{
    auto xml = [](const std::string& body) {
        const std::string text = xmlList(body);
        return Bytes(text.begin(), text.end());
    };
    // Two arrays of three elements in an array: eight elements.
    const Bytes nested = xml("<array><array><true/><true/><true/></array><array><true/><true/><true/></array></array>");
    // Two keys, each with an array of two: six.
    const Bytes keyed = xml("<dict><key>a</key><array><true/><true/></array><key>b</key><array><true/><true/></array></dict>");
    // The same array of three used twice: eight elements read.
    BinaryList shared;
    shared.objects = {{0xA2, 1, 1}, {0xA3, 2, 2, 2}, {0x09}};
    // Two arrays of three declared, the second with a reference to nothing: past a cap of
    // seven, refused for the count before the broken reference is read.
    BinaryList declared;
    declared.objects = {{0xA2, 1, 2}, {0xA3, 3, 3, 3}, {0xA3, 3, 3, 99}, {0x09}};
    return {
        {"xml_at_the_cap", Format::XML, nested, 8, true},
        {"xml_past_the_cap", Format::XML, nested, 7, false},
        {"xml_dictionary_entries_count", Format::XML, keyed, 5, false},
        {"binary_shared_array_at_the_cap", Format::Binary, shared.bytes(), 8, true},
        {"binary_shared_array_past_the_cap", Format::Binary, shared.bytes(), 7, false},
        {"binary_declared_counts_refused_before_reading", Format::Binary, declared.bytes(), 7, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyListTotalCap, testing::ValuesIn(totalCases()),
                         [](const auto& info) { return info.param.name; });

// At the real cap, through the reader every property list goes through: four arrays each
// within the cap on one array, that together pass the cap on them all, are refused from
// their declared counts.
TEST(PropertyListHostile, ArraysTogetherBeyondTheTotalCapAreRefused)
{
    const std::size_t each = base::plistformat::kMaximumArrayElements;
    BinaryList list;
    list.objects = {{0xA4, 1, 2, 3, 4}};
    for (int i = 0; i < 4; ++i) {
        Bytes array = {0xAF, 0x12, std::uint8_t(each >> 24), std::uint8_t(each >> 16), std::uint8_t(each >> 8),
                       std::uint8_t(each)};
        array.resize(array.size() + each, 5); // every element refers to the last object
        list.objects.push_back(std::move(array));
    }
    list.objects.push_back({0x09});
    std::string error;
    EXPECT_FALSE(PropertyList::fromData(list.bytes(), &error));
    EXPECT_NE(error.find("more than " + std::to_string(base::plistformat::kMaximumTotalElements) + " array elements"),
              std::string::npos)
        << error;
}

struct XMLCase {
    std::string name;
    std::string body; // inside <plist>
    std::string expected; // the value's description; empty: refused
};

void PrintTo(const XMLCase& c, std::ostream* out) { *out << c.name; }

class PropertyListXMLForms : public testing::TestWithParam<XMLCase> { };

TEST_P(PropertyListXMLForms, ReadAsWritten)
{
    const XMLCase& c = GetParam();
    std::string error;
    auto value = PropertyList::fromString(xmlList(c.body), &error);
    if (c.expected.empty()) {
        EXPECT_FALSE(value) << "read as " << value->description();
        EXPECT_FALSE(error.empty());
    } else {
        ASSERT_TRUE(value) << error;
        EXPECT_EQ(value->description(), c.expected);
    }
}

// Forms other writers produce are read; what could change the meaning of the text is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListXMLForms,
    testing::Values(
        XMLCase{"Entities", "<string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</string>", "\"<a> & \\\"b\\\" 'c'\""},
        XMLCase{"CharacterReferences", "<string>&#65;&#x42;&#x1F4F7;</string>", "\"AB\xF0\x9F\x93\xB7\""},
        XMLCase{"CDATA", "<string><![CDATA[<b>&amp;</b>]]></string>", "\"<b>&amp;</b>\""},
        XMLCase{"CommentsBetweenAndInside", "<!-- a --><array><!-- b --><string>x<!-- c -->y</string></array>",
                "[\"xy\"]"},
        XMLCase{"EmptyForms", "<dict><key/><string/><key>a</key><array/><key>d</key><dict/></dict>",
                "{\"\": \"\", \"a\": [], \"d\": {}}"},
        XMLCase{"BlankAroundNumbers", "<array><integer> 7 </integer><real>\n2.5\n</real><true></true></array>",
                "[7, 2.5, true]"},
        XMLCase{"DataWithLineBreaks", "<data>\n\tAAEC\n\tAw==\n</data>", "<00010203>"},
        XMLCase{"UnknownEntity", "<string>&nbsp;</string>", ""},
        XMLCase{"NulReference", "<string>a&#0;b</string>", ""},
        XMLCase{"UnknownElement", "<set><true/></set>", ""},
        XMLCase{"ArrayClosedAsDict", "<array><true/></dict>", ""},
        XMLCase{"TwoValues", "<true/><false/>", ""},
        XMLCase{"TextBetweenValues", "<array>x<true/></array>", ""},
        XMLCase{"UnclosedComment", "<array><!-- <true/></array>", ""}),
    [](const auto& info) { return info.param.name; });

TEST(PropertyListHostile, XMLWithDeclaredEntitiesIsRefused)
{
    const std::string xml = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaa\">]>"
                            "<plist version=\"1.0\"><string>&a;</string></plist>";
    std::string error;
    EXPECT_FALSE(PropertyList::fromString(xml, &error));
    EXPECT_FALSE(error.empty());

    // The usual document type line is fine; an error names where it happened.
    const std::string usual = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                              "<plist version=\"1.0\"><dict><key>list</key><array><true/><integer>x</integer></array>"
                              "</dict></plist>";
    EXPECT_FALSE(PropertyList::fromString(usual, &error));
    EXPECT_NE(error.find("/list/1"), std::string::npos) << error;
}
