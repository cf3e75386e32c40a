#include "PropertyListFormats.h"

#include <bit>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace base::plistformat {

namespace {

// Lays the value out as numbered objects (children after their container, equal strings
// shared), then writes them, the offset table and the trailer. Every value is visited once
// and every string looked up once in a hash table, so the cost follows the size of the value.
class Writer {
public:
    Value::Data run(const Value& root)
    {
        add(root);
        m_referenceSize = bytesFor(m_objects.size() - 1);
        m_out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::uint64_t> offsets;
        offsets.reserve(m_objects.size());
        for (const auto& object : m_objects) {
            offsets.push_back(m_out.size());
            write(object);
        }
        const std::uint64_t tableStart = m_out.size();
        const std::size_t offsetSize = bytesFor(tableStart);
        for (std::uint64_t offset : offsets) appendBigEndian(offset, offsetSize);
        m_out.insert(m_out.end(), 6, 0);
        m_out.push_back(static_cast<std::uint8_t>(offsetSize));
        m_out.push_back(static_cast<std::uint8_t>(m_referenceSize));
        appendBigEndian(m_objects.size(), 8);
        appendBigEndian(0, 8);
        appendBigEndian(tableStart, 8);
        return std::move(m_out);
    }

private:
    struct Object {
        const Value* value = nullptr;
        const std::string* text = nullptr; // a string or dictionary key, when value is null
        std::vector<std::uint64_t> references; // arrays: elements; dictionaries: keys, then values
    };

    static std::size_t bytesFor(std::uint64_t largest)
    {
        if (largest <= 0xFF) return 1;
        if (largest <= 0xFFFF) return 2;
        if (largest <= 0xFFFFFFFFu) return 4;
        return 8;
    }

    // Equal strings (keys included) are written once.
    std::uint64_t addString(const std::string& text)
    {
        auto [where, added] = m_strings.try_emplace(std::string_view(text), m_objects.size());
        if (added) m_objects.push_back({nullptr, &text, {}});
        return where->second;
    }

    std::uint64_t add(const Value& value)
    {
        if (value.isString()) {
            // A value hands out copies of its text: they are kept while the list is made.
            const std::size_t before = m_objects.size();
            m_texts.push_back(value.asString());
            const std::uint64_t index = addString(m_texts.back());
            if (m_objects.size() == before) m_texts.pop_back(); // the same text was there already
            return index;
        }
        const std::uint64_t index = m_objects.size();
        m_objects.push_back({&value, nullptr, {}});
        if (value.isArray()) {
            std::vector<std::uint64_t> references;
            references.reserve(value.count());
            for (const auto& element : value.asArray()) references.push_back(add(element));
            m_objects[index].references = std::move(references);
        } else if (value.isDictionary()) {
            std::vector<std::uint64_t> references(2 * value.count());
            std::size_t i = 0;
            const std::size_t count = value.count();
            for (const auto& [key, element] : value.asDictionary()) references[i++] = addString(key);
            i = count;
            for (const auto& [key, element] : value.asDictionary()) references[i++] = add(element);
            m_objects[index].references = std::move(references);
        }
        return index;
    }

    void appendBigEndian(std::uint64_t value, std::size_t width)
    {
        for (std::size_t i = width; i-- > 0;) m_out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void marker(std::uint8_t type, std::uint64_t count)
    {
        if (count < 15) {
            m_out.push_back(static_cast<std::uint8_t>(type | count));
            return;
        }
        m_out.push_back(static_cast<std::uint8_t>(type | 0x0F));
        const std::size_t width = bytesFor(count);
        m_out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
        appendBigEndian(count, width);
    }

    void writeString(const std::string& text)
    {
        bool ascii = true;
        for (unsigned char c : text)
            if (c >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            marker(0x50, text.size());
            m_out.insert(m_out.end(), text.begin(), text.end());
            return;
        }
        // UTF-16, big-endian; the text is valid UTF-8 (checked before writing).
        std::vector<std::uint16_t> units;
        units.reserve(text.size());
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
            for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            i += length;
            if (code >= 0x10000) {
                code -= 0x10000;
                units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
                units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                units.push_back(static_cast<std::uint16_t>(code));
            }
        }
        marker(0x60, units.size());
        for (auto unit : units) appendBigEndian(unit, 2);
    }

    void write(const Object& object)
    {
        if (object.text != nullptr) {
            writeString(*object.text);
            return;
        }
        const Value& value = *object.value;
        switch (value.type()) {
        case Value::Type::Bool: m_out.push_back(value.asBool() ? 0x09 : 0x08); return;
        case Value::Type::Integer: {
            const std::int64_t number = value.asInt();
            // Integers of 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
            const std::size_t width = number < 0 ? 8 : bytesFor(static_cast<std::uint64_t>(number));
            m_out.push_back(static_cast<std::uint8_t>(0x10 | std::countr_zero(width)));
            appendBigEndian(static_cast<std::uint64_t>(number), width);
            return;
        }
        case Value::Type::Double:
            m_out.push_back(0x23);
            appendBigEndian(std::bit_cast<std::uint64_t>(value.asDouble()), 8);
            return;
        case Value::Type::Date:
            m_out.push_back(0x33);
            appendBigEndian(std::bit_cast<std::uint64_t>(value.asDate().secondsSinceReferenceDate), 8);
            return;
        case Value::Type::Data: {
            const auto& data = value.asData();
            marker(0x40, data.size());
            m_out.insert(m_out.end(), data.begin(), data.end());
            return;
        }
        case Value::Type::String: return; // written from its text
        case Value::Type::Array:
            marker(0xA0, object.references.size());
            for (auto reference : object.references) appendBigEndian(reference, m_referenceSize);
            return;
        case Value::Type::Dictionary:
            marker(0xD0, object.references.size() / 2);
            for (auto reference : object.references) appendBigEndian(reference, m_referenceSize);
            return;
        case Value::Type::Null:
        case Value::Type::Object: return; // refused before writing
        }
    }

    std::vector<Object> m_objects;
    std::unordered_map<std::string_view, std::uint64_t> m_strings;
    std::deque<std::string> m_texts; // stays in place as it grows
    std::size_t m_referenceSize = 1;
    Value::Data m_out;
};

} // namespace

Value::Data writeBinary(const Value& value)
{
    return Writer().run(value);
}

} // namespace base::plistformat
