#pragma once

#include "UITestEnvironment.h"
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
class ControlsTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(100, 200, 320, 240));
        window->makeKeyAndOrderFront();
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

    ui::WindowPtr window;
};

} // namespace controlstest
