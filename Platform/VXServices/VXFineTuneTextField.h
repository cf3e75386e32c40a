#pragma once

#include "Cursor.h"
#include "View.h"

#include <functional>

// A small drag control beside a numeric field: dragging across it left or right reports
// signed changes, one per point moved, so a value can be nudged finely without typing; a
// click on one of its two arrows reports one step (-1 on the left one, +1 on the right).
// Over it the pointer shows a left-right cursor unless the custom cursor is switched off
// (while a popover is open above it).
class VXFineTuneTextField : public ui::View {
public:
    explicit VXFineTuneTextField(ui::Rect frame = {});

    // Called with every change (points moved since the last event; right is positive).
    std::function<void(double change)> onChange;
    bool customCursorEnabled() const { return m_customCursorEnabled; }
    void setCustomCursorEnabled(bool enabled);
    // The cursor shown over the field in place of the left-right one (none: that one).
    ui::CursorPtr customCursor() const { return m_customCursor; }
    void setCustomCursor(const ui::CursorPtr& cursor);

    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void resetCursorRects() override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    ui::Point m_last;
    bool m_tracking = false;
    bool m_moved = false;
    bool m_customCursorEnabled = true;
    ui::CursorPtr m_customCursor;
};
