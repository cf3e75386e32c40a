#pragma once

#include <optional>
#include <string>

namespace base {

// The user's language and number format.
class Locale {
public:
    // A lowercase ISO 639 code ("de" for LC_MESSAGES=de_DE.UTF-8), from the first of LC_ALL,
    // LC_MESSAGES and LANG that is set; "en" for C, POSIX, unset or malformed values.
    static std::string languageCode();
    // The decimal separator of the user's LC_NUMERIC locale; "." when it is unknown.
    static std::string decimalSeparator();

    // Parses a locale name such as "pt_BR.UTF-8@euro" into its language code.
    static std::string languageCodeFromLocaleName(const std::string& name);

    // Tests fix the answers; std::nullopt restores the environment's.
    static void setLanguageCodeForTesting(std::optional<std::string> code);
    static void setDecimalSeparatorForTesting(std::optional<std::string> separator);
};

} // namespace base
