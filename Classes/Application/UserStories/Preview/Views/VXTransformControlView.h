#pragma once

#include "AffineTransform.h"
#include "Color.h"
#include "Common/VXMouseEventTrackingView.h"
#include "Cursor.h"
#include "Event.h"
#include "TrackingArea.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The overlay of transform mode: a transparent view over the canvas that draws the
// transformed layer's outline with eight round control points, resizes the rectangle when a
// control point is dragged, moves it when the inside is dragged and turns it when the
// outside is dragged. Its geometry is a centre and a size relative to its own bounds and an
// angle; every change is reported through eventCallback, and the canvas controller turns
// those values into the layer's transform. The view never changes the layer itself.
//
// Control points, in the rectangle's own frame (y up): 1 top left, 2 top, 3 top right,
// 4 right, 5 bottom right, 6 bottom, 7 bottom left, 8 left; each one's opposite is four
// types away.
class VXTransformControlView : public VXMouseEventTrackingView {
public:
    explicit VXTransformControlView(ui::Rect frame = {});
    ~VXTransformControlView() override;

    gfx::Color lineColor() const { return m_lineColor; }
    void setLineColor(const gfx::Color& color);
    gfx::Color controlPointColor() const { return m_controlPointColor; }
    void setControlPointColor(const gfx::Color& color);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double controlPointRadius() const { return m_controlPointRadius; }
    void setControlPointRadius(double radius);
    // Fractions of the bounds.
    ui::Point center() const { return m_center; }
    void setCenter(ui::Point center);
    ui::Size size() const { return m_size; }
    void setSize(ui::Size size);
    // Radians, counter-clockwise. A value that is not a finite number is refused.
    double angle() const { return m_angle; }
    void setAngle(double angle);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    double aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }
    int32_t highlightedControlPoint() const { return m_highlightedControlPoint; }
    void setHighlightedControlPoint(int32_t type);
    // After every drag event, and for the gestures and wheel turns that zoom and move the
    // canvas under the overlay (smart magnify, pinch, scroll), which the overlay would
    // otherwise keep from it.
    std::function<void(const ui::Event&)> eventCallback;

    const std::vector<int32_t>& controlPoints();
    int32_t dragPointType() const { return m_dragPointType; }
    bool isDragging() const { return m_dragging; }
    bool isRotating() const { return m_rotating; }
    bool cursorRectsDisabled() const { return m_cursorRectsDisabled; }
    void setCursorRectsDisabled(bool disabled);

    // --- Geometry
    ui::Point absoluteCenter() const;
    ui::Size absoluteSize() const;
    // Translation to the centre's absolute position, then rotation by angle: the rectangle's
    // own frame into view coordinates.
    gfx::AffineTransform getAffineTransformAtCenter(ui::Point relativeCenter, double angle) const;
    gfx::AffineTransform getAfffineTransform() const; // sic: three f
    gfx::AffineTransform getInvertedAffineTransform() const;
    // The unit position of a type; the zero point (and a log line) outside 1 to 8.
    static ui::Point controlPointForType(int32_t type);
    static int32_t oppositeType(int32_t type);
    ui::Point controlPointCenterForType(int32_t type) const;
    ui::Rect controlPointRectAtCenter(ui::Point point) const;
    ui::Rect controlPointRectForType(int32_t type) const;
    static ui::Rect rectAtBottomLeftPoint(ui::Point a, ui::Point b); // andTopRightPoint:
    ui::Point absoluteTopLeft() const;
    ui::Point absoluteBottomLeft() const;
    ui::Point absoluteBottomRight() const;

    // Fits the rectangle to control points given in view coordinates (type → point). False,
    // with nothing changed, when no rectangle can be taken from them (degenerate points, or
    // a centre, size or angle that is not a finite number).
    bool adjustParametersForPoints(const std::map<int32_t, ui::Point>& points);

    // --- Events
    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    void leftMouseUp(const ui::Event& event) override;
    void mouseMoved(const ui::Event& event) override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void smartMagnifyWithEvent(const ui::Event& event) override;
    void magnifyWithEvent(const ui::Event& event) override;
    void scrollWheel(const ui::Event& event) override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void updateTrackingAreas() override;
    // Picks the cursor and the highlighted control point for the pointer's position.
    void adjustCursor();
    // The cursor adjustCursor chose last (tests read it).
    ui::CursorPtr lastCursor() const { return m_lastCursor; }

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    ui::Point locationInView(const ui::Event& event) const;
    ui::CursorPtr cursorForPoint(ui::Point p);

    gfx::Color m_lineColor = gfx::Color::whiteColor();
    gfx::Color m_controlPointColor = gfx::Color::whiteColor();
    double m_lineWidth = 2;
    double m_controlPointRadius = 0;
    ui::Point m_center { 0.5, 0.5 };
    ui::Size m_size { 0.4, 0.4 };
    double m_angle = 0;
    bool m_locked = false;
    double m_aspectRatio = 1;
    int32_t m_highlightedControlPoint = 0;
    std::vector<int32_t> m_controlPoints;
    int32_t m_dragPointType = 0;
    bool m_dragging = false;
    bool m_rotating = false;
    ui::Point m_startDragLocation;
    ui::Point m_dragPointStartLocation;
    ui::Point m_oppositePointStartLocation;
    bool m_cursorRectsDisabled = false;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
    ui::CursorPtr m_lastCursor;
};
