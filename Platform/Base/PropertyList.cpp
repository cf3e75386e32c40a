#include "PropertyList.h"

#include "FileManager.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Converts a libplist node into `out`; false with an error for an unknown element.
bool toValue(plist_t node, const std::string& path, std::string* error, Value& out)
{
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
        out = Value(std::move(text));
        return true;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        out = Value(std::string(text != nullptr ? text : "", text != nullptr ? length : 0));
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
            if (!toValue(item, path + "/" + std::to_string(i), error, array.back())) return false;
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
            if (!toValue(item, path + "/" + name, error, element)) {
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
PlistPtr toNode(const Value& value, const std::string& path, std::string* error)
{
    auto refuse = [&](const std::string& why) {
        setError(error, "cannot store " + why + " at " + describePath(path) + " in a property list");
        return PlistPtr();
    };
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
            PlistPtr item = toNode(elements[i], path + "/" + std::to_string(i), error);
            if (!item) return PlistPtr();
            plist_array_append_item(array.get(), item.release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        PlistPtr dictionary(plist_new_dict());
        for (const auto& [key, element] : value.asDictionary()) {
            std::string itemPath = path + "/" + key;
            if (key.find('\0') != std::string::npos) {
                setError(error, "cannot store a key containing NUL at " + describePath(itemPath) + " in a property list");
                return PlistPtr();
            }
            PlistPtr item = toNode(element, itemPath, error);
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

bool isValidScalarText(std::string_view tag, std::string_view text)
{
    text = trimmed(text);
    if (tag == "integer") {
        if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
        if (text.starts_with("0x") || text.starts_with("0X")) {
            text.remove_prefix(2);
            return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
        }
        return isDigits(text, 1);
    }
    if (tag == "real") {
        std::string copy(text); // strtod also takes nan and inf[inity]
        char* end = nullptr;
        std::strtod(copy.c_str(), &end);
        return !copy.empty() && end == copy.c_str() + copy.size();
    }
    if (tag == "date") {
        // YYYY-MM-DDTHH:MM:SSZ
        return text.size() == 20 && isDigits(text.substr(0, 4), 4) && text[4] == '-' && isDigits(text.substr(5, 2), 2)
            && text[7] == '-' && isDigits(text.substr(8, 2), 2) && text[10] == 'T' && isDigits(text.substr(11, 2), 2)
            && text[13] == ':' && isDigits(text.substr(14, 2), 2) && text[16] == ':' && isDigits(text.substr(17, 2), 2)
            && text[19] == 'Z';
    }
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

std::optional<Value> PropertyList::fromData(const void* bytes, std::size_t size, std::string* error, Format* format)
{
    const char* text = static_cast<const char*>(bytes);
    if (size == 0 || text == nullptr) {
        setError(error, "empty property list");
        return std::nullopt;
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        setError(error, "property list too large");
        return std::nullopt;
    }
    auto length = static_cast<uint32_t>(size);
    plist_t root = nullptr;
    Format detected;
    if (plist_is_binary(text, length)) {
        detected = Format::Binary;
        plist_from_bin(text, length, &root);
    } else if (looksLikeXML(text, size)) {
        detected = Format::XML;
        plist_from_xml(text, length, &root);
    } else {
        setError(error, "not a property list");
        return std::nullopt;
    }
    PlistPtr owner(root);
    if (!owner) {
        setError(error, detected == Format::Binary ? "malformed binary property list" : "malformed XML property list");
        return std::nullopt;
    }
    Value value;
    if (!toValue(owner.get(), {}, error, value)) return std::nullopt;
    if (detected == Format::XML) {
        // Every <key> must have become a dictionary entry (no value dropped, no key repeated).
        std::size_t keyCount = 0;
        if (!checkXMLScalars(std::string_view(text, size), keyCount, error)) return std::nullopt;
        if (keyCount != countDictionaryEntries(value)) {
            setError(error, "malformed XML property list: a key without a value or a repeated key");
            return std::nullopt;
        }
    }
    if (format != nullptr) *format = detected;
    return value;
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
    auto bytes = FileManager::readFile(path, error);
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
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::XML) {
        plist_to_xml(root.get(), &bytes, &length);
    } else {
        plist_to_bin(root.get(), &bytes, &length);
    }
    if (bytes == nullptr) {
        setError(error, "cannot encode the property list");
        return std::nullopt;
    }
    Value::Data data(bytes, bytes + length);
    if (format == Format::XML)
        plist_to_xml_free(bytes);
    else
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
