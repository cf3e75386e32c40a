#include "PropertyListFormats.h"

#include "UTF8.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace base::plistformat {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size, std::size_t maximumDepth, std::size_t maximumValues,
           std::size_t maximumKeys, std::size_t maximumElements, std::size_t maximumTotal)
        : m_bytes(bytes), m_size(size), m_maximumDepth(maximumDepth), m_maximumValues(maximumValues),
          m_maximumKeys(maximumKeys), m_maximumElements(maximumElements), m_maximumTotal(maximumTotal)
    {
    }

    std::optional<Value> run(std::string* error)
    {
        Value root;
        if (readTrailer() && checkDeclaredTotal() && readObject(m_topObject, 0, root)) return root;
        if (error != nullptr) *error = "malformed binary property list: " + m_error;
        return std::nullopt;
    }

private:
    bool fail(std::string message)
    {
        if (m_error.empty()) m_error = std::move(message);
        return false;
    }

    std::uint64_t bigEndian(std::size_t at, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = (value << 8) | m_bytes[at + i];
        return value;
    }

    bool readTrailer()
    {
        if (m_size < kHeaderSize + kTrailerSize + 1 || std::memcmp(m_bytes, "bplist00", kHeaderSize) != 0)
            return fail("no header or trailer");
        const std::size_t trailer = m_size - kTrailerSize;
        m_offsetSize = m_bytes[trailer + 6];
        m_referenceSize = m_bytes[trailer + 7];
        const std::uint64_t objectCount = bigEndian(trailer + 8, 8);
        m_topObject = bigEndian(trailer + 16, 8);
        const std::uint64_t tableStart = bigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
            return fail("bad offset or reference size");
        if (objectCount == 0 || m_topObject >= objectCount) return fail("bad object count or top object");
        if (tableStart < kHeaderSize + 1 || tableStart > trailer) return fail("offset table outside the file");
        if (objectCount > (trailer - tableStart) / m_offsetSize) return fail("offset table longer than the file");
        if (m_referenceSize < 8 && objectCount - 1 > (std::uint64_t(1) << (8 * m_referenceSize)) - 1)
            return fail("more objects than references can name");
        m_objectCount = objectCount;
        m_tableStart = static_cast<std::size_t>(tableStart);
        return true;
    }

    bool failTotal()
    {
        return fail("more than " + std::to_string(m_maximumTotal) + " array elements and dictionary entries in all");
    }

    // The counts every array and dictionary in the object table declares, added up before any
    // of them is read: a list whose objects alone pass the cap is refused at once. Objects
    // this cannot make sense of are left to the reading, which refuses them when it meets them.
    bool checkDeclaredTotal()
    {
        std::uint64_t total = 0;
        for (std::uint64_t index = 0; index < m_objectCount; ++index) {
            const std::uint64_t at = bigEndian(m_tableStart + static_cast<std::size_t>(index) * m_offsetSize, m_offsetSize);
            if (at < kHeaderSize || at >= m_tableStart) continue;
            std::size_t next = static_cast<std::size_t>(at);
            const std::uint8_t marker = m_bytes[next++];
            const std::uint8_t type = marker >> 4;
            if (type != 0xA && type != 0xC && type != 0xD) continue;
            std::uint64_t length = 0;
            const std::string before = m_error;
            if (!count(next, marker, length)) {
                m_error = before;
                continue;
            }
            const std::uint64_t references = type == 0xD ? 2 : 1;
            if (length > m_tableStart || !fits(next, length * references * m_referenceSize)) continue;
            total += length;
            if (total > m_maximumTotal) return failTotal();
        }
        return true;
    }

    // One more array or dictionary of `length` entries in the list, within the cap on them all.
    bool countElements(std::uint64_t length)
    {
        if (length > m_maximumTotal - m_elements) return failTotal();
        m_elements += static_cast<std::size_t>(length);
        return true;
    }

    // The object's offset, which must lie between the header and the offset table.
    bool objectOffset(std::uint64_t index, std::size_t& offset)
    {
        if (index >= m_objectCount) return fail("reference to object " + std::to_string(index) + " of " + std::to_string(m_objectCount));
        std::uint64_t at = bigEndian(m_tableStart + static_cast<std::size_t>(index) * m_offsetSize, m_offsetSize);
        if (at < kHeaderSize || at >= m_tableStart) return fail("object offset outside the object area");
        offset = static_cast<std::size_t>(at);
        return true;
    }

    // True when `length` bytes from `at` lie inside the object area.
    bool fits(std::size_t at, std::uint64_t length) const { return at <= m_tableStart && length <= m_tableStart - at; }

    // The element count of a marker: its low nibble, or an integer object after it.
    bool count(std::size_t& at, std::uint8_t marker, std::uint64_t& result)
    {
        result = marker & 0x0F;
        if (result != 0x0F) return true;
        if (!fits(at, 1)) return fail("count beyond the object area");
        std::uint8_t intMarker = m_bytes[at++];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) return fail("bad count");
        std::size_t width = std::size_t(1) << (intMarker & 0x0F);
        if (!fits(at, width)) return fail("count beyond the object area");
        result = bigEndian(at, width);
        at += width;
        return true;
    }

    bool readString(std::size_t at, std::uint8_t marker, std::string& out)
    {
        std::uint64_t length = 0;
        if (!count(at, marker, length)) return false;
        if ((marker & 0xF0) == 0x50) {
            if (!fits(at, length)) return fail("string beyond the object area");
            out.assign(reinterpret_cast<const char*>(m_bytes + at), static_cast<std::size_t>(length));
            for (unsigned char c : out)
                if (c >= 0x80) return fail("an ASCII string with a byte above 127");
        } else {
            if (length > m_tableStart / 2 || !fits(at, length * 2)) return fail("string beyond the object area");
            out.clear();
            for (std::size_t i = 0; i < length; ++i) {
                char32_t unit = static_cast<char32_t>(bigEndian(at + 2 * i, 2));
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
                    char32_t low = static_cast<char32_t>(bigEndian(at + 2 * (i + 1), 2));
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        ++i;
                        continue;
                    }
                }
                if (unit >= 0xD800 && unit <= 0xDFFF) return fail("a string with an unpaired surrogate");
                appendUTF8(out, unit);
            }
        }
        if (out.find('\0') != std::string::npos) return fail("a string or key containing NUL");
        return true;
    }

    bool readObject(std::uint64_t index, std::size_t depth, Value& out)
    {
        if (depth > m_maximumDepth) return fail("nested deeper than " + std::to_string(m_maximumDepth) + " levels");
        if (++m_values > m_maximumValues) return fail("expands to more than " + std::to_string(m_maximumValues) + " values");
        std::size_t at = 0;
        if (!objectOffset(index, at)) return false;
        const std::uint8_t marker = m_bytes[at++];
        const std::uint8_t low = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                out = Value(marker == 0x09);
                return true;
            }
            return fail("null or fill object");
        case 0x1: {
            if (low > 4) return fail("bad integer width");
            std::size_t width = std::size_t(1) << low;
            if (!fits(at, width)) return fail("integer beyond the object area");
            if (width == 16) {
                // 128 bits: what fits in 64 bits, signed or unsigned, is accepted.
                std::uint64_t high = bigEndian(at, 8);
                std::uint64_t value = bigEndian(at + 8, 8);
                if (high == 0)
                    out = Value(value); // above the signed range this becomes a double
                else if (high == ~std::uint64_t(0) && (value >> 63) != 0)
                    out = Value(static_cast<std::int64_t>(value));
                else
                    return fail("integer beyond 64 bits");
                return true;
            }
            // Integers of 8 bytes are signed; narrower ones are not, and fit either way.
            out = Value(static_cast<std::int64_t>(bigEndian(at, width)));
            return true;
        }
        case 0x2: {
            if (low != 2 && low != 3) return fail("bad real width");
            std::size_t width = std::size_t(1) << low;
            if (!fits(at, width)) return fail("real beyond the object area");
            std::uint64_t bits = bigEndian(at, width);
            out = width == 4 ? Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits))))
                             : Value(std::bit_cast<double>(bits));
            return true;
        }
        case 0x3: {
            if (marker != 0x33 || !fits(at, 8)) return fail("bad date");
            double seconds = std::bit_cast<double>(bigEndian(at, 8));
            if (!std::isfinite(seconds)) return fail("a date that is not a finite number");
            out = Value(Value::Date{seconds});
            return true;
        }
        case 0x4: {
            std::uint64_t length = 0;
            if (!count(at, marker, length)) return false;
            if (!fits(at, length)) return fail("data beyond the object area");
            out = Value(Value::Data(m_bytes + at, m_bytes + at + length));
            return true;
        }
        case 0x5:
        case 0x6: {
            std::string text;
            if (!readString(at, marker, text)) return false;
            out = Value(std::move(text));
            return true;
        }
        case 0x8: {
            std::size_t width = std::size_t(low) + 1;
            if (width > 8 || !fits(at, width)) return fail("bad UID");
            out = Value(Value::Dictionary{{"CF$UID", Value(bigEndian(at, width))}});
            return true;
        }
        case 0xA:
        case 0xC: {
            std::uint64_t length = 0;
            if (!count(at, marker, length)) return false;
            if (length > m_maximumElements)
                return fail("an array with more than " + std::to_string(m_maximumElements) + " elements");
            if (length > m_tableStart || !fits(at, length * m_referenceSize)) return fail("array beyond the object area");
            if (!countElements(length)) return false;
            Value::Array array;
            array.reserve(static_cast<std::size_t>(length));
            for (std::uint64_t i = 0; i < length; ++i) {
                array.emplace_back();
                if (!readObject(bigEndian(at + static_cast<std::size_t>(i) * m_referenceSize, m_referenceSize), depth + 1,
                                array.back()))
                    return false;
            }
            out = Value(std::move(array));
            return true;
        }
        case 0xD: {
            std::uint64_t length = 0;
            if (!count(at, marker, length)) return false;
            if (length > m_maximumKeys)
                return fail("a dictionary with more than " + std::to_string(m_maximumKeys) + " keys");
            if (length > m_tableStart || !fits(at, length * 2 * m_referenceSize)) return fail("dictionary beyond the object area");
            if (!countElements(length)) return false;
            const std::size_t values = at + static_cast<std::size_t>(length) * m_referenceSize;
            Value::Dictionary dictionary;
            for (std::uint64_t i = 0; i < length; ++i) {
                std::size_t keyAt = 0;
                if (!objectOffset(bigEndian(at + static_cast<std::size_t>(i) * m_referenceSize, m_referenceSize), keyAt))
                    return false;
                if (++m_values > m_maximumValues)
                    return fail("expands to more than " + std::to_string(m_maximumValues) + " values");
                const std::uint8_t keyMarker = m_bytes[keyAt];
                if ((keyMarker >> 4) != 0x5 && (keyMarker >> 4) != 0x6) return fail("a dictionary key that is not a string");
                std::string key;
                if (!readString(keyAt + 1, keyMarker, key)) return false;
                Value element;
                if (!readObject(bigEndian(values + static_cast<std::size_t>(i) * m_referenceSize, m_referenceSize), depth + 1,
                                element))
                    return false;
                if (!dictionary.emplace(std::move(key), std::move(element)).second) return fail("a repeated dictionary key");
            }
            out = Value(std::move(dictionary));
            return true;
        }
        default: return fail("unknown object type");
        }
    }

    const std::uint8_t* m_bytes;
    std::size_t m_size;
    std::size_t m_maximumDepth;
    std::size_t m_maximumValues;
    std::size_t m_maximumKeys;
    std::size_t m_maximumElements;
    std::size_t m_maximumTotal;
    std::size_t m_elements = 0;
    std::size_t m_offsetSize = 0;
    std::size_t m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::size_t m_tableStart = 0;
    std::size_t m_values = 0;
    std::string m_error;
};

} // namespace

std::optional<Value> readBinary(const std::uint8_t* bytes, std::size_t size, std::size_t maximumDepth,
                                std::size_t maximumValues, std::size_t maximumKeys, std::size_t maximumElements,
                                std::size_t maximumTotal, std::string* error)
{
    return Reader(bytes, size, maximumDepth, maximumValues, maximumKeys, maximumElements, maximumTotal).run(error);
}

} // namespace base::plistformat
