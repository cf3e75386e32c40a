#include "PropertyList.h"

#include "FileManager.h"
#include "PropertyListFormats.h"
#include "UTF8.h"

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

void setError(std::string* error, const std::string& message)
{
    if (error != nullptr) *error = message;
}

std::string describePath(const std::string& path) { return path.empty() ? "the top level" : path; }

// Checks that a value can be stored; false with an error naming where it cannot. One walk
// over the value.
bool checkStorable(const Value& value, const std::string& path, std::string* error, std::size_t depth = 0)
{
    auto refuse = [&](const std::string& why) {
        setError(error, "cannot store " + why + " at " + describePath(path) + " in a property list");
        return false;
    };
    if (depth > PropertyList::kMaximumDepth) return refuse("nesting deeper than " + std::to_string(PropertyList::kMaximumDepth) + " levels");
    switch (value.type()) {
    case Value::Type::Null: return refuse("null");
    case Value::Type::Object: return refuse("an object");
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Double:
    case Value::Type::Data: return true;
    case Value::Type::String: {
        std::string text = value.asString();
        if (text.find('\0') != std::string::npos) return refuse("a string containing NUL");
        if (!isValidUTF8(text)) return refuse("a string that is not valid UTF-8");
        return true;
    }
    case Value::Type::Date: {
        // The range other readers hold dates in: seconds as a signed 32-bit number.
        double seconds = value.asDate().secondsSinceReferenceDate;
        double whole = std::floor(seconds);
        if (!std::isfinite(seconds) || whole < std::numeric_limits<int32_t>::min()
            || whole > std::numeric_limits<int32_t>::max())
            return refuse("a date out of range");
        return true;
    }
    case Value::Type::Array: {
        const auto& elements = value.asArray();
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (!checkStorable(elements[i], path + "/" + std::to_string(i), error, depth + 1)) return false;
        return true;
    }
    case Value::Type::Dictionary: {
        for (const auto& [key, element] : value.asDictionary()) {
            std::string itemPath = path + "/" + key;
            if (key.find('\0') != std::string::npos || !isValidUTF8(key)) {
                setError(error, "cannot store a key containing NUL or invalid UTF-8 at " + describePath(itemPath)
                                    + " in a property list");
                return false;
            }
            if (!checkStorable(element, itemPath, error, depth + 1)) return false;
        }
        return true;
    }
    }
    return refuse("an unknown value");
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
        auto value = plistformat::readBinary(static_cast<const uint8_t*>(bytes), size, kMaximumDepth, maximumValues,
                                             plistformat::kMaximumDictionaryKeys, plistformat::kMaximumArrayElements,
                                             plistformat::kMaximumTotalElements, error);
        if (value && format != nullptr) *format = Format::Binary;
        return value;
    }
    if (!looksLikeXML(text, size)) {
        setError(error, "not a property list");
        return std::nullopt;
    }
    auto value = plistformat::readXML(text, size, kMaximumDepth, plistformat::kMaximumDictionaryKeys,
                                      plistformat::kMaximumArrayElements, plistformat::kMaximumTotalElements, error);
    if (!value) return std::nullopt;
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
    if (!checkStorable(value, {}, error)) return std::nullopt;
    try {
        if (format == Format::XML) {
            std::string xml = plistformat::writeXML(value);
            return Value::Data(xml.begin(), xml.end());
        }
        return plistformat::writeBinary(value);
    } catch (const std::bad_alloc&) {
        setError(error, "not enough memory to write the property list");
        return std::nullopt;
    }
}

bool PropertyList::writeFile(const Value& value, const std::string& path, Format format, std::string* error)
{
    auto data = toData(value, format, error);
    if (!data) return false;
    return FileManager::writeAtomically(path, *data, error);
}

bool PropertyList::canStore(const Value& value, std::string* error)
{
    return checkStorable(value, {}, error);
}

} // namespace base
