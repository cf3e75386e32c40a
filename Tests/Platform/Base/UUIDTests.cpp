#include "UUID.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace {

// 8-4-4-4-12 upper-case hexadecimal digits, version 4, RFC 4122 variant.
bool isVersion4Text(const std::string& text)
{
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-')) return false;
        if (!dash && !(std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] >= 'A' && text[i] <= 'F')))
            return false;
    }
    return text[14] == '4' && std::string("89AB").find(text[19]) != std::string::npos;
}

} // namespace

TEST(UUID, RandomVersion4InUpperCase)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string text = base::makeUUIDString();
        EXPECT_TRUE(isVersion4Text(text)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UUID, ParsesItsOwnText)
{
    auto uuid = base::UUID::create();
    EXPECT_EQ(base::UUID::fromString(uuid.string()), uuid);
    auto lower = base::UUID::fromString("5b2c3f0e-8a41-4d6b-9e37-0c1f2a3b4c5d");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->string(), "5B2C3F0E-8A41-4D6B-9E37-0C1F2A3B4C5D");
    for (const char* bad : {"", "5B2C3F0E8A414D6B9E370C1F2A3B4C5D", "5B2C3F0E-8A41-4D6B-9E37-0C1F2A3B4C5G",
                            "5B2C3F0E-8A41-4D6B-9E37-0C1F2A3B4C5D0", "5B2C3F0E-8A41-4D6B-9E3-70C1F2A3B4C5D"})
        EXPECT_FALSE(base::UUID::fromString(bad)) << bad;
}
