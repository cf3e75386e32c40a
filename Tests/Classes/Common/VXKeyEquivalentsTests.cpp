#include "Common/VXKeyEquivalents.h"

#include "Locale.h"
#include "Modal/MenuItem.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* language;
    const char* action;
    const char* key;
    const char* expected;
};

class LocalizedKeyEquivalent : public ::testing::Test {
protected:
    void TearDown() override { base::Locale::setLanguageCodeForTesting(std::nullopt); }
};

TEST_F(LocalizedKeyEquivalent, GermanKeyboardsGetTheirOwnKeys)
{
    const KeyCase cases[] = {
        { "de", "onZoomIn:", ";", "ö" },
        { "de", "onRotateLeft:", "[", "," },
        { "de", "onBrushSmaller:", "[", "ü" },
        { "de", "onRotateRight:", "]", "." },
        { "de", "onBrushBigger:", "]", "+" },
        // Rotate actions only change their own bracket.
        { "de", "onRotateRight:", "[", "ü" },
        { "de", "onRotateLeft:", "]", "+" },
        // Other keys and other languages are left alone.
        { "de", "onRotateRight:", "r", "r" },
        { "de", "onSave:", "", "" },
        { "en", "onRotateRight:", "]", "]" },
        { "en", "onZoomIn:", ";", ";" },
        { "fr", "onBrushSmaller:", "[", "[" },
    };
    for (const auto& c : cases) {
        base::Locale::setLanguageCodeForTesting(std::string(c.language));
        ui::MenuItem item("Item", c.action, c.key);
        EXPECT_EQ(localizedKeyEquivalent(item, c.key), c.expected)
            << c.language << " " << c.action << " '" << c.key << "'";
    }
}

} // namespace
