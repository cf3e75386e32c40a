#pragma once

#include "Application.h"
#include "Common/VXCustomCursorProtocol.h"
#include "View.h"

// A view that keeps the ordinary arrow over itself and its plain subviews while the canvas
// underneath uses custom cursors. Over a part no subview covers, or over a subview that
// shows its own cursor, the window's cursor rectangles decide. Acts only in the key window.
class VXArrowCursorView : public ui::View, public VXCustomCursorProtocol {
public:
    explicit VXArrowCursorView(ui::Rect frame = {});
    ~VXArrowCursorView() override;

    // Forces the arrow (disabling the window's cursor rectangles) or gives the cursor back
    // to the cursor rectangles, from where the pointer is now.
    void adjustCursor();

    bool cursorRectsDisabled() const { return m_cursorRectsDisabled; }
    // Tells the window only when the flag changes.
    void setCursorRectsDisabled(bool disabled);

    // The custom cursor is always the arrow.
    bool customCursorEnabled() const override { return m_customCursorEnabled; }
    void setCustomCursorEnabled(bool enabled) override { m_customCursorEnabled = enabled; }
    ui::CursorPtr customCursor() const override { return ui::Cursor::arrowCursor(); }
    void setCustomCursor(const ui::CursorPtr&) override { }

    void viewWillMoveToWindow(const std::shared_ptr<ui::Window>& window) override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;

private:
    bool m_cursorRectsDisabled = false;
    bool m_customCursorEnabled = true;
    std::weak_ptr<ui::Application> m_monitorApplication;
    ui::Application::MonitorToken m_eventsMonitor;
};
