#pragma once

// The running application on a private screen with no window manager or under one of the
// test fixture's window managers, as a table's rows choose.

#include "SolvaneScreenSession.h"
#include "WindowManagerTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

class SolvaneOnTestDesktop : public SolvaneOnScreen, public ::testing::WithParamInterface<WindowManagerKind> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (IsSkipped())
            return;
        m_manager = std::make_unique<TestWindowManager>(GetParam(), display());
        if (!m_manager->isInstalled())
            GTEST_SKIP() << windowManagerName(GetParam()) << " could not be started";
        ASSERT_TRUE(m_manager->isReady()) << windowManagerName(GetParam()) << " did not take the screen";
    }
    void TearDown() override
    {
        SolvaneOnScreen::TearDown(); // the application ends before its window manager
        m_manager.reset();
    }

    bool managed() const { return GetParam() != WindowManagerKind::NoWindowManager; }

    // The window manager handles requests in the order they reach it: once it answers a
    // request for a window's decoration sizes, it has handled everything sent before. False
    // (and a failure) when it did not answer.
    bool windowManagerRoundTrip()
    {
        Display* display = screen().display();
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, probe, PropertyChangeMask);
        requestFrameExtents(display, probe);
        const bool answered = screen().waitUntil([&] {
            return !windowProperty(display, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty();
        }, 30);
        XDestroyWindow(display, probe);
        XFlush(display);
        if (!answered)
            ADD_FAILURE() << "the window manager did not answer";
        return answered;
    }

private:
    std::unique_ptr<TestWindowManager> m_manager;
};
