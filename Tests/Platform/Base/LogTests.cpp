#include "Log.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Log, OriginLinesStartWithFileLineAndFunction)
{
    std::vector<std::string> lines;
    base::Log::setSink([&](base::LogLevel, const std::string& line) { lines.push_back(line); });
    VXLogError("value ", 42);
    base::Log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("LogTests.cpp:", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" TestBody: value 42"), std::string::npos) << lines[0];
}
