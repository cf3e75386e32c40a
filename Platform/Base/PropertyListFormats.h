#pragma once

#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The property-list codecs PropertyList uses where libplist is not safe on hostile input.
namespace base::plistformat {

// Reads a binary property list ("bplist00") with every offset, count and size checked
// against the file, nesting at most `maximumDepth` levels and at most `maximumValues`
// values expanded in all (shared objects count each time they are used).
std::optional<Value> readBinary(const std::uint8_t* bytes, std::size_t size, std::size_t maximumDepth,
                                std::size_t maximumValues, std::string* error);

// The XML property list for value, which PropertyList::canStore has accepted.
std::string writeXML(const Value& value);

} // namespace base::plistformat
