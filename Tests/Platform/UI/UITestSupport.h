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

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

using namespace ui;

// Fresh application, cursor and pointer state on a manual clock for every test.
class UITest : public UITestEnvironment {
protected:

    // A shown key window with its frame at (100, 200) on the screen.
    WindowPtr makeWindow(Size size = { 200, 150 })
    {
        auto window = std::make_shared<Window>(Rect(100, 200, size.width, size.height));
        window->makeKeyAndOrderFront();
        return window;
    }

};

// A plain view whose coordinates run from the top down.
class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// A view that writes down every event it gets, with the location in its own coordinates.
class RecordingView : public View {
public:
    RecordingView(std::string name, Rect frame, std::shared_ptr<std::vector<std::string>> log)
        : View(frame)
        , name(std::move(name))
        , log(std::move(log))
    {
    }

    bool isFlipped() const override { return flipped; }
    bool acceptsFirstResponder() const override { return acceptsFirst; }

    void mouseDown(const Event& e) override { record("down", e); }
    void mouseDragged(const Event& e) override { record("dragged", e); }
    void mouseUp(const Event& e) override { record("up", e); }
    void rightMouseDown(const Event& e) override { record("rightDown", e); }
    void mouseEntered(const Event& e) override { record("entered", e); }
    void mouseExited(const Event& e) override { record("exited", e); }
    void mouseMoved(const Event& e) override { record("moved", e); }
    void scrollWheel(const Event& e) override { record("scroll", e); }
    void magnifyWithEvent(const Event& e) override { record("magnify", e); }
    void keyDown(const Event& e) override
    {
        if (handlesKeys)
            log->push_back(name + ":key " + e.characters());
        else
            View::keyDown(e);
    }

    void record(const std::string& what, const Event& e)
    {
        Point p = convertPointFromView(e.locationInWindow(), nullptr);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " %g,%g", p.x, p.y);
        log->push_back(name + ":" + what + buffer);
    }

    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
    bool flipped = false;
    bool acceptsFirst = false;
    bool handlesKeys = false;
};

using Log = std::shared_ptr<std::vector<std::string>>;
inline Log makeLog() { return std::make_shared<std::vector<std::string>>(); }

} // namespace uitest
