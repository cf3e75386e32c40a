#include "Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using base::Locale;

TEST(Locale, LanguageCodeFromLocaleNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de"}, {"fr", "fr"}, {"pt_BR.UTF-8@euro", "pt"}, {"ast_ES", "ast"},
        {"EN_us", "en"},       {"C", "en"},  {"POSIX", "en"},            {"C.UTF-8", "en"},
        {"", "en"},            {"../x", "en"},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(Locale::languageCodeFromLocaleName(name), code) << name;
}

class LocaleEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
        }
        Locale::setLanguageCodeForTesting(std::nullopt);
        Locale::setDecimalSeparatorForTesting(std::nullopt);
    }
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LC_NUMERIC"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(LocaleEnvironment, LanguageFollowsLcAllThenLcMessagesThenLang)
{
    EXPECT_EQ(Locale::languageCode(), "en");
    setenv("LANG", "it_IT.UTF-8", 1);
    EXPECT_EQ(Locale::languageCode(), "it");
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(Locale::languageCode(), "de");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Locale::languageCode(), "en");

    Locale::setLanguageCodeForTesting("ja");
    EXPECT_EQ(Locale::languageCode(), "ja");
}

TEST_F(LocaleEnvironment, DecimalSeparatorDefaultsToPointAndCanBeFixed)
{
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Locale::decimalSeparator(), ".");
    setenv("LC_ALL", "xx_NOT.AVAILABLE", 1);
    EXPECT_EQ(Locale::decimalSeparator(), ".");
    Locale::setDecimalSeparatorForTesting(",");
    EXPECT_EQ(Locale::decimalSeparator(), ",");
}
