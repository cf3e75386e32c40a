#pragma once

#include "View.h"

#include <functional>

// The base of every view that runs its own drag loop (the canvas and the on-canvas
// controls). A left press calls leftMouseDown(); the window's left drags, pressure and
// tablet points then come to this view until the button is released: drags go to
// leftMouseDragged() (the first one of a press announced through
// willBeginDraggingCallback), pressure to pressureChangeWithEvent(), tablet points are
// dropped, and the release ends the loop with leftMouseUp().
class VXMouseEventTrackingView : public ui::View {
public:
    explicit VXMouseEventTrackingView(ui::Rect frame = {});

    // Called before the first leftMouseDragged() of each press.
    std::function<void()> willBeginDraggingCallback;
    // True from the first drag of a press until its release.
    bool beganDragging() const { return m_beganDragging; }

    void mouseDown(const ui::Event& event) override;

    // What subclasses override; nothing here.
    virtual void leftMouseDown(const ui::Event&) {}
    virtual void leftMouseDragged(const ui::Event&) {}
    virtual void leftMouseUp(const ui::Event&) {}

private:
    // One event of the drag loop; false ends the loop.
    bool trackEvent(const ui::Event& event);

    bool m_beganDragging = false;
};
