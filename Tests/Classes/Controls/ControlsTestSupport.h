#pragma once

#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "Event.h"
#include "RunLoop.h"
#include "View.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace controlstest {

// A shown key window on a manual clock, fresh application and pointer state, and helpers
// that send real events through Window::sendEvent.
class ControlsTest : public ::testing::Test {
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
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 320, 240));
        window->makeKeyAndOrderFront();
    }

    void TearDown() override
    {
        ui::Application::shared()->reset();
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
    }

    template <typename T>
    std::shared_ptr<T> add(std::shared_ptr<T> view)
    {
        window->contentView()->addSubview(view);
        return view;
    }

    static ui::Point inWindow(const ui::View& view, ui::Point local) { return view.convertPointToView(local, nullptr); }
    static ui::Point centerOf(const ui::View& view) { return inWindow(view, view.bounds().center()); }

    void send(const ui::EventPtr& event) { window->sendEvent(*event); }
    void mouse(ui::EventType type, ui::Point p) { send(ui::Event::mouse(type, p, window)); }
    void click(ui::Point p)
    {
        mouse(ui::EventType::LeftMouseDown, p);
        mouse(ui::EventType::LeftMouseUp, p);
    }

    std::shared_ptr<base::ManualClock> clock;
    ui::WindowPtr window;
};

} // namespace controlstest
