#include "Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <typeinfo>

namespace base {

namespace {

const Value& nullValue()
{
    static const Value value;
    return value;
}

std::string formatDouble(double d)
{
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), d);
    std::string text(buffer, result.ptr);
    // Keep doubles recognisable as such in debug text.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendDescription(std::string& out, const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null: out += "null"; return;
    case Value::Type::Bool: out += value.asBool() ? "true" : "false"; return;
    case Value::Type::Integer: out += std::to_string(value.asInt()); return;
    case Value::Type::Double: out += formatDouble(value.asDouble()); return;
    case Value::Type::String: appendQuoted(out, value.asString()); return;
    case Value::Type::Data: {
        static const char* digits = "0123456789abcdef";
        out += '<';
        const auto& data = value.asData();
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i > 0 && i % 4 == 0) out += ' ';
            out += digits[data[i] >> 4];
            out += digits[data[i] & 0xf];
        }
        out += '>';
        return;
    }
    case Value::Type::Date: out += value.asDate().description(); return;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.asArray()) {
            if (!first) out += ", ";
            first = false;
            appendDescription(out, element);
        }
        out += ']';
        return;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [key, element] : value.asDictionary()) {
            if (!first) out += ", ";
            first = false;
            appendQuoted(out, key);
            out += ": ";
            appendDescription(out, element);
        }
        out += '}';
        return;
    }
    case Value::Type::Object: {
        auto object = value.asObject();
        char address[32];
        std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(object.get()));
        out += '<';
        const auto& target = *object;
        out += typeid(target).name();
        out += ' ';
        out += address;
        out += '>';
        return;
    }
    }
}

} // namespace

// MARK: - Date

Value::Date Value::Date::fromUnixTime(double secondsSince1970)
{
    return Date{secondsSince1970 - kReferenceDateAsUnixTime};
}

Value::Date Value::Date::fromTimePoint(std::chrono::system_clock::time_point time)
{
    auto sinceEpoch = std::chrono::duration<double>(time.time_since_epoch());
    return fromUnixTime(sinceEpoch.count());
}

Value::Date Value::Date::now() { return fromTimePoint(std::chrono::system_clock::now()); }

double Value::Date::unixTime() const { return secondsSinceReferenceDate + kReferenceDateAsUnixTime; }

