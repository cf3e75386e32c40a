#include "Geometry.h"
#include "RowName.h"

#include <gtest/gtest.h>

using namespace gfx;

TEST(Geometry, RectEdgesAndCentre)
{
    const Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.midX(), 25);
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.midY(), 40);
    EXPECT_EQ(r.maxY(), 60);
    // A negative size is measured from the other side.
    const Rect n(10, 20, -30, -40);
    EXPECT_EQ(n.minX(), -20);
    EXPECT_EQ(n.maxY(), 20);
    EXPECT_EQ(n.standardized(), Rect(-20, -20, 30, 40));
}

TEST(Geometry, RectOperations)
{
    const Rect a(0, 0, 10, 10), b(5, 5, 10, 10), far(20, 20, 1, 1);
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersection(far).isNull());
    EXPECT_FALSE(a.intersects(far));
    EXPECT_FALSE(a.intersects(Rect(10, 0, 5, 5))); // touching edges do not overlap
    EXPECT_EQ(a.unionWith(b), Rect(0, 0, 15, 15));
    EXPECT_EQ(Rect::null().unionWith(b), b);
    EXPECT_EQ(a.insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(a.insetBy(-1, -1), Rect(-1, -1, 12, 12));
    EXPECT_TRUE(a.insetBy(6, 0).isNull());
    EXPECT_EQ(a.insetBy(EdgeInsets { 1, 2, 3, 4 }), Rect(2, 3, 4, 6));
    EXPECT_EQ(a.offsetBy(3, -2), Rect(3, -2, 10, 10));
    EXPECT_EQ(Rect(0.4, 1.6, 2.2, 1.0).integral(), Rect(0, 1, 3, 2));
    EXPECT_TRUE(a.contains(Point { 0, 0 }));
    EXPECT_FALSE(a.contains(Point { 10, 5 })); // max edge is outside
    EXPECT_TRUE(a.contains(Rect(1, 1, 9, 9)));
    EXPECT_FALSE(a.contains(b));
    EXPECT_TRUE(Rect(0, 0, 1, 1).isEqual(Rect(1e-10, 0, 1, 1)));
    EXPECT_FALSE(Rect(0, 0, 1, 1).isEqual(Rect(1e-3, 0, 1, 1)));
    EXPECT_TRUE(Rect(0, 0, 1, 1).isEqual(Rect(1e-3, 0, 1, 1), 1e-2));
}

TEST(Geometry, TextFormsRoundTrip)
{
    EXPECT_EQ(Size(Size { 640, 480 }).toString(), "{640, 480}");
    EXPECT_EQ(Rect(10, 20.5, 300, -4).toString(), "{{10, 20.5}, {300, -4}}");
    EXPECT_EQ((Point { -0.0, 1e-3 }).toString(), "{0, 0.001}");
    for (const Rect& r : { Rect(0, 0, 0, 0), Rect(1.25, -3, 1024, 768), Rect(0.1, 0.2, 1.0 / 3, 2e10) })
        EXPECT_EQ(Rect::fromString(r.toString()), r) << r.toString();
    for (const Size& s : { Size { 0, 0 }, Size { 0.1, 123456.789 } })
        EXPECT_EQ(Size::fromString(s.toString()), s) << s.toString();
}

struct TextCase {
    const char* name;
    const char* text;
    std::optional<Size> size;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SizeText : public testing::TestWithParam<TextCase> { };

TEST_P(SizeText, Parses)
{
    EXPECT_EQ(Size::fromString(GetParam().text), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Geometry, SizeText,
                         testing::Values(TextCase { "Plain", "{1, 2}", Size { 1, 2 } },
                                         TextCase { "SpacesSignAndExponent", "  { -1.5 ,2e2 }  ", Size { -1.5, 200 } },
                                         TextCase { "NoSpace", "{1,2}", Size { 1, 2 } },
                                         TextCase { "PlusSign", "{+3, 4}", Size { 3, 4 } },
                                         TextCase { "Empty", "", std::nullopt },
                                         TextCase { "Unclosed", "{1, 2", std::nullopt },
                                         TextCase { "NoBraces", "1, 2", std::nullopt },
                                         TextCase { "NoComma", "{1 2}", std::nullopt },
                                         TextCase { "ThreeNumbers", "{1, 2, 3}", std::nullopt },
                                         TextCase { "TrailingText", "{1, 2}x", std::nullopt },
                                         TextCase { "Letter", "{a, 2}", std::nullopt },
                                         TextCase { "NotANumber", "{nan, 2}", std::nullopt },
                                         TextCase { "Infinity", "{inf, 2}", std::nullopt },
                                         TextCase { "Nested", "{{1, 2}, {3, 4}}", std::nullopt }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST(Geometry, RectTextRejectsMalformed)
{
    EXPECT_EQ(Rect::fromString("{{1, 2}, {3, 4}}"), Rect(1, 2, 3, 4));
    EXPECT_EQ(Rect::fromString("{ {1,2} , {3,4} }"), Rect(1, 2, 3, 4));
    for (const char* bad : { "{1, 2, 3, 4}", "{{1, 2}, {3, 4}", "{{1, 2}}", "{{1, 2}, {3, 4}, {5, 6}}",
                             "{{1, 2} {3, 4}}", "{1, 2}", "garbage", "{{1, 2}, {3, x}}" })
        EXPECT_EQ(Rect::fromString(bad), std::nullopt) << bad;
    EXPECT_EQ(Point::fromString("{3, 4}"), (Point { 3, 4 }));
    EXPECT_EQ(Point::fromString("{3}"), std::nullopt);
}
