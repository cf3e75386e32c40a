#pragma once

#include "Value.h"

#include <cstddef>
#include <optional>
#include <string>

namespace base {

// Reads and writes property lists in the XML and binary formats.
//
// Mapping: bool, integer, real (double), string, data, date, array and dictionary map one to
// one; integers above the signed 64-bit range read as doubles; a keyed-archive UID reads as
// {"CF$UID": n}. Null values and objects cannot be stored: writing them is refused with an
// error, as is a string or key containing a NUL character or a date out of range.
// Malformed input is refused whole with an error; nothing is partially read.
class PropertyList {
public:
    enum class Format { XML, Binary };

    // The format is detected from the bytes; `format`, when given, tells which it was.
    static std::optional<Value> fromData(const void* bytes, std::size_t size, std::string* error = nullptr,
                                         Format* format = nullptr);
    static std::optional<Value> fromData(const Value::Data& bytes, std::string* error = nullptr,
                                         Format* format = nullptr);
    static std::optional<Value> fromString(const std::string& text, std::string* error = nullptr,
                                           Format* format = nullptr);
    static std::optional<Value> fromFile(const std::string& path, std::string* error = nullptr,
                                         Format* format = nullptr);

    static std::optional<Value::Data> toData(const Value& value, Format format, std::string* error = nullptr);
    // Written atomically: the file holds either its old or its new content.
    static bool writeFile(const Value& value, const std::string& path, Format format, std::string* error = nullptr);

    // True when `value` (and everything inside it) can be stored in a property list.
    static bool canStore(const Value& value, std::string* error = nullptr);
};

} // namespace base
