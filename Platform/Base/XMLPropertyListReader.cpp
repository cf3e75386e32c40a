#include "PropertyListFormats.h"

#include "UTF8.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace base::plistformat {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'
        || c == ':';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int number(std::string_view digits)
{
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// YYYY-MM-DDTHH:MM:SSZ naming a real time (no month 13, February 30 or hour 25), as seconds
// since the reference date.
bool parseDate(std::string_view text, double& seconds)
{
    if (text.size() != 20 || !isDigits(text.substr(0, 4)) || text[4] != '-' || !isDigits(text.substr(5, 2)) || text[7] != '-'
        || !isDigits(text.substr(8, 2)) || text[10] != 'T' || !isDigits(text.substr(11, 2)) || text[13] != ':'
        || !isDigits(text.substr(14, 2)) || text[16] != ':' || !isDigits(text.substr(17, 2)) || text[19] != 'Z')
        return false;
    const int year = number(text.substr(0, 4));
    const int month = number(text.substr(5, 2));
    const int day = number(text.substr(8, 2));
    const int hour = number(text.substr(11, 2));
    const int minute = number(text.substr(14, 2));
    const int second = number(text.substr(17, 2));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    const std::int64_t unix = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400
        + hour * 3600 + minute * 60 + second;
    seconds = static_cast<double>(unix) - Value::Date::kReferenceDateAsUnixTime;
    return true;
}

// An integer a Value can hold: -2^63 .. 2^64 - 1 in decimal or 0x hexadecimal; above the
// signed range it becomes a double.
bool parseInteger(std::string_view text, Value& out)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    unsigned __int128 magnitude = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (magnitude > std::numeric_limits<std::uint64_t>::max()) return false;
    }
    if (negative) {
        if (magnitude > (unsigned __int128)(std::uint64_t(1) << 63)) return false;
        out = Value(static_cast<std::int64_t>(-static_cast<__int128>(magnitude)));
    } else {
        out = Value(static_cast<std::uint64_t>(magnitude)); // above the signed range: a double
    }
    return true;
}

