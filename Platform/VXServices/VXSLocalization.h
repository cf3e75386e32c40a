#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

// One argument of a localized format: a text, an integer or a real number.
struct VXSFormatArgument {
    enum class Kind { Text, Integer, Real };

    VXSFormatArgument(const char* text) : kind(Kind::Text), text(text ? text : "") { }
    VXSFormatArgument(std::string text) : kind(Kind::Text), text(std::move(text)) { }
    template <std::integral T>
    VXSFormatArgument(T value) : kind(Kind::Integer), integer(static_cast<long long>(value)) { }
    template <std::floating_point T>
    VXSFormatArgument(T value) : kind(Kind::Real), real(static_cast<double>(value)) { }

    Kind kind;
    std::string text;
    long long integer = 0;
    double real = 0;
};

// The user-visible texts. Keys are the English texts; a key without a translation in the
// user's language reads as its English entry, and a key without any entry as itself.
// Tables are "<table>.strings" files in "<resources>/<language>.lproj/".
class VXSLocalization {
public:
    static std::string localizedStringForKey(const std::string& key, const std::string& comment = {});

    // The localized format filled with arguments: %@ %s (text), %d %i %ld %lld %u %lu %zu
    // (integers), %f %g %e with their flags, width and precision (reals), %% and positional
    // forms such as %1$@. A missing argument leaves its conversion empty. Formats come from
    // strings files, so they are bounded: a width or precision above 100 counts as 100, and a
    // directive that is not well formed stays as written.
    static std::string localizedStringWithFormat(const std::string& key, const std::vector<VXSFormatArgument>& arguments);
    static std::string stringWithFormat(const std::string& format, const std::vector<VXSFormatArgument>& arguments);

    // Replaces every "<AppName>" with the application's name.
    static std::string stringByReplacingAppName(const std::string& text, const std::string& applicationName);

    // Alert texts by type: 0 is an image smaller than the minimum size; other types have none.
    static std::string messageTextForAlertType(unsigned type);
    static std::string informativeTextForAlertType(unsigned type);

    // The language whose tables are read first (before English): set here, else the user's
    // language (base::Locale). An empty language or path restores the default.
    static void setPreferredLanguage(const std::string& language);
    static std::string preferredLanguage();
    // The folder holding the .lproj folders: set here, else the application's resources.
    static void setResourcePath(const std::string& path);
    static std::string resourcePath();

    // The table's entry for key in the preferred language, then English; empty when none.
    static bool lookUp(const std::string& key, const std::string& table, std::string& result);
};

// The services component's own string table ("VXServices").
class VXSBundle {
public:
    static const VXSBundle& vxServicesBundle();

    // The entry for key in table (the bundle's own table when empty); else value when it is
    // not empty; else the key.
    std::string localizedStringForKey(const std::string& key, const std::string& value, const std::string& table = {}) const;

private:
    explicit VXSBundle(std::string table) : m_table(std::move(table)) { }
    std::string m_table;
};
