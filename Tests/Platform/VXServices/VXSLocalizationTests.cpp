#include "Locale.h"
#include "TempDir.h"
#include "VXSLocalization.h"
#include "VXSStringsFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir.file("en.lproj"));
        std::filesystem::create_directories(dir.file("fr.lproj"));
        dir.write("en.lproj/Localizable.strings",
            "/* comment */\n\"Open\" = \"Open\";\n\"Only English\" = \"Only English text\";\n"
            "\"%ld of %ld\" = \"%ld of %ld\";\n");
        dir.write("fr.lproj/Localizable.strings",
            "// French\n\"Open\" = \"Ouvrir\";\n\"Quote\" = \"Dit \\\"oui\\\"\\n\\U00e9\";\n"
            "\"%ld of %ld\" = \"%2$ld sur %1$ld\";\n");
        std::filesystem::create_directories(dir.file("en.lproj"));
        dir.write("en.lproj/VXServices.strings", "\"Load Texture\" = \"Load a Texture\";\n");
        VXSLocalization::setResourcePath(dir.path());
        VXSLocalization::setPreferredLanguage("fr");
    }
    void TearDown() override
    {
        VXSLocalization::setResourcePath(std::string(SOLVANE_APP_BUNDLE) + "/Contents/Resources");
        VXSLocalization::setPreferredLanguage("en");
    }

    TempDir dir;
};

TEST_F(LocalizationTest, FallsBackFromLanguageToEnglishToKey)
{
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Open", ""), "Ouvrir");
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Only English", ""), "Only English text");
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Never translated", ""), "Never translated");
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Quote"), "Dit \"oui\"\n\xC3\xA9");
    // The services table answers keys the main table lacks; the bundle takes a default value.
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Load Texture"), "Load a Texture");
    const VXSBundle& services = VXSBundle::vxServicesBundle();
    EXPECT_EQ(services.localizedStringForKey("Load Texture", ""), "Load a Texture");
    EXPECT_EQ(services.localizedStringForKey("Missing", "Default"), "Default");
    EXPECT_EQ(services.localizedStringForKey("Missing", ""), "Missing");
    // A language name that would leave the resources folder is not looked up.
    VXSLocalization::setPreferredLanguage("../fr");
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Open"), "Open");
}

