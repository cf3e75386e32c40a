#include "Locale.h"

#include <cctype>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace base {

namespace {

struct Overrides {
    std::mutex mutex;
    std::optional<std::string> languageCode;
    std::optional<std::string> decimalSeparator;
};

Overrides& overrides()
{
    static Overrides o;
    return o;
}

const char* firstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

} // namespace

std::string Locale::languageCodeFromLocaleName(const std::string& name)
{
    std::string code = name.substr(0, name.find_first_of("_.@"));
    // The code may name a resource folder, so it is only ever plain letters.
    if (code.size() < 2 || code.size() > 3) return "en";
    for (char& c : code) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return "en";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code;
}

std::string Locale::languageCode()
{
    {
        std::lock_guard<std::mutex> lock(overrides().mutex);
        if (overrides().languageCode) return *overrides().languageCode;
    }
    const char* name = firstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    if (name == nullptr) return "en";
    return languageCodeFromLocaleName(name);
}

std::string Locale::decimalSeparator()
{
    {
        std::lock_guard<std::mutex> lock(overrides().mutex);
        if (overrides().decimalSeparator) return *overrides().decimalSeparator;
    }
    // The process's own locale stays "C"; the user's is looked up on the side.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) return ".";
    std::string separator = nl_langinfo_l(RADIXCHAR, user);
    freelocale(user);
    return separator.empty() ? "." : separator;
}

void Locale::setLanguageCodeForTesting(std::optional<std::string> code)
{
    std::lock_guard<std::mutex> lock(overrides().mutex);
    overrides().languageCode = std::move(code);
}

void Locale::setDecimalSeparatorForTesting(std::optional<std::string> separator)
{
    std::lock_guard<std::mutex> lock(overrides().mutex);
    overrides().decimalSeparator = std::move(separator);
}

} // namespace base
