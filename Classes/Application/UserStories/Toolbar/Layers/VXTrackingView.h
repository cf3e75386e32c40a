#pragma once

#include "View.h"

#include <functional>
#include <memory>

namespace ui {
class TrackingArea;
}

// A view that tells its host when the pointer comes in and goes out (and gives the arrow
// pointer back on the way in, whatever a tool set before), and when it is pressed.
// Callbacks not set are not called.
class VXTrackingView : public ui::View {
public:
    using ui::View::View;

    // true when the pointer came in, false when it left.
    std::function<void(bool)> updateCallback;
    std::function<void()> selectedCallback;

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;

private:
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
};
