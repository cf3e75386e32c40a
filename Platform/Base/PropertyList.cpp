#include "PropertyList.h"

#include "FileManager.h"
#include "PropertyListFormats.h"
#include "UTF8.h"

#include <plist/plist.h>

#include <cmath>
#include <new>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string_view>
#include <limits>
#include <memory>

namespace base {

namespace {

struct PlistDeleter {
    void operator()(void* node) const
    {
        if (node != nullptr) plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

void setError(std::string* error, const std::string& message)
{
    if (error != nullptr) *error = message;
}

std::string describePath(const std::string& path) { return path.empty() ? "the top level" : path; }

// An integer node holds 64 bits; libplist alone knows whether they are signed. Its XML
// text tells: an unsigned value above the signed range prints without a minus sign.
bool isUnsignedBeyondInt64(plist_t node)
{
    PlistPtr copy(plist_copy(node));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(copy.get(), &xml, &length);
    if (xml == nullptr) return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    auto start = text.find("<integer>");
    return start != std::string::npos && text.compare(start + 9, 1, "-") != 0;
}

// Text read from a file must be valid UTF-8 without NUL (the same text writing accepts).
bool checkText(std::string_view text, const std::string& path, std::string* error)
{
    if (text.find('\0') != std::string_view::npos) {
        setError(error, "a string or key containing NUL at " + describePath(path));
        return false;
    }
    if (!isValidUTF8(text)) {
        setError(error, "a string or key that is not valid UTF-8 at " + describePath(path));
        return false;
    }
    return true;
}

// Converts a libplist node into `out`; false with an error for an unknown element.
bool toValue(plist_t node, const std::string& path, std::string* error, Value& out, std::size_t depth = 0)
{
    if (depth > PropertyList::kMaximumDepth) {
        setError(error, "nested deeper than " + std::to_string(PropertyList::kMaximumDepth) + " levels");
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = Value(b != 0);
        return true;
    }
    case PLIST_UINT: {
        uint64_t bits = 0;
        plist_get_uint_val(node, &bits);
        if (bits > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) && isUnsignedBeyondInt64(node))
            out = Value(static_cast<double>(bits));
        else
            out = Value(static_cast<int64_t>(bits));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = Value(d);
        return true;
    }
    case PLIST_KEY: {
        char* key = nullptr;
        plist_get_key_val(node, &key);
        std::string text = key != nullptr ? key : "";
        std::free(key);
        if (!checkText(text, path, error)) return false;
        out = Value(std::move(text));
        return true;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        std::string string(text != nullptr ? text : "", text != nullptr ? length : 0);
        if (!checkText(string, path, error)) return false;
        out = Value(std::move(string));
        return true;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        Value::Data data;
        if (bytes != nullptr && length > 0) data.assign(bytes, bytes + length);
        out = Value(std::move(data));
        return true;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        out = Value(Value::Date{static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6});
        return true;
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        out = Value(Value::Dictionary{{"CF$UID", Value(uid)}});
        return true;
    }
    case PLIST_ARRAY: {
        Value::Array array;
        uint32_t size = plist_array_get_size(node);
        array.reserve(size);
        for (uint32_t i = 0; i < size; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (item == nullptr) {
                setError(error, "missing array element at " + describePath(path));
                return false;
            }
            array.emplace_back();
            if (!toValue(item, path + "/" + std::to_string(i), error, array.back(), depth + 1)) return false;
        }
        out = Value(std::move(array));
        return true;
    }
    case PLIST_DICT: {
        Value::Dictionary dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (iterator == nullptr) {
            out = Value(std::move(dictionary));
            return true;
        }
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (item == nullptr) {
                std::free(key);
                break;
            }
            std::string name = key != nullptr ? key : "";
            std::free(key);
            Value element;
            if (!checkText(name, path, error) || !toValue(item, path + "/" + name, error, element, depth + 1)) {
                ok = false;
                break;
            }
            dictionary.insert_or_assign(std::move(name), std::move(element));
        }
        std::free(iterator);
        if (!ok) return false;
        out = Value(std::move(dictionary));
        return true;
    }
    case PLIST_NONE:
    default: setError(error, "unknown element at " + describePath(path)); return false;
    }
}

// Builds the libplist tree for a value; null with an error when something cannot be stored.
PlistPtr toNode(const Value& value, const std::string& path, std::string* error, std::size_t depth = 0)
{
    auto refuse = [&](const std::string& why) {
        setError(error, "cannot store " + why + " at " + describePath(path) + " in a property list");
        return PlistPtr();
    };
    if (depth > PropertyList::kMaximumDepth) return refuse("nesting deeper than " + std::to_string(PropertyList::kMaximumDepth) + " levels");
    switch (value.type()) {
    case Value::Type::Null: return refuse("null");
    case Value::Type::Object: return refuse("an object");
    case Value::Type::Bool: return PlistPtr(plist_new_bool(value.asBool() ? 1 : 0));
    // libplist keeps 64 bits and writes them as signed, so negative integers survive.
    case Value::Type::Integer: return PlistPtr(plist_new_uint(static_cast<uint64_t>(value.asInt())));
    case Value::Type::Double: return PlistPtr(plist_new_real(value.asDouble()));
    case Value::Type::String: {
        std::string text = value.asString();
        if (text.find('\0') != std::string::npos) return refuse("a string containing NUL");
        // libplist's binary writer silently cuts a string at its first invalid byte.
        if (!isValidUTF8(text)) return refuse("a string that is not valid UTF-8");
        return PlistPtr(plist_new_string(text.c_str()));
    }
    case Value::Type::Data: {
        const auto& data = value.asData();
        return PlistPtr(plist_new_data(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    case Value::Type::Date: {
        double seconds = value.asDate().secondsSinceReferenceDate;
        double whole = std::floor(seconds);
        if (!std::isfinite(seconds) || whole < std::numeric_limits<int32_t>::min()
            || whole > std::numeric_limits<int32_t>::max())
            return refuse("a date out of range");
        auto microseconds = static_cast<int32_t>(std::llround((seconds - whole) * 1e6));
        auto wholeSeconds = static_cast<int64_t>(whole);
        if (microseconds >= 1000000) {
            microseconds -= 1000000;
            wholeSeconds += 1;
            if (wholeSeconds > std::numeric_limits<int32_t>::max()) return refuse("a date out of range");
        }
        return PlistPtr(plist_new_date(static_cast<int32_t>(wholeSeconds), microseconds));
    }
    case Value::Type::Array: {
        PlistPtr array(plist_new_array());
        const auto& elements = value.asArray();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            PlistPtr item = toNode(elements[i], path + "/" + std::to_string(i), error, depth + 1);
            if (!item) return PlistPtr();
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, element] : value.asDictionary()) {
            std::string itemPath = path + "/" + key;
            if (key.find('\0') != std::string::npos || !isValidUTF8(key)) {
                setError(error, "cannot store a key containing NUL or invalid UTF-8 at " + describePath(itemPath)
                                    + " in a property list");
                return PlistPtr();
            }
            PlistPtr item = toNode(element, itemPath, error, depth + 1);
            if (!item) return PlistPtr();
            plist_dict_set_item(dictionary.get(), key.c_str(), item.release());
        }
        return dictionary;
    }
    }
    return refuse("an unknown value");
}

// libplist's XML reader reads some malformed values leniently (an <integer> of letters as 0,
// a <date> of garbage as some date, a <key> without a value is dropped). This check refuses
// them so that a malformed file is refused whole instead of read wrongly.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigits(std::string_view text, std::size_t minimum)
{
    if (text.size() < minimum) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// An integer a Value can hold: -2^63 .. 2^64 - 1 in decimal or 0x hexadecimal. Anything
// beyond would be read as another number (libplist saturates).
bool isIntegerInRange(std::string_view text)
{
    bool negative = false;
    if (text.starts_with('-') || text.starts_with('+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    unsigned __int128 magnitude = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > std::numeric_limits<uint64_t>::max()) return false;
    }
    return negative ? magnitude <= (unsigned __int128)(uint64_t(1) << 63) : true;
}

int twoDigits(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// YYYY-MM-DDTHH:MM:SSZ naming a real time (no month 13, February 30 or hour 25).
bool isRealDate(std::string_view text)
{
    if (!(text.size() == 20 && isDigits(text.substr(0, 4), 4) && text[4] == '-' && isDigits(text.substr(5, 2), 2)
          && text[7] == '-' && isDigits(text.substr(8, 2), 2) && text[10] == 'T' && isDigits(text.substr(11, 2), 2)
          && text[13] == ':' && isDigits(text.substr(14, 2), 2) && text[16] == ':' && isDigits(text.substr(17, 2), 2)
          && text[19] == 'Z'))
        return false;
    const int year = twoDigits(text, 0) * 100 + twoDigits(text, 2);
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    return twoDigits(text, 11) <= 23 && twoDigits(text, 14) <= 59 && twoDigits(text, 17) <= 59;
}

// Counts the nesting of arrays and dictionaries in XML text without building anything, so
// that input too deep for the recursive parser is refused before it is parsed.
bool checkXMLDepth(std::string_view xml, std::string* error)
{
    std::size_t depth = 0;
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        std::string_view rest = xml.substr(at);
        auto skipTo = [&](std::string_view end) {
            std::size_t found = xml.find(end, at);
            at = found == std::string_view::npos ? xml.size() : found + end.size();
        };
        if (rest.starts_with("<!--")) {
            skipTo("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipTo("]]>");
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipTo(">");
        } else {
            std::size_t close = xml.find('>', at);
            if (close == std::string_view::npos) break;
            std::string_view tag = xml.substr(at + 1, close - at - 1);
            at = close + 1;
            const bool selfClosing = tag.ends_with('/');
            const bool closing = tag.starts_with('/');
            if (closing) tag.remove_prefix(1);
            std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
            if (name != "array" && name != "dict") continue;
            if (closing) {
                if (depth > 0) --depth;
            } else if (!selfClosing && ++depth > PropertyList::kMaximumDepth) {
                setError(error, "malformed XML property list: nested deeper than "
                                    + std::to_string(PropertyList::kMaximumDepth) + " levels");
                return false;
            }
        }
    }
    return true;
}

bool isValidScalarText(std::string_view tag, std::string_view text)
{
    text = trimmed(text);
    if (tag == "integer") return isIntegerInRange(text);
    if (tag == "real") {
        std::string copy(text); // strtod also takes nan and inf[inity]
        char* end = nullptr;
        std::strtod(copy.c_str(), &end);
        return !copy.empty() && end == copy.c_str() + copy.size();
    }
    if (tag == "date") return isRealDate(text);
    if (tag == "data") {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \t\r\n";
        return text.find_first_not_of(alphabet) == std::string_view::npos;
    }
    return true;
}

bool checkXMLScalars(std::string_view xml, std::size_t& keyCount, std::string* error)
{
    keyCount = 0;
    for (std::string_view tag : {"integer", "real", "date", "data", "key"}) {
        std::string open = "<" + std::string(tag) + ">";
        std::string close = "</" + std::string(tag) + ">";
        std::string empty = "<" + std::string(tag) + "/>";
        for (std::size_t at = xml.find(empty); at != std::string_view::npos; at = xml.find(empty, at + 1)) {
            if (tag != "key" && tag != "data") {
                setError(error, "malformed XML property list: empty <" + std::string(tag) + ">");
                return false;
            }
            if (tag == "key") ++keyCount;
        }
        for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
            std::size_t start = at + open.size();
            std::size_t end = xml.find(close, start);
            if (end == std::string_view::npos) break; // the parser reports unclosed elements
            if (tag == "key") {
                ++keyCount;
                continue;
            }
            if (!isValidScalarText(tag, xml.substr(start, end - start))) {
                setError(error, "malformed XML property list: bad <" + std::string(tag) + "> \""
                                    + std::string(trimmed(xml.substr(start, std::min<std::size_t>(end - start, 40)))) + "\"");
                return false;
            }
        }
    }
    return true;
}

std::size_t countDictionaryEntries(const Value& value)
{
    std::size_t count = 0;
    if (value.isDictionary()) {
        count += value.count();
        for (const auto& [key, element] : value.asDictionary()) count += countDictionaryEntries(element);
    } else if (value.isArray()) {
        for (const auto& element : value.asArray()) count += countDictionaryEntries(element);
    }
    return count;
}

bool looksLikeXML(const char* bytes, std::size_t size)
{
    std::size_t i = 0;
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    return i < size && bytes[i] == '<';
}

} // namespace

namespace {

std::optional<Value> parse(const void* bytes, std::size_t size, std::string* error, PropertyList::Format* format)
{
    using Format = PropertyList::Format;
    constexpr std::size_t kMaximumDepth = PropertyList::kMaximumDepth;
    constexpr std::size_t kValuesPerByte = PropertyList::kValuesPerByte;
    const char* text = static_cast<const char*>(bytes);
    if (size == 0 || text == nullptr) {
        setError(error, "empty property list");
        return std::nullopt;
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        setError(error, "property list too large");
        return std::nullopt;
    }
    if (size >= 6 && std::memcmp(text, "bplist", 6) == 0) {
        // Our own bounded reader: libplist's recurses without limit and expands shared
        // objects without counting them.
        const std::size_t maximumValues = size * kValuesPerByte + 1024;
        auto value = plistformat::readBinary(static_cast<const uint8_t*>(bytes), size, kMaximumDepth, maximumValues, error);
        if (value && format != nullptr) *format = Format::Binary;
        return value;
    }
    if (!looksLikeXML(text, size)) {
        setError(error, "not a property list");
        return std::nullopt;
    }
    const std::string_view xml(text, size);
    std::size_t keyCount = 0;
    if (!checkXMLDepth(xml, error) || !checkXMLScalars(xml, keyCount, error)) return std::nullopt;
    plist_t root = nullptr;
    plist_from_xml(text, static_cast<uint32_t>(size), &root);
    PlistPtr owner(root);
    if (!owner) {
        setError(error, "malformed XML property list");
        return std::nullopt;
    }
    Value value;
    if (!toValue(owner.get(), {}, error, value)) return std::nullopt;
    // Every <key> must have become a dictionary entry (no value dropped, no key repeated).
    if (keyCount != countDictionaryEntries(value)) {
        setError(error, "malformed XML property list: a key without a value or a repeated key");
        return std::nullopt;
    }
    if (format != nullptr) *format = Format::XML;
    return value;
}

} // namespace

std::optional<Value> PropertyList::fromData(const void* bytes, std::size_t size, std::string* error, Format* format)
{
    try {
        return parse(bytes, size, error, format);
    } catch (const std::bad_alloc&) {
        setError(error, "not enough memory to read the property list");
        return std::nullopt;
    }
}

std::optional<Value> PropertyList::fromData(const Value::Data& bytes, std::string* error, Format* format)
{
    return fromData(bytes.data(), bytes.size(), error, format);
}

std::optional<Value> PropertyList::fromString(const std::string& text, std::string* error, Format* format)
{
    return fromData(text.data(), text.size(), error, format);
}

std::optional<Value> PropertyList::fromFile(const std::string& path, std::string* error, Format* format)
{
    auto bytes = FileManager::readFile(path, kMaximumFileBytes, error);
    if (!bytes) return std::nullopt;
    std::string reason;
    auto value = fromData(*bytes, &reason, format);
    if (!value) setError(error, path + ": " + reason);
    return value;
}

std::optional<Value::Data> PropertyList::toData(const Value& value, Format format, std::string* error)
{
    PlistPtr root = toNode(value, {}, error);
    if (!root) return std::nullopt;
    if (format == Format::XML) {
        // Our own writer: libplist's drops the sign of -0.0.
        std::string xml = plistformat::writeXML(value);
        return Value::Data(xml.begin(), xml.end());
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (bytes == nullptr) {
        setError(error, "cannot encode the property list");
        return std::nullopt;
    }
    Value::Data data(bytes, bytes + length);
    plist_to_bin_free(bytes);
    return data;
}

bool PropertyList::writeFile(const Value& value, const std::string& path, Format format, std::string* error)
{
    auto data = toData(value, format, error);
    if (!data) return false;
    return FileManager::writeAtomically(path, *data, error);
}

bool PropertyList::canStore(const Value& value, std::string* error)
{
    return static_cast<bool>(toNode(value, {}, error));
}

} // namespace base
