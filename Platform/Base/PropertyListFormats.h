#pragma once

#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The property-list codecs PropertyList uses where libplist is not safe on hostile input.
namespace base::plistformat {

// A dictionary holds at most this many keys (1 048 576, more than any file of this system
// holds): a binary one is refused from its count before any entry is read, an XML one at
// the first key past the cap. With every byte read once and no step looking back through
// what was read, reading costs time and memory in step with the size of the list.
constexpr std::size_t kMaximumDictionaryKeys = std::size_t(1) << 20;
// An array holds at most this many elements, capped as dictionaries are: a binary one is
// refused from its count, an XML one at the first element past the cap.
constexpr std::size_t kMaximumArrayElements = std::size_t(1) << 20;
// A whole list holds at most this many array elements and dictionary entries together
// (4 194 304), at every depth, shared binary objects counted each time they are used: many
// arrays each under their own cap cannot add up to a list that takes minutes and gigabytes to
// build. A binary list is refused from the counts its arrays and dictionaries declare, before
// any of them is read, when those alone pass the cap; else, as an XML one, at the first
// element past it.
constexpr std::size_t kMaximumTotalElements = std::size_t(1) << 22;

// Reads a binary property list ("bplist00") with every offset, count and size checked
// against the file, nesting at most `maximumDepth` levels and at most `maximumValues`
// values expanded in all (shared objects count each time they are used), at most
// `maximumKeys` keys in one dictionary, `maximumElements` elements in one array and
// `maximumTotal` array elements and dictionary entries in the whole list.
std::optional<Value> readBinary(const std::uint8_t* bytes, std::size_t size, std::size_t maximumDepth,
                                std::size_t maximumValues, std::size_t maximumKeys, std::size_t maximumElements,
                                std::size_t maximumTotal, std::string* error);

// Reads an XML property list in one pass: strict (a malformed value, an unknown element or
// entity, a key without a value or a repeated key refuses the whole list), nesting at most
// `maximumDepth` levels, at most `maximumKeys` keys in one dictionary, `maximumElements`
// elements in one array and `maximumTotal` array elements and dictionary entries in the
// whole list. Strings and keys must be valid UTF-8 without NUL.
std::optional<Value> readXML(const char* bytes, std::size_t size, std::size_t maximumDepth, std::size_t maximumKeys,
                             std::size_t maximumElements, std::size_t maximumTotal, std::string* error);

// The XML property list for value, which PropertyList::canStore has accepted.
std::string writeXML(const Value& value);

// The binary property list ("bplist00") for value, which PropertyList::canStore has
// accepted; equal strings are stored once.
Value::Data writeBinary(const Value& value);

} // namespace base::plistformat