TEST_F(LocalizationTest, MalformedTableIsRefusedWhole)
{
    std::filesystem::create_directories(dir.file("it.lproj"));
    dir.write("it.lproj/Localizable.strings", "\"Open\" = \"Apri\";\n\"Broken\" = \"no end;\n");
    VXSLocalization::setPreferredLanguage("it");
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Open"), "Open");

    std::string error;
    for (const char* text : { "\"a\" = \"b\"", "\"a\" \"b\";", "\"a\" = \"\\q\";", "/* open", "\"a\" = b;",
                              "\"a\" = \"\\UD800\";", "\"a\" = \"\\UDC00x\";", "\"a\" = \"\\U0000\";",
                              "\"a\" = \"Photos/\xE9t\xE9\";" })
        EXPECT_FALSE(VXSStringsFile::parse(text, &error)) << text;
    auto pair = VXSStringsFile::parse("\"camera\" = \"\\UD83D\\UDCF7 \\U00e9\";");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->at("camera"), "\xF0\x9F\x93\xB7 \xC3\xA9");
    EXPECT_NE(error.find("line"), std::string::npos);
    auto empty = VXSStringsFile::parse("  // nothing\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(LocalizationTest, TableOverTheSizeLimitIsRefusedUnread)
{
    // Sparse: no disk, but reading it would cost the whole size in memory.
    const std::string path = dir.write("huge.strings", "\"a\" = \"b\";\n");
    std::filesystem::resize_file(path, VXSStringsFile::kMaximumFileBytes + 1);
    std::string error;
    EXPECT_FALSE(VXSStringsFile::read(path, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    std::filesystem::resize_file(path, 11); // the table as written
    EXPECT_TRUE(VXSStringsFile::read(path, &error)) << error;
}

TEST_F(LocalizationTest, FormatsArgumentsInOrderAndByPosition)
{
    EXPECT_EQ(VXSLocalization::localizedStringWithFormat("%ld of %ld", { 3, 10 }), "10 sur 3");
    VXSLocalization::setPreferredLanguage("en");
    EXPECT_EQ(VXSLocalization::localizedStringWithFormat("%ld of %ld", { 3, 10 }), "3 of 10");

    struct Row {
        const char* format;
        std::vector<VXSFormatArgument> arguments;
        const char* expected;
    };
    const Row rows[] = {
        { "Could not find %@ on your computer.", { "Solvane" }, "Could not find Solvane on your computer." },
        { "%ld x %ld", { 640, 480 }, "640 x 480" },
        { "%.1f%%", { 12.345 }, "12.3%" },
        { "%03d|%-4s|", { 7, "ab" }, "007|ab|" },
        { "%2$@ %1$@", { "world", "hello" }, "hello world" },
        { "missing %@ and %d", { "one" }, "missing one and " },
        { "unknown %k stays, trailing %", {}, "unknown %k stays, trailing %" },
        { "%d from real, %f from integer", { 2.9, 1 }, "2 from real, 1.000000 from integer" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(VXSLocalization::stringWithFormat(row.format, row.arguments), row.expected) << row.format;
}

TEST(Localization, FormatDirectivesFromFilesAreBounded)
{
    // A strings file is outside input: no directive may cost more than a short one.
    struct Row {
        const char* name;
        const char* format;
        std::vector<VXSFormatArgument> arguments;
        std::string expected;
    };
    const Row rows[] = {
        { "huge precision", "%.999999999f", { 1.5 }, "1.5" + std::string(99, '0') },
        { "huge width", "[%999999999d]", { 7 }, "[" + std::string(99, ' ') + "7]" },
        { "huge width of text", "[%99999999999@]", { "x" }, "[x]" },
        { "huge position", "%99999999999999999999$@!", { "x" }, "!" },
        { "two precisions stay as written", "%1.2.3f", { 1.5 }, "%1.2.3f" },
        { "flags after the width stay as written", "%5-d", { 1 }, "%5-d" },
        { "real beyond the integer range", "%d %d", { 1e300, -1e300 }, "9223372036854775807 -9223372036854775808" },
        { "not a number as an integer", "%d", { std::nan("") }, "0" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(VXSLocalization::stringWithFormat(row.format, row.arguments), row.expected) << row.name;
}

TEST(Localization, BundledTablesTranslateAlertTextsAndAppNamePlaceholder)
{
    VXSLocalization::setResourcePath(std::string(SOLVANE_APP_BUNDLE) + "/Contents/Resources");
    VXSLocalization::setPreferredLanguage("de");
    EXPECT_EQ(VXSLocalization::messageTextForAlertType(0), "Falsche Bildgröße");
    EXPECT_EQ(VXSLocalization::informativeTextForAlertType(0), "Die Mindestgröße eines Bildes ist 50x50 Pixel.");
    EXPECT_EQ(VXSLocalization::informativeTextForAlertType(1), "");
    EXPECT_EQ(VXSLocalization::stringByReplacingAppName(VXSLocalization::localizedStringForKey("Quit <AppName>"), "Solvane"),
              "Solvane beenden");
    EXPECT_EQ(VXSLocalization::stringByReplacingAppName("<AppName> and <AppName>", "A<AppName>"),
              "A<AppName> and A<AppName>");
    VXSLocalization::setPreferredLanguage("en");
    EXPECT_EQ(VXSLocalization::informativeTextForAlertType(0), "The minimum image size is 50x50 pixels.");
}

TEST(Localization, DefaultsToTheUserLanguageAndTheApplicationResources)
{
    VXSLocalization::setResourcePath("");
    VXSLocalization::setPreferredLanguage("");
    base::Locale::setLanguageCodeForTesting("de");
    EXPECT_EQ(VXSLocalization::preferredLanguage(), "de");
    EXPECT_EQ(VXSLocalization::localizedStringForKey("Cancel"), "Abbrechen");
    EXPECT_EQ(VXSBundle::vxServicesBundle().localizedStringForKey("Load Texture", ""), "Textur laden");
    base::Locale::setLanguageCodeForTesting(std::nullopt);
}

} // namespace
