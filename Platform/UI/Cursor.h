#pragma once

#include "Image.h"
#include "Object.h"
#include "UIGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

class Cursor;
using CursorPtr = std::shared_ptr<Cursor>;

// A pointer shape: one of the system cursors, or an image with a hot spot. The display
// shows Cursor::current(); tests read it.
class Cursor : public base::Object {
public:
    enum class Kind {
        Arrow,
        IBeam,
        Crosshair,
        OpenHand,
        ClosedHand,
        PointingHand,
        ResizeLeftRight,
        ResizeUpDown,
        OperationNotAllowed,
        Image,
    };

    // An image cursor; hotSpot is in points from the image's top-left corner.
    Cursor(gfx::Image image, Point hotSpot);
    explicit Cursor(Kind kind);

    // System cursors (one shared object each, so they compare by pointer).
    static CursorPtr arrowCursor();
    static CursorPtr IBeamCursor();
    static CursorPtr crosshairCursor();
    static CursorPtr openHandCursor();
    static CursorPtr closedHandCursor();
    static CursorPtr pointingHandCursor();
    static CursorPtr resizeLeftRightCursor();
    static CursorPtr resizeUpDownCursor();
    static CursorPtr operationNotAllowedCursor();

    Kind kind() const { return m_kind; }
    const gfx::Image& image() const { return m_image; }
    Point hotSpot() const { return m_hotSpot; }

    // Makes this the current cursor.
    void set();
    // Makes this current and remembers the previous one for pop().
    void push();
    // Returns to the cursor current before the last push (the arrow when none).
    static void pop();

    static CursorPtr current();
    // How many times the current cursor was set; lets tests see a set of the same cursor.
    static uint64_t changeCount();
    // Called after every change of the current cursor (the display backend listens).
    static void setChangeHandler(std::function<void(const CursorPtr&)> handler);

    static void hide();
    static void unhide();
    static bool isHidden();

    // Back to the arrow with an empty push stack (tests).
    static void reset();

private:
    Kind m_kind = Kind::Arrow;
    gfx::Image m_image;
    Point m_hotSpot;
};

} // namespace ui
