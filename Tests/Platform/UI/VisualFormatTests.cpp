#include "LayoutConstraint.h"
#include "Log.h"
#include "View.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

// A superview "super" holding "view", "a" and "b"; "orphan" has no superview.
class VisualFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::Log::setSink([](base::LogLevel, const std::string&) {});
        parent->setIdentifier("super");
        for (auto& [name, v] : views) {
            v->setIdentifier(name);
            if (name != "orphan")
                parent->addSubview(v);
        }
    }
    void TearDown() override { base::Log::setSink({}); }

    std::vector<std::string> parse(const std::string& format, std::string* error = nullptr)
    {
        std::vector<std::string> out;
        for (auto& c : LayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views, error))
            out.push_back(c->description());
        return out;
    }

    ViewPtr parent = std::make_shared<View>(Rect(0, 0, 100, 100));
    std::map<std::string, ViewPtr> views { { "view", std::make_shared<View>() }, { "a", std::make_shared<View>() },
                                           { "b", std::make_shared<View>() }, { "orphan", std::make_shared<View>() } };
    std::map<std::string, double> metrics { { "N", 42 }, { "pad", 10 } };
};

TEST_F(VisualFormat, BuildsTheConstraintsOfEachForm)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* format;
        List expected;
    };
    const Case cases[] = {
        { "|-0-[view]-0-|", { "view.leading == super.leading", "super.trailing == view.trailing" } },
        { "V:|-0-[view]-0-|", { "super.top == view.top", "view.bottom == super.bottom" } },
        { "H:|-8-[view]", { "view.leading == super.leading + 8" } },
        { "[view(==N)]", { "view.width == 42" } },
        { "V:[view(==20)]", { "view.height == 20" } },
        { "[view(>=50@750)]", { "view.width >= 50 @750" } },
        { "[a][b]", { "b.leading == a.trailing" } },
        { "|-[a]-[b]-|",
          { "a.leading == super.leading + 20", "b.leading == a.trailing + 8", "super.trailing == b.trailing + 20" } },
        { "H:|-pad-[a(==b)]-(>=pad,<=30@600)-[b]|",
          { "a.width == b.width", "a.leading == super.leading + 10", "b.leading >= a.trailing + 10",
            "b.leading <= a.trailing + 30 @600", "super.trailing == b.trailing" } },
        { " V: | - 5 - [ a ] - [ b ] ", { "super.top == a.top + 5", "a.bottom == b.top + 8" } },
    };
    for (const auto& c : cases) {
        std::string error = "unset";
        EXPECT_EQ(parse(c.format, &error), c.expected) << c.format;
        EXPECT_EQ(error, "") << c.format;
    }
}

TEST_F(VisualFormat, MalformedStringsGiveAClearErrorAndNoConstraints)
{
    struct Case {
        const char* format;
        const char* message;
    };
    const Case cases[] = {
        { "", "expected a view in brackets" },
        { "X:[view]", "expected a view in brackets" },
        { "|-0-[view", "expected ']' to close the view" },
        { "|-0-[nope]-0-|", "no view named 'nope'" },
        { "|-x-[view]", "unknown metric 'x'" },
        { "|-0-[view]-0-", "expected a view or '|' after the connection" },
        { "|-0[view]", "expected '-' after the spacing" },
        { "[view(==)]", "expected a name" },
        { "[view(>=10@2000)]", "a priority must lie between 1 and 1000" },
        { "[view(==10]", "expected ')' or ','" },
        { "H:[view]]", "unexpected character ']'" },
        { "|-0-[orphan]", "must have a superview" },
        { "[view]|-0-[a]", "unexpected character '-'" },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(parse(c.format, &error).empty()) << c.format;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.format << " gave: " << error;
    }
    // The message shows the string and points at the fault.
    std::string error;
    parse("|-0-[nope]", &error);
    EXPECT_EQ(error, "unable to parse the constraint format: no view named 'nope' in the views dictionary\n"
                     "|-0-[nope]\n"
                     "     ^");
}

} // namespace
