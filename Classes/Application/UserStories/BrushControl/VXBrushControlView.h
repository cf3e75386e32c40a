#pragma once

#include "View.h"

namespace ui {
class TrackingArea;
}

// Root view of the brush settings popover: when the pointer leaves it, the canvas is told
// to rebuild its brush cursor (the popover may have changed the size or softness while
// the pointer was away from the canvas).
class VXBrushControlView : public ui::View {
public:
    using ui::View::View;

    void updateTrackingAreas() override;
    void mouseExited(const ui::Event& event) override;

private:
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
};
