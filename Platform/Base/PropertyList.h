#pragma once

#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace base {

// Reads and writes property lists in the XML and binary formats.
//
// Mapping: bool, integer, real (double), string, data, date, array and dictionary map one to
// one; integers above the signed 64-bit range (up to 2^64 - 1) read as doubles; a keyed-archive
// UID reads as {"CF$UID": n}. Null values and objects cannot be stored: writing them is refused
// with an error, as is a string or key containing a NUL character or a date out of range.
//
// Input is untrusted. Malformed input is refused whole with an error; nothing is partially
// read. Besides broken syntax, reading refuses:
//   - nesting deeper than kMaximumDepth arrays and dictionaries (checked before descending);
//   - an array or a dictionary of more than 2^20 elements or keys, or more than 2^22 array
//     elements and dictionary entries in the whole list (PropertyListFormats.h);
//   - a binary list that expands to more than kValuesPerByte values per byte of the file
//     (shared objects count each time they are used);
//   - strings and keys that are not valid UTF-8 (XML), not 7-bit ASCII or valid UTF-16
//     (binary), or that contain NUL; such text is never replaced, the list is refused;
//   - integers outside -2^63 .. 2^64 - 1, and dates that name no real time (month 13, hour 25);
//   - binary objects whose offsets point outside the object area (into the header, say).
// Writing refuses the same text (invalid UTF-8, NUL) and nesting, so what is written reads back.
//
// A file larger than kMaximumFileBytes is refused before any of it is read, and running out
// of memory while reading or parsing is an error like any other (the process goes on).
class PropertyList {
public:
    enum class Format { XML, Binary };

    static constexpr std::size_t kMaximumDepth = 512;
    static constexpr std::size_t kValuesPerByte = 32;
    // 256 MiB: far above any settings, preset, pack or history file this system writes.
    static constexpr std::uint64_t kMaximumFileBytes = std::uint64_t(256) << 20;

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
