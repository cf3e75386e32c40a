#include "PropertyListFormats.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace base::plistformat {

namespace {

void indent(std::string& out, std::size_t depth) { out.append(depth, '\t'); }

void appendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

// Shortest text that reads back as the same double, the sign of zero included.
void appendReal(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-infinity" : "+infinity";
        return;
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void appendBase64(std::string& out, const Value::Data& data, std::size_t depth)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t chunk = std::uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) chunk |= std::uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) chunk |= data[i + 2];
        encoded += alphabet[(chunk >> 18) & 63];
        encoded += alphabet[(chunk >> 12) & 63];
        encoded += i + 1 < data.size() ? alphabet[(chunk >> 6) & 63] : '=';
        encoded += i + 2 < data.size() ? alphabet[chunk & 63] : '=';
    }
    for (std::size_t i = 0; i < encoded.size(); i += 68) {
        indent(out, depth);
        out.append(encoded, i, 68);
        out += '\n';
    }
}

void appendDate(std::string& out, double secondsSinceReferenceDate)
{
    auto unix = static_cast<std::time_t>(std::floor(secondsSinceReferenceDate + Value::Date::kReferenceDateAsUnixTime));
    std::tm parts{};
    gmtime_r(&unix, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    out += buffer;
}

void appendValue(std::string& out, const Value& value, std::size_t depth)
{
    indent(out, depth);
    switch (value.type()) {
    case Value::Type::Bool: out += value.asBool() ? "<true/>\n" : "<false/>\n"; return;
    case Value::Type::Integer: out += "<integer>" + std::to_string(value.asInt()) + "</integer>\n"; return;
    case Value::Type::Double:
        out += "<real>";
        appendReal(out, value.asDouble());
        out += "</real>\n";
        return;
    case Value::Type::String:
        out += "<string>";
        appendEscaped(out, value.asString());
        out += "</string>\n";
        return;
    case Value::Type::Data:
        if (value.asData().empty()) {
            out += "<data></data>\n";
            return;
        }
        out += "<data>\n";
        appendBase64(out, value.asData(), depth);
        indent(out, depth);
        out += "</data>\n";
        return;
    case Value::Type::Date:
        out += "<date>";
        appendDate(out, value.asDate().secondsSinceReferenceDate);
        out += "</date>\n";
        return;
    case Value::Type::Array:
        if (value.asArray().empty()) {
            out += "<array/>\n";
            return;
        }
        out += "<array>\n";
        for (const auto& element : value.asArray()) appendValue(out, element, depth + 1);
        indent(out, depth);
        out += "</array>\n";
        return;
    case Value::Type::Dictionary:
        if (value.asDictionary().empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (const auto& [key, element] : value.asDictionary()) {
            indent(out, depth + 1);
            out += "<key>";
            appendEscaped(out, key);
            out += "</key>\n";
            appendValue(out, element, depth + 1);
        }
        indent(out, depth);
        out += "</dict>\n";
        return;
    case Value::Type::Null:
    case Value::Type::Object: break; // refused by canStore before writing
    }
    out += "<string></string>\n";
}

} // namespace

std::string writeXML(const Value& value)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<plist version=\"1.0\">\n";
    appendValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

} // namespace base::plistformat
