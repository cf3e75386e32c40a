#include "VXSLocalization.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Locale.h"
#include "Log.h"
#include "VXSStringsFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

const std::string kDevelopmentLanguage = "en";
const std::string kMainTable = "Localizable";
const std::string kServicesTable = "VXServices";
const std::string kAppNamePlaceholder = "<AppName>";

struct State {
    std::mutex mutex;
    std::optional<std::string> language;
    std::optional<std::string> resourcePath;
    // (language, table) → table; a missing or malformed file is cached as empty.
    std::map<std::pair<std::string, std::string>, VXSStringsFile::Table> tables;
};

State& state()
{
    static State s;
    return s;
}

std::string applicationResourcePath()
{
    return base::Bundle::main().resourcePath();
}

// Caller holds the state's mutex.
const VXSStringsFile::Table& tableLocked(State& s, const std::string& language, const std::string& table)
{
    auto key = std::make_pair(language, table);
    if (auto it = s.tables.find(key); it != s.tables.end())
        return it->second;
    VXSStringsFile::Table& entry = s.tables[key];
    const std::string folder = language + ".lproj";
    const std::string file = table + ".strings";
    if (!base::FileManager::isSafeFileName(folder) || !base::FileManager::isSafeFileName(file))
        return entry;
    std::string root = s.resourcePath ? *s.resourcePath : applicationResourcePath();
    std::string path = root + "/" + folder + "/" + file;
    if (!base::FileManager::fileExists(path))
        return entry;
    std::string error;
    if (auto parsed = VXSStringsFile::read(path, &error))
        entry = std::move(*parsed);
    else
        VXLogError("string table refused: ", error);
    return entry;
}

// A directive's flags, width and precision, parsed and bounded.
struct Directive {
    std::string flags; // of "-+ #0"
    int width = -1;     // -1: none
    int precision = -1; // -1: none

    // The printf directive for conversion, which is well formed and bounded by construction.
    std::string printfFormat(const char* length, char conversion) const
    {
        std::string out = "%" + flags;
        if (width >= 0) out += std::to_string(width);
        if (precision >= 0) out += "." + std::to_string(precision);
        return out + length + conversion;
    }
};

// Width and precision beyond this are reduced to it, so a directive such as "%.999999999f"
// in a strings file costs no more than a short one.
constexpr int kMaximumFieldWidth = 100;
// Room for the longest bounded result: a double's 309 integer digits, the precision and the
// width, with sign and exponent.
constexpr size_t kFieldBufferSize = 512;

std::string formatInteger(const Directive& directive, char conversion, long long value)
{
    char buffer[kFieldBufferSize];
    if (conversion == 'c')
        std::snprintf(buffer, sizeof buffer, directive.printfFormat("", 'c').c_str(), static_cast<int>(value));
    else
        std::snprintf(buffer, sizeof buffer, directive.printfFormat("ll", conversion).c_str(), value);
    return buffer;
}

std::string formatReal(const Directive& directive, char conversion, double value)
{
    char buffer[kFieldBufferSize];
    std::snprintf(buffer, sizeof buffer, directive.printfFormat("", conversion).c_str(), value);
    return buffer;
}

// Reads a run of digits at format[j], saturating at the field limit.
int boundedNumber(const std::string& format, size_t& j)
{
    int value = 0;
    while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) {
        value = std::min(kMaximumFieldWidth, value * 10 + (format[j] - '0'));
        ++j;
    }
    return value;
}

// A real shown by an integer directive: truncated, NaN as 0, beyond the range at its ends.
long long saturatedInteger(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

std::string render(const VXSFormatArgument& argument, const Directive& flags, char conversion)
{
    const bool real = conversion == 'f' || conversion == 'g' || conversion == 'e' || conversion == 'F'
        || conversion == 'G' || conversion == 'E';
    const bool integer = std::string_view("diuxXc").find(conversion) != std::string_view::npos;
    switch (argument.kind) {
    case VXSFormatArgument::Kind::Text:
        return argument.text;
    case VXSFormatArgument::Kind::Integer:
        if (real) return formatReal(flags, conversion, static_cast<double>(argument.integer));
        return integer ? formatInteger(flags, conversion, argument.integer) : formatInteger(Directive(), 'd', argument.integer);
    case VXSFormatArgument::Kind::Real:
        if (integer) return formatInteger(flags, conversion == 'c' ? 'c' : 'd', saturatedInteger(argument.real));
        return formatReal(real ? flags : Directive(), real ? conversion : 'g', argument.real);
    }
    return {};
}

} // namespace

