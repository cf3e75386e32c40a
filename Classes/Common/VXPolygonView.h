#pragma once

#include "Application.h"
#include "Color.h"
#include "Common/VXPolygonViewDelegate.h"
#include "Cursor.h"
#include "Event.h"
#include "Path.h"
#include "TrackingArea.h"
#include "View.h"

#include <memory>
#include <optional>
#include <vector>

// A transparent, flipped overlay on which the user clicks out a closed polygon point by
// point. It draws the polygon with a rubber-band segment that follows the pointer, snaps to
// the first point when the pointer comes near it, and hands the closed outline to its
// delegate. While a polygon is open it watches the application's clicks, keys and scrolls:
// a click anywhere in the application adds a point, a key press or a scroll cancels. It
// watches other applications too: the rubber band follows the pointer there, a right click,
// a key or a scroll there cancels, and a left click there drops the polygon.
class VXPolygonView : public ui::View {
public:
    explicit VXPolygonView(const std::shared_ptr<VXPolygonViewDelegate>& delegate = nullptr);
    ~VXPolygonView() override;

    std::shared_ptr<VXPolygonViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXPolygonViewDelegate>& delegate) { m_delegate = delegate; }

    // The open polygon: a move to the first point, then one line per click, the last of
    // which follows the pointer; nothing while no polygon is being drawn.
    const std::optional<gfx::Path>& path() const { return m_path; }
    std::shared_ptr<ui::TrackingArea> trackingArea() const { return m_trackingArea; }
    // The monitors installed while a polygon is open; empty otherwise.
    const std::vector<ui::Application::MonitorToken>& eventMonitors() const { return m_eventMonitors; }
    // The pointer is within the first point's snap area.
    bool highlightedFirstPoint() const { return m_highlightedFirstPoint; }

    // The 14 × 14 square centred on the first point, and that point.
    ui::Rect firstPointArea() const;
    ui::Point firstPoint() const;

    bool isFlipped() const override { return true; }

    // A click adds a point, or closes the polygon on a double click or inside the first
    // point's area.
    void mouseDown(const ui::Event& event) override;
    // Moves the rubber-band end (snapped to the first point inside its area).
    void mouseMoved(const ui::Event& event) override;

    // Drops the path and redisplays.
    void clear();
    // Ends any open polygon and removes the view from its superview.
    void close();
    // Install and remove the event monitors (of this application and of others);
    // clearMonitors also resets highlightedFirstPoint.
    void addMonitors();
    void clearMonitors();

    // Leaving its window cancels an open polygon and removes the monitors.
    void viewDidMoveToWindow() override;

    // One cursor rectangle over the bounds with the lasso cursor.
    void resetCursorRects() override;
    // A tracking area over the bounds that reports pointer moves at all times.
    void updateTrackingAreas() override;

    // The first point when point lies in its area (and highlightedFirstPoint becomes
    // true), otherwise point itself (and it becomes false).
    ui::Point validateRangeFirstPoint(ui::Point point);
    // Strokes the circle in the first point's area, 1 point wide, in white.
    void highlightFirstPointInContext(gfx::GraphicsContext& context);

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

    // Opaque white and black for direct drawing.
    static const gfx::Color& whiteColor();
    static const gfx::Color& blackColor();

private:
    // The event's location in this view's coordinates, wherever the event came from.
    ui::Point locationInView(const ui::Event& event) const;
    void closePolygon();
    // Whether a click of this application is the lasso's: on the overlay itself (not on another
    // view of its window) or in another window.
    bool isOnOverlay(const ui::Event& event);
    // A click elsewhere in the application: the polygon of three or more clicked points is
    // closed and handed to the delegate, a shorter one dropped; the monitors go.
    void finishAtOutsideClick();

    std::weak_ptr<VXPolygonViewDelegate> m_delegate;
    std::optional<gfx::Path> m_path;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
    std::vector<ui::Application::MonitorToken> m_eventMonitors;
    std::weak_ptr<ui::Application> m_monitorApplication;
    bool m_highlightedFirstPoint = false;
    ui::CursorPtr m_cursor;
};
