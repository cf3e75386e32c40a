#include "Common/VXAccessibility.h"

#include <gtest/gtest.h>

namespace {

class ReduceTransparency : public ::testing::Test {
protected:
    void TearDown() override { setReduceTransparencyReporter(nullptr); }
};

// True means blurred, translucent surfaces may be drawn.
TEST_F(ReduceTransparency, AllowsBlurUnlessTheUserAskedToReduceTransparency)
{
    EXPECT_TRUE(reduceTransparency()); // no reporter: the desktop cannot tell

    setReduceTransparencyReporter([] { return std::optional<bool>(true); });
    EXPECT_FALSE(reduceTransparency());

    setReduceTransparencyReporter([] { return std::optional<bool>(false); });
    EXPECT_TRUE(reduceTransparency());

    setReduceTransparencyReporter([] { return std::optional<bool>(); });
    EXPECT_TRUE(reduceTransparency());
}

} // namespace