std::chrono::system_clock::time_point Value::Date::timePoint() const
{
    auto sinceEpoch = std::chrono::duration<double>(unixTime());
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

std::string Value::Date::description() const
{
    double unix = unixTime();
    if (!std::isfinite(unix)) return formatDouble(unix);
    double whole = std::floor(unix);
    double fraction = unix - whole;
    std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[64];
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%S", &parts);
    std::string text = buffer;
    if (fraction > 0) {
        char fractionText[16];
        std::snprintf(fractionText, sizeof(fractionText), "%.6f", fraction);
        std::string digits = fractionText + 1; // ".xxxxxx"
        while (digits.size() > 2 && digits.back() == '0') digits.pop_back();
        if (digits != ".000000" && digits != ".0") text += digits;
    }
    return text + "Z";
}

// MARK: - Typed access

bool Value::asBool(bool defaultValue) const
{
    switch (m_type) {
    case Type::Bool: return m_scalar.b;
    case Type::Integer: return m_scalar.i != 0;
    case Type::Double: return m_scalar.d != 0;
    default: return defaultValue;
    }
}

std::int64_t Value::asInt(std::int64_t defaultValue) const
{
    switch (m_type) {
    case Type::Bool: return m_scalar.b ? 1 : 0;
    case Type::Integer: return m_scalar.i;
    case Type::Double: {
        double d = m_scalar.d;
        if (std::isnan(d)) return defaultValue;
        // Out-of-range doubles saturate instead of overflowing.
        if (d >= 9223372036854775807.0) return INT64_MAX;
        if (d <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<std::int64_t>(d);
    }
    default: return defaultValue;
    }
}

double Value::asDouble(double defaultValue) const
{
    switch (m_type) {
    case Type::Bool: return m_scalar.b ? 1.0 : 0.0;
    case Type::Integer: return static_cast<double>(m_scalar.i);
    case Type::Double: return m_scalar.d;
    default: return defaultValue;
    }
}

std::string Value::asString(std::string_view defaultValue) const
{
    if (m_type == Type::String) return heap<std::string>();
    return std::string(defaultValue);
}

Value::Date Value::asDate() const { return asDate(Date{0}); }

Value::Date Value::asDate(Date defaultValue) const
{
    if (m_type == Type::Date) return Date{m_scalar.d};
    return defaultValue;
}

const Value::Data& Value::asData() const
{
    static const Data empty;
    return m_type == Type::Data ? heap<Data>() : empty;
}

const Value::Array& Value::asArray() const
{
    static const Array empty;
    return m_type == Type::Array ? heap<Array>() : empty;
}

const Value::Dictionary& Value::asDictionary() const
{
    static const Dictionary empty;
    return m_type == Type::Dictionary ? heap<Dictionary>() : empty;
}

ObjectPtr Value::asObject() const
{
    if (m_type == Type::Object) return std::static_pointer_cast<Object>(m_heap);
    return nullptr;
}

// MARK: - Containers

const Value& Value::operator[](std::string_view key) const
{
    const auto& dictionary = asDictionary();
    auto it = dictionary.find(key);
    return it != dictionary.end() ? it->second : nullValue();
}

bool Value::contains(std::string_view key) const
{
    return asDictionary().find(key) != asDictionary().end();
}

const Value& Value::at(std::size_t index) const
{
    const auto& array = asArray();
    return index < array.size() ? array[index] : nullValue();
}

std::size_t Value::count() const
{
    if (isArray()) return asArray().size();
    if (isDictionary()) return asDictionary().size();
    return 0;
}

template <typename T>
T& Value::unshared(Type type)
{
    if (m_type != type) {
        m_type = type;
        m_scalar.i = 0;
        m_heap = std::make_shared<T>();
    } else if (m_heap.use_count() != 1) {
        m_heap = std::make_shared<T>(heap<T>());
    }
    return heap<T>();
}

Value::Dictionary& Value::mutableDictionary() { return unshared<Dictionary>(Type::Dictionary); }

Value::Array& Value::mutableArray() { return unshared<Array>(Type::Array); }

void Value::set(std::string_view key, Value value)
{
    auto& dictionary = mutableDictionary();
    auto it = dictionary.find(key);
    if (it != dictionary.end())
        it->second = std::move(value);
    else
        dictionary.emplace(std::string(key), std::move(value));
}

void Value::remove(std::string_view key)
{
    if (!contains(key)) return;
    auto& dictionary = mutableDictionary();
    dictionary.erase(dictionary.find(key));
}

void Value::append(Value value) { mutableArray().push_back(std::move(value)); }

// MARK: - Comparison and text

bool Value::operator==(const Value& other) const
{
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger()) return asInt() == other.asInt();
        return asDouble() == other.asDouble();
    }
    if (m_type != other.m_type) return false;
    if (m_heap && m_heap == other.m_heap) return true;
    switch (m_type) {
    case Type::Null: return true;
    case Type::Bool: return m_scalar.b == other.m_scalar.b;
    case Type::String: return heap<std::string>() == other.heap<std::string>();
    case Type::Data: return asData() == other.asData();
    case Type::Date: return asDate() == other.asDate();
    case Type::Array: return asArray() == other.asArray();
    case Type::Dictionary: return asDictionary() == other.asDictionary();
    case Type::Object: return asObject() == other.asObject();
    case Type::Integer:
    case Type::Double: break;
    }
    return false;
}

std::string Value::description() const
{
    std::string out;
    appendDescription(out, *this);
    return out;
}

const char* Value::typeName(Type type)
{
    switch (type) {
    case Type::Null: return "null";
    case Type::Bool: return "bool";
    case Type::Integer: return "integer";
    case Type::Double: return "double";
    case Type::String: return "string";
    case Type::Data: return "data";
    case Type::Date: return "date";
    case Type::Array: return "array";
    case Type::Dictionary: return "dictionary";
    case Type::Object: return "object";
    }
    return "unknown";
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << value.description(); }

} // namespace base