std::string VXSLocalization::localizedStringForKey(const std::string& key, const std::string&)
{
    std::string result;
    if (lookUp(key, kMainTable, result) || lookUp(key, kServicesTable, result))
        return result;
    return key;
}

std::string VXSLocalization::localizedStringWithFormat(const std::string& key,
                                                       const std::vector<VXSFormatArgument>& arguments)
{
    return stringWithFormat(localizedStringForKey(key), arguments);
}

std::string VXSLocalization::stringWithFormat(const std::string& format, const std::vector<VXSFormatArgument>& arguments)
{
    std::string out;
    size_t next = 0; // the next sequential argument
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional position "n$" (any position past the arguments names a missing one).
        size_t position = 0;
        size_t k = j;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k])))
            position = std::min<size_t>(position * 10 + static_cast<size_t>(format[k++] - '0'), arguments.size() + 1);
        if (k < format.size() && format[k] == '$' && position > 0)
            j = k + 1;
        else
            position = 0;
        // Flags, width and precision, in that order.
        Directive flags;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) {
            if (flags.flags.size() < 5) flags.flags += format[j];
            ++j;
        }
        if (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            flags.width = boundedNumber(format, j);
        if (j < format.size() && format[j] == '.') {
            ++j;
            flags.precision = boundedNumber(format, j);
        }
        // Length modifiers carry no meaning here: arguments know their type.
        while (j < format.size() && std::string_view("hlqLzjt").find(format[j]) != std::string_view::npos)
            ++j;
        if (j >= format.size()) {
            out.append(format, i, std::string::npos); // a lone '%' at the end stays as written
            break;
        }
        const char conversion = format[j];
        if (std::string_view("@sdiufFgGeExXc").find(conversion) == std::string_view::npos) {
            out.append(format, i, j - i + 1);
            i = j;
            continue;
        }
        const size_t index = position > 0 ? position - 1 : next++;
        if (index < arguments.size())
            out += render(arguments[index], flags, conversion);
        i = j;
    }
    return out;
}

std::string VXSLocalization::stringByReplacingAppName(const std::string& text, const std::string& applicationName)
{
    std::string out = text;
    for (size_t at = out.find(kAppNamePlaceholder); at != std::string::npos;
         at = out.find(kAppNamePlaceholder, at + applicationName.size()))
        out.replace(at, kAppNamePlaceholder.size(), applicationName);
    return out;
}

std::string VXSLocalization::messageTextForAlertType(unsigned type)
{
    return type == 0 ? localizedStringForKey("Incorrect image size") : std::string();
}

std::string VXSLocalization::informativeTextForAlertType(unsigned type)
{
    return type == 0 ? localizedStringForKey("The minimum image size is 50x50 pixels.") : std::string();
}

void VXSLocalization::setPreferredLanguage(const std::string& language)
{
    std::lock_guard lock(state().mutex);
    state().language = language.empty() ? std::nullopt : std::optional<std::string>(language);
}

std::string VXSLocalization::preferredLanguage()
{
    std::lock_guard lock(state().mutex);
    return state().language ? *state().language : base::Locale::languageCode();
}

void VXSLocalization::setResourcePath(const std::string& path)
{
    std::lock_guard lock(state().mutex);
    state().resourcePath = path.empty() ? std::nullopt : std::optional<std::string>(path);
    state().tables.clear();
}

std::string VXSLocalization::resourcePath()
{
    std::lock_guard lock(state().mutex);
    return state().resourcePath ? *state().resourcePath : applicationResourcePath();
}

bool VXSLocalization::lookUp(const std::string& key, const std::string& table, std::string& result)
{
    const std::string language = preferredLanguage();
    std::lock_guard lock(state().mutex);
    for (const std::string& candidate : { language, kDevelopmentLanguage }) {
        const auto& entries = tableLocked(state(), candidate, table);
        if (auto it = entries.find(key); it != entries.end()) {
            result = it->second;
            return true;
        }
    }
    return false;
}

const VXSBundle& VXSBundle::vxServicesBundle()
{
    static const VXSBundle bundle(kServicesTable);
    return bundle;
}

std::string VXSBundle::localizedStringForKey(const std::string& key, const std::string& value, const std::string& table) const
{
    std::string result;
    if (VXSLocalization::lookUp(key, table.empty() ? m_table : table, result))
        return result;
    return value.empty() ? key : value;
}
