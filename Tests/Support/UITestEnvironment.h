#pragma once

#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "Event.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <memory>

// Fresh application, cursor and pointer state on a manual clock for every UI test; the
// run loop starts and ends empty. Fixtures that show windows derive from it.
class UITestEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<base::ManualClock>(100.0);
        base::Clock::setShared(clock);
        base::RunLoop::main().removeAllWork();
        ui::Application::shared()->reset();
        ui::Cursor::reset();
        ui::Event::setMouseLocation({ -1000, -1000 });
        ui::Event::setPressedMouseButtons(0);
    }

    void TearDown() override
    {
        ui::Application::shared()->reset();
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
    }

    std::shared_ptr<base::ManualClock> clock;
};
