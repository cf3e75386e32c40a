#pragma once

#include "../UITestSupport.h"

#include "Controls/Control.h"
#include "Controls/KeyInput.h"

#include <string>
#include <vector>

namespace controltest {

using namespace ui;

// A window with controls placed in its content view, and helpers that send real events
// through Window::sendEvent.
class ControlTest : public uitest::UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        window = makeWindow({ 320, 240 });
    }

    template <typename T>
    std::shared_ptr<T> add(std::shared_ptr<T> view)
    {
        window->contentView()->addSubview(view);
        return view;
    }

    // A point of view's bounds (own coordinates) in window coordinates.
    static Point inWindow(const View& view, Point local) { return view.convertPointToView(local, nullptr); }
    static Point centerOf(const View& view) { return inWindow(view, view.bounds().center()); }

    void mouse(EventType type, Point p, uint64_t flags = 0, int clicks = 1)
    {
        window->sendEvent(*Event::mouse(type, p, window, flags, clicks));
    }
    void click(Point p, uint64_t flags = 0, int clicks = 1)
    {
        mouse(EventType::LeftMouseDown, p, flags, clicks);
        mouse(EventType::LeftMouseUp, p, flags, clicks);
    }
    void key(char32_t k, uint64_t flags = 0) { window->sendEvent(*Key::down(k, flags, window)); }
    void type(const std::string& text)
    {
        // One event per character, as a keyboard sends them.
        for (size_t i = 0; i < text.size();) {
            size_t n = 1;
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            window->sendEvent(*Key::typing(text.substr(i, n), window));
            i += n;
        }
    }

    WindowPtr window;
};

// Records the value of every action a control sends.
struct ActionLog {
    std::vector<double> values;
    std::vector<std::string> strings;
    void attach(Control& control)
    {
        control.onAction = [this](Control& sender) {
            values.push_back(sender.doubleValue());
            strings.push_back(sender.stringValue());
        };
    }
};

} // namespace controltest
