#include "VXSStringsFile.h"

#include "FileManager.h"
#include "UTF8.h"

#include <new>

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : m_text(text) { }

    std::optional<VXSStringsFile::Table> run(std::string* error)
    {
        VXSStringsFile::Table table;
        if (!base::isValidUTF8(m_text)) {
            size_t start = 0;
            int line = 1;
            for (;; ++line) {
                size_t end = m_text.find('\n', start);
                if (!base::isValidUTF8(std::string_view(m_text).substr(start, end == std::string::npos ? end : end - start))
                    || end == std::string::npos)
                    break;
                start = end + 1;
            }
            if (error) *error = "text that is not UTF-8 at line " + std::to_string(line);
            return std::nullopt;
        }
        skipBlanks();
        while (m_pos < m_text.size() && m_error.empty()) {
            std::string key, value;
            if (!quoted(key)) break;
            skipBlanks();
            if (!expect('=')) break;
            skipBlanks();
            if (!quoted(value)) break;
            skipBlanks();
            if (!expect(';')) break;
            table[key] = value;
            skipBlanks();
        }
        if (!m_error.empty()) {
            if (error) *error = m_error;
            return std::nullopt;
        }
        return table;
    }

private:
    void fail(const std::string& what)
    {
        if (m_error.empty())
            m_error = what + " at line " + std::to_string(line());
    }

    int line() const
    {
        int n = 1;
        for (size_t i = 0; i < m_pos && i < m_text.size(); ++i)
            n += m_text[i] == '\n';
        return n;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_pos;
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string::npos) {
                    fail("unterminated comment");
                    m_pos = m_text.size();
                    return;
                }
                m_pos = end + 2;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                size_t end = m_text.find('\n', m_pos);
                m_pos = end == std::string::npos ? m_text.size() : end + 1;
            } else if (m_text.compare(m_pos, 3, "\xEF\xBB\xBF") == 0) {
                m_pos += 3; // byte order mark
            } else {
                return;
            }
        }
    }

    bool expect(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        fail(std::string("expected '") + c + "'");
        return false;
    }

    // Reads the four hex digits of a \U escape.
    bool hexUnit(unsigned& code)
    {
        if (m_pos + 4 > m_text.size()) {
            fail("short \\U escape");
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char h = m_text[m_pos++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= h - '0';
            else if (h >= 'a' && h <= 'f') code |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') code |= h - 'A' + 10;
            else {
                fail("bad \\U escape");
                return false;
            }
        }
        return true;
    }

    // A \U escape, with a following low surrogate escape when it starts a pair.
    bool unicodeEscape(std::string& out)
    {
        unsigned code = 0;
        if (!hexUnit(code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF && (m_text.compare(m_pos, 2, "\\U") == 0 || m_text.compare(m_pos, 2, "\\u") == 0)) {
            m_pos += 2;
            unsigned low = 0;
            if (!hexUnit(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
                fail("unpaired surrogate in \\U escape");
                return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        } else if ((code >= 0xD800 && code <= 0xDFFF) || code == 0) {
            fail("\\U escape of a lone surrogate or NUL");
            return false;
        }
        base::appendUTF8(out, code);
        return true;
    }

    bool quoted(std::string& out)
    {
        if (!expect('"')) return false;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) break;
            char e = m_text[m_pos++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case 'U':
            case 'u':
                if (!unicodeEscape(out)) return false;
                break;
            default:
                fail(std::string("unknown escape \\") + e);
                return false;
            }
        }
        fail("unterminated string");
        return false;
    }

    const std::string& m_text;
    size_t m_pos = 0;
    std::string m_error;
};

} // namespace

std::optional<VXSStringsFile::Table> VXSStringsFile::parse(const std::string& text, std::string* error)
{
    return Parser(text).run(error);
}

std::optional<VXSStringsFile::Table> VXSStringsFile::read(const std::string& path, std::string* error)
{
    auto bytes = base::FileManager::readFile(path, kMaximumFileBytes, error);
    if (!bytes)
        return std::nullopt;
    std::string local;
    std::optional<Table> table;
    try {
        table = parse(std::string(bytes->begin(), bytes->end()), &local);
    } catch (const std::bad_alloc&) {
        local = "not enough memory to read the strings table";
    }
    if (!table && error)
        *error = path + ": " + local;
    return table;
}