bool parseReal(std::string_view text, Value& out)
{
    std::string copy(text); // strtod also takes nan and inf[inity]
    if (copy.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    out = Value(value);
    return true;
}

bool parseBase64(std::string_view text, Value::Data& out)
{
    out.clear();
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    bool padded = false;
    for (char c : text) {
        int sextet;
        if (c >= 'A' && c <= 'Z') sextet = c - 'A';
        else if (c >= 'a' && c <= 'z') sextet = c - 'a' + 26;
        else if (c >= '0' && c <= '9') sextet = c - '0' + 52;
        else if (c == '+') sextet = 62;
        else if (c == '/') sextet = 63;
        else if (c == '=') {
            padded = true;
            continue;
        } else if (isBlank(c)) continue;
        else return false;
        if (padded) return false; // text after the padding
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
    else if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    } else if (count == 1) return false;
    return true;
}

// A single pass over the text: every element is read once and every value built once, so
// the cost follows the size of the input.
class Reader {
public:
    Reader(const char* bytes, std::size_t size, std::size_t maximumDepth, std::size_t maximumKeys,
           std::size_t maximumElements, std::size_t maximumTotal)
        : m_at(bytes), m_end(bytes + size), m_maximumDepth(maximumDepth), m_maximumKeys(maximumKeys),
          m_maximumElements(maximumElements), m_maximumTotal(maximumTotal)
    {
    }

    std::optional<Value> run(std::string* error)
    {
        Value root;
        if (readDocument(root)) return root;
        if (error != nullptr) *error = "malformed XML property list: " + m_error;
        return std::nullopt;
    }

private:
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    // Records the first error with where it happened (the path names keys and indices).
    bool fail(std::string message)
    {
        if (!m_error.empty()) return false;
        m_error = std::move(message);
        if (!m_path.empty()) {
            m_error += " at ";
            for (const auto& part : m_path)
                m_error += "/" + (part.key.data() != nullptr ? std::string(part.key) : std::to_string(part.index));
        }
        return false;
    }

    std::size_t left() const { return static_cast<std::size_t>(m_end - m_at); }
    bool startsWith(std::string_view text) const { return left() >= text.size() && std::memcmp(m_at, text.data(), text.size()) == 0; }

    // Moves past the next occurrence of text; false when there is none.
    bool skipPast(std::string_view text)
    {
        std::string_view rest(m_at, left());
        const std::size_t found = rest.find(text);
        if (found == std::string_view::npos) return false;
        m_at += found + text.size();
        return true;
    }

    // Whitespace, comments and processing instructions between elements.
    bool skipMisc()
    {
        for (;;) {
            while (m_at < m_end && isBlank(*m_at)) ++m_at;
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return fail("an unclosed comment");
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return fail("an unclosed processing instruction");
            } else {
                return true;
            }
        }
    }

    bool readTag(Tag& tag)
    {
        if (m_at >= m_end || *m_at != '<') return fail(m_at >= m_end ? "unexpected end" : "text where an element belongs");
        ++m_at;
        tag = Tag();
        if (m_at < m_end && *m_at == '/') {
            tag.closing = true;
            ++m_at;
        }
        const char* start = m_at;
        while (m_at < m_end && isNameCharacter(*m_at)) ++m_at;
        tag.name = std::string_view(start, static_cast<std::size_t>(m_at - start));
        if (tag.name.empty()) return fail("an element without a name");
        // Attributes are skipped; quoted values may hold '>'.
        while (m_at < m_end && *m_at != '>') {
            if (*m_at == '"' || *m_at == '\'') {
                const char quote = *m_at++;
                while (m_at < m_end && *m_at != quote) ++m_at;
                if (m_at >= m_end) break;
            } else if (*m_at == '<') {
                return fail("a broken element <" + std::string(tag.name) + ">");
            }
            ++m_at;
        }
        if (m_at >= m_end) return fail("unexpected end in <" + std::string(tag.name) + ">");
        tag.empty = m_at[-1] == '/' && !tag.closing;
        ++m_at;
        return true;
    }

    bool readEndTag(std::string_view name)
    {
        Tag tag;
        if (!readTag(tag)) return false;
        if (!tag.closing || tag.name != name) return fail("<" + std::string(name) + "> is not closed");
        return true;
    }

    // The text of an element up to its end tag, entities and CDATA sections resolved.
    bool readText(std::string_view name, std::string& out)
    {
        out.clear();
        for (;;) {
            const char* start = m_at;
            while (m_at < m_end && *m_at != '<' && *m_at != '&') ++m_at;
            out.append(start, static_cast<std::size_t>(m_at - start));
            if (m_at >= m_end) return fail("unexpected end in <" + std::string(name) + ">");
            if (*m_at == '&') {
                if (!readReference(out)) return false;
            } else if (startsWith("<![CDATA[")) {
                m_at += 9;
                const char* cdata = m_at;
                if (!skipPast("]]>")) return fail("an unclosed CDATA section");
                out.append(cdata, static_cast<std::size_t>(m_at - 3 - cdata));
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return fail("an unclosed comment");
            } else {
                return readEndTag(name);
            }
        }
    }

    bool readReference(std::string& out)
    {
        std::string_view rest(m_at, std::min<std::size_t>(left(), 16));
        const std::size_t semicolon = rest.find(';');
        if (semicolon == std::string_view::npos) return fail("a broken entity reference");
        const std::string_view entity = rest.substr(1, semicolon - 1);
        m_at += semicolon + 1;
        if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "amp") out += '&';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else if (entity.size() >= 2 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty()) return fail("a broken character reference");
            char32_t code = 0;
            for (char c : digits) {
                const int digit = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f'       ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                                        : -1;
                if (digit < 0) return fail("a broken character reference");
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
                if (code > 0x10FFFF) return fail("a character reference beyond Unicode");
            }
            if (code == 0) return fail("a string or key containing NUL");
            if (code >= 0xD800 && code <= 0xDFFF) return fail("a character reference to a surrogate");
            appendUTF8(out, code);
        } else {
            return fail("an unknown entity &" + std::string(entity) + ";");
        }
        return true;
    }

    bool checkText(const std::string& text)
    {
        if (text.find('\0') != std::string::npos) return fail("a string or key containing NUL");
        if (!isValidUTF8(text)) return fail("a string or key that is not valid UTF-8");
        return true;
    }

    bool readDocument(Value& root)
    {
        if (left() >= 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0) m_at += 3;
        if (!skipMisc()) return false;
        if (startsWith("<!DOCTYPE")) {
            // A document type may only name the property-list type: no internal subset, so
            // no entity can be declared.
            while (m_at < m_end && *m_at != '>' && *m_at != '[') ++m_at;
            if (m_at >= m_end) return fail("an unclosed document type");
            if (*m_at == '[') return fail("a document type with declarations of its own");
            ++m_at;
            if (!skipMisc()) return false;
        }
        if (startsWith("<plist") && left() > 6 && !isNameCharacter(m_at[6])) {
            Tag plist;
            if (!readTag(plist)) return false;
            if (plist.empty) return fail("no value");
            if (!skipMisc()) return false;
            if (startsWith("</")) return fail("no value");
            if (!readValue(root, 0) || !skipMisc() || !readEndTag("plist")) return false;
        } else if (!readValue(root, 0)) {
            return false;
        }
        if (!skipMisc()) return false;
        if (m_at != m_end) return fail("something after the value");
        return true;
    }

    bool readValue(Value& out, std::size_t depth)
    {
        Tag tag;
        if (!readTag(tag)) return false;
        if (tag.closing) return fail("an unexpected </" + std::string(tag.name) + ">");
        const std::string_view name = tag.name;
        if (name == "dict" || name == "array") {
            if (depth + 1 > m_maximumDepth)
                return fail("nested deeper than " + std::to_string(m_maximumDepth) + " levels");
            return name == "dict" ? readDictionary(tag, out, depth + 1) : readArray(tag, out, depth + 1);
        }
        if (name == "true" || name == "false") {
            if (!tag.empty && !readEndTag(name)) return false;
            out = Value(name == "true");
            return true;
        }
        if (name != "string" && name != "integer" && name != "real" && name != "date" && name != "data")
            return fail("an unknown element <" + std::string(name) + ">");
        m_text.clear();
        if (!tag.empty && !readText(name, m_text)) return false;
        if (name == "string") {
            if (!checkText(m_text)) return false;
            out = Value(m_text);
            return true;
        }
        if (name == "data") {
            Value::Data bytes;
            if (!parseBase64(m_text, bytes)) return fail("bad <data>");
            out = Value(std::move(bytes));
            return true;
        }
        const std::string_view text = trimmed(m_text);
        const std::string shown(text.substr(0, std::min<std::size_t>(text.size(), 40)));
        if (name == "integer") {
            if (!parseInteger(text, out)) return fail(tag.empty ? "empty <integer>" : "bad <integer> \"" + shown + "\"");
            return true;
        }
        if (name == "real") {
            if (!parseReal(text, out)) return fail(tag.empty ? "empty <real>" : "bad <real> \"" + shown + "\"");
            return true;
        }
        double seconds = 0;
        if (!parseDate(text, seconds)) return fail(tag.empty ? "empty <date>" : "bad <date> \"" + shown + "\"");
        out = Value(Value::Date{seconds});
        return true;
    }

    // One more array element or dictionary entry in the list, within the cap on them all.
    bool countElement()
    {
        if (++m_elements <= m_maximumTotal) return true;
        return fail("more than " + std::to_string(m_maximumTotal) + " array elements and dictionary entries in all");
    }

    bool readArray(const Tag& open, Value& out, std::size_t depth)
    {
        Value::Array array;
        if (!open.empty) {
            for (;;) {
                if (!skipMisc()) return false;
                if (startsWith("</")) {
                    if (!readEndTag("array")) return false;
                    break;
                }
                if (array.size() >= m_maximumElements)
                    return fail("an array with more than " + std::to_string(m_maximumElements) + " elements");
                if (!countElement()) return false;
                m_path.push_back({{}, array.size()});
                array.emplace_back();
                if (!readValue(array.back(), depth)) return false;
                m_path.pop_back();
            }
        }
        out = Value(std::move(array));
        return true;
    }

    bool readDictionary(const Tag& open, Value& out, std::size_t depth)
    {
        Value::Dictionary dictionary;
        if (!open.empty) {
            for (;;) {
                if (!skipMisc()) return false;
                if (startsWith("</")) {
                    if (!readEndTag("dict")) return false;
                    break;
                }
                Tag key;
                if (!readTag(key)) return false;
                if (key.closing || key.name != "key") return fail("a value without a key");
                std::string name;
                if (!key.empty && !readText("key", name)) return false;
                if (!checkText(name)) return false;
                if (dictionary.size() >= m_maximumKeys)
                    return fail("a dictionary with more than " + std::to_string(m_maximumKeys) + " keys");
                if (!countElement()) return false;
                if (!skipMisc()) return false;
                if (startsWith("</")) return fail("a key without a value");
                m_path.push_back({name, 0});
                Value element;
                if (!readValue(element, depth)) return false;
                m_path.pop_back();
                // Keys written by a property-list writer come in order, so the hint at the
                // end makes each insertion constant time.
                const std::size_t before = dictionary.size();
                dictionary.try_emplace(dictionary.end(), std::move(name), std::move(element));
                if (dictionary.size() == before) return fail("a repeated key");
            }
        }
        out = Value(std::move(dictionary));
        return true;
    }

    const char* m_at;
    const char* m_end;
    std::size_t m_maximumDepth;
    std::size_t m_maximumKeys;
    std::size_t m_maximumElements;
    std::size_t m_maximumTotal;
    std::size_t m_elements = 0;
    // Where the reader is, for the error: a key, or an index when key is null.
    struct PathPart {
        std::string_view key;
        std::size_t index = 0;
    };
    std::vector<PathPart> m_path;
    std::string m_text;
    std::string m_error;
};

} // namespace

std::optional<Value> readXML(const char* bytes, std::size_t size, std::size_t maximumDepth, std::size_t maximumKeys,
                             std::size_t maximumElements, std::size_t maximumTotal, std::string* error)
{
    return Reader(bytes, size, maximumDepth, maximumKeys, maximumElements, maximumTotal).run(error);
}

} // namespace base::plistformat
