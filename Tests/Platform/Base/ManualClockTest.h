#pragma once

#include "Clock.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <memory>

// A fixture whose time moves only when the test says so; the main run loop starts and ends
// each test empty.
class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(clock);
    }

    void TearDown() override
    {
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
    }

    std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(100.0);
};
