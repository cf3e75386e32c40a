#pragma once

#include "Object.h"

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base {

// The one dynamic value: null, bool, integer, double, string, data, date, array,
// dictionary (ordered by key) and object. Copies are cheap: strings are copied, data,
// arrays and dictionaries are shared and copied only when a shared one is changed.
// Typed accessors answer a default instead of failing on the wrong type.
class Value {
public:
    enum class Type { Null, Bool, Integer, Double, String, Data, Date, Array, Dictionary, Object };

    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;
    using Data = std::vector<std::uint8_t>;

    // A point in time as seconds since the reference date 2001-01-01T00:00:00Z.
    struct Date {
        static constexpr double kReferenceDateAsUnixTime = 978307200.0;

        double secondsSinceReferenceDate = 0;

        static Date fromUnixTime(double secondsSince1970);
        static Date fromTimePoint(std::chrono::system_clock::time_point time);
        static Date now();
        double unixTime() const;
        std::chrono::system_clock::time_point timePoint() const;
        // ISO 8601 in UTC, e.g. "2001-01-01T00:00:00Z" (fractions shown when present).
        std::string description() const;

        auto operator<=>(const Date&) const = default;
    };

    Value() = default;
    Value(std::nullptr_t) { }
    // Only a real bool becomes a bool (a pointer or a string literal never does).
    template <typename T>
        requires std::same_as<T, bool>
    Value(T b) : m_type(Type::Bool)
    {
        m_scalar.b = b;
    }
    // Unsigned values beyond the integer range become doubles.
    template <typename T>
        requires(std::integral<T> && !std::same_as<T, bool>)
    Value(T i) : m_type(Type::Integer)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (i > static_cast<T>(INT64_MAX)) {
                m_type = Type::Double;
                m_scalar.d = static_cast<double>(i);
                return;
            }
        }
        m_scalar.i = static_cast<std::int64_t>(i);
    }
    template <std::floating_point T>
    Value(T d) : m_type(Type::Double)
    {
        m_scalar.d = static_cast<double>(d);
    }
    Value(const char* s) : Value(std::string(s != nullptr ? s : "")) { }
    Value(std::string s) : m_type(Type::String), m_heap(std::make_shared<std::string>(std::move(s))) { }
    Value(std::string_view s) : Value(std::string(s)) { }
    Value(Data d) : m_type(Type::Data), m_heap(std::make_shared<Data>(std::move(d))) { }
    Value(Date d) : m_type(Type::Date)
    {
        m_scalar.d = d.secondsSinceReferenceDate;
    }
    Value(Array a) : m_type(Type::Array), m_heap(std::make_shared<Array>(std::move(a))) { }
    Value(Dictionary d) : m_type(Type::Dictionary), m_heap(std::make_shared<Dictionary>(std::move(d))) { }
    template <typename T>
        requires std::derived_from<T, Object>
    Value(std::shared_ptr<T> object)
    {
        if (object) {
            m_type = Type::Object;
            m_heap = std::static_pointer_cast<Object>(std::move(object));
        }
    }

    Type type() const { return m_type; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isObject() const { return type() == Type::Object; }

    // Numbers convert to each other and bools count as 0 and 1; anything else gives the default.
    bool asBool(bool defaultValue = false) const;
    std::int64_t asInt(std::int64_t defaultValue = 0) const;
    double asDouble(double defaultValue = 0) const;
    std::string asString(std::string_view defaultValue = {}) const;
    Date asDate() const; // the reference date when not a date
    Date asDate(Date defaultValue) const;
    // Empty containers when the value has another type.
    const Data& asData() const;
    const Array& asArray() const;
    const Dictionary& asDictionary() const;
    ObjectPtr asObject() const;
    template <typename T>
    std::shared_ptr<T> asObject() const
    {
        return std::dynamic_pointer_cast<T>(asObject());
    }

    // Dictionary lookup: a null value when missing or when this is not a dictionary.
    const Value& operator[](std::string_view key) const;
    bool contains(std::string_view key) const;
    // Array element: a null value when out of range or when this is not an array.
    const Value& at(std::size_t index) const;
    // Elements of an array or entries of a dictionary; 0 otherwise.
    std::size_t count() const;

    // Changing a container. A value of another type becomes an empty container first. A
    // reference from mutableDictionary()/mutableArray() is valid until this value is next
    // copied or changed.
    void set(std::string_view key, Value value);
    void remove(std::string_view key);
    void append(Value value);
    Dictionary& mutableDictionary();
    Array& mutableArray();

    // Same type and contents; integers and doubles compare by numeric value, objects by identity.
    bool operator==(const Value& other) const;

    // Readable debug text: null, true, 42, 2.5, "text", <0a ff>, 2001-01-01T00:00:00Z,
    // [1, 2], {"key": value}, <Object 0x...>.
    std::string description() const;

    static const char* typeName(Type type);

private:
    template <typename T>
    T& heap() const
    {
        return *static_cast<T*>(m_heap.get());
    }
    // Makes the shared container of type T private to this value before a change.
    template <typename T>
    T& unshared(Type type);

    // Scalars live inline; strings, data, containers and objects are shared. Shared storage
    // is never changed in place while another value shares it (copy on write).
    union Scalar {
        std::int64_t i;
        double d; // Double, and Date as seconds since the reference date
        bool b;
    };
    Type m_type = Type::Null;
    Scalar m_scalar{};
    std::shared_ptr<void> m_heap;
};

std::ostream& operator<<(std::ostream& out, const Value& value);

} // namespace base
