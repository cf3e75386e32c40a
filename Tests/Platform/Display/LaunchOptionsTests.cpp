#include "LaunchOptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using display::LaunchOptions;

namespace {

struct OptionsCase {
    std::string name;
    std::vector<std::string> argv;
    bool headless;
    std::optional<std::string> snapshot;
    std::vector<std::string> arguments;
    bool error;
};

class LaunchOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(LaunchOptionsTest, Parses)
{
    const OptionsCase& c = GetParam();
    LaunchOptions options = LaunchOptions::parse(c.argv);
    EXPECT_EQ(options.headless, c.headless);
    EXPECT_EQ(options.snapshotPath, c.snapshot);
    EXPECT_EQ(!options.error.empty(), c.error) << options.error;
    if (!c.error) {
        EXPECT_EQ(options.arguments, c.arguments);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, LaunchOptionsTest,
    ::testing::Values(
        OptionsCase { "Nothing", { "app" }, false, std::nullopt, { "app" }, false },
        OptionsCase { "Headless", { "app", "--headless" }, true, std::nullopt, { "app" }, false },
        OptionsCase { "SnapshotSeparate", { "app", "--snapshot", "out.png" }, false, "out.png", { "app" }, false },
        OptionsCase { "SnapshotJoined", { "app", "--snapshot=dir/out.png" }, false, "dir/out.png", { "app" }, false },
        OptionsCase { "OtherArgumentsKeptInOrder", { "app", "b.jpg", "--headless", "--flag", "a.tif" }, true,
                      std::nullopt, { "app", "b.jpg", "--flag", "a.tif" }, false },
        OptionsCase { "SnapshotWithoutPath", { "app", "--snapshot" }, false, std::nullopt, {}, true },
        OptionsCase { "SnapshotWithEmptyPath", { "app", "--snapshot=" }, false, std::nullopt, {}, true },
        OptionsCase { "EmptyCommandLine", {}, false, std::nullopt, {}, false }),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

TEST(LaunchOptions, ReadsArgcArgv)
{
    const char* argv[] = { "app", "--snapshot", "x.png", "--headless" };
    LaunchOptions options = LaunchOptions::parse(4, argv);
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.snapshotPath, "x.png");
    EXPECT_EQ(options.arguments, std::vector<std::string> { "app" });
}

} // namespace
