#pragma once

#include "Common/VXMouseEventTrackingView.h"

#include "AffineTransform.h"
#include "Application.h"
#include "Cursor.h"
#include "Image.h"
#include "Value.h"

#include <functional>
#include <memory>
#include <string>

// Keys of a focus area or radial control dictionary; each value a single-precision number
// (the inverted flag a number too, non-zero meaning inverted).
extern const std::string kVXFocusBlurUserInfoTiltKey;
extern const std::string kVXFocusBlurUserInfoInnerRadiusKey;
extern const std::string kVXFocusBlurUserInfoOuterRadiusKey;
extern const std::string kVXFocusBlurUserInfoAspectRatioKey;
extern const std::string kVXFocusBlurUserInfoRelativeOriginXKey;
extern const std::string kVXFocusBlurUserInfoRelativeOriginYKey;
extern const std::string kVXFocusBlurUserInfoInvertedKey;
// The announcement's key holding such a dictionary (or null for the default ellipse).
extern const std::string kVXFocusBlurUserInfoRootKey;

// The on-canvas control of a radial mask or a focus area: two concentric ellipses (inner and
// outer) sharing a centre, an aspect ratio and a tilt, with an inversion flag. The user moves
// the centre, turns the pair, stretches either ellipse by a handle or its outline and, while
// no ellipse exists yet, makes one with a press and drag. It reports every change through
// its callback as numbers relative to its own size; its owner turns them into an engine call.
//
// Control coordinates: origin at the centre, axes turned with the ellipses (y up).
class VXRadialGradientControlView : public VXMouseEventTrackingView {
public:
    enum State : int {
        StateNone = 0,
        StateMove = 1,
        StateRotate = 2,
        StateInnerTop = 3,
        StateOuterTop = 4,
        StateInnerBottom = 5,
        StateOuterBottom = 6,
        StateInnerLeft = 7,
        StateOuterLeft = 8,
        StateInnerRight = 9,
        StateOuterRight = 10,
        StateInnerOutline = 11,
        StateOuterOutline = 12,
        StateWaiting = 13,
    };
    // (inverted, gradient mode, low resolution, tilt, inner radius, outer radius, aspect
    // ratio, origin x, origin y)
    using Callback = std::function<void(bool, bool, bool, double, double, double, double, double, double)>;

    static constexpr double kReachDistance = 5;
    static constexpr double kHandleSize = 11;
    static constexpr double kMinimumRadius = 3;
    static constexpr double kMinimumRingWidth = 6;

    explicit VXRadialGradientControlView(ui::Rect frame = { 0, 0, 100, 100 });
    ~VXRadialGradientControlView() override;
    // Makes a control and runs commonInit (which needs the made object).
    static std::shared_ptr<VXRadialGradientControlView> make(ui::Rect frame = { 0, 0, 100, 100 });
    void commonInit();

    void reset();
    // A null value resets; a dictionary sets what it holds. A key that is missing, or holds
    // something unusable (a radius or aspect ratio that is not a positive finite number),
    // keeps the reset value: the ellipse never collapses to a point, which later drags
    // would divide by.
    void configureWithDictionary(const base::Value& dictionary);
    // The seven values as a dictionary of single-precision numbers.
    base::Value dictionary() const;

    ui::Point relativeOrigin() const { return m_relativeOrigin; }
    void setRelativeOrigin(ui::Point origin) { m_relativeOrigin = origin; }
    double relativeInnerRadiusX() const { return m_relativeInnerRadiusX; }
    void setRelativeInnerRadiusX(double radius) { m_relativeInnerRadiusX = radius; }
    double relativeOuterRadiusX() const { return m_relativeOuterRadiusX; }
    void setRelativeOuterRadiusX(double radius) { m_relativeOuterRadiusX = radius; }
    double aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }
    double tilt() const { return m_tilt; }
    void setTilt(double tilt);
    bool inverted() const { return m_inverted; }
    void setInverted(bool inverted) { setInverted(inverted, false); }
    // Unless silent (or waiting for the first ellipse) a change is reported at full resolution.
    void setInverted(bool inverted, bool silent);
    bool gradientMode() const { return m_gradientMode; }
    void setGradientMode(bool mode) { m_gradientMode = mode; }

    bool waitForBeginning() const { return m_waitForBeginning; }
    void setWaitForBeginning(bool wait);
    bool userInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool cursorDisabled() const { return m_cursorDisabled; }
    void setCursorDisabled(bool disabled) { m_cursorDisabled = disabled; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    bool isCursorRectsDisabled() const { return m_cursorRectsDisabled; }
    void setCursorRectsDisabled(bool disabled);
    ui::Point lastDragLocation() const { return m_lastDragLocation; }
    void setLastDragLocation(ui::Point point) { m_lastDragLocation = point; }

    // Geometry.
    double minSide() const;
    double innerRadiusX() const { return m_relativeInnerRadiusX * minSide(); }
    double outerRadiusX() const { return m_relativeOuterRadiusX * minSide(); }
    ui::Rect innerCircleRect() const;
    ui::Rect outerCircleRect() const;
    ui::Point centerPoint() const;
    ui::Point convertPointToControlCoordinates(ui::Point pointInView) const;
    // Control coordinates to view coordinates.
    gfx::AffineTransform transform() const;
    static ui::Rect controlPointRectForPoint(ui::Point point);
    ui::Point outerTopControlPoint() const { return { 0, m_aspectRatio * outerRadiusX() }; }
    ui::Point outerBottomControlPoint() const { return { 0, -m_aspectRatio * outerRadiusX() }; }
    ui::Point outerLeftControlPoint() const { return { -outerRadiusX(), 0 }; }
    ui::Point outerRightControlPoint() const { return { outerRadiusX(), 0 }; }
    ui::Point centerControlPoint() const { return { 0, 0 }; }

    double angleOfPoint(ui::Point pointInView) const;
    double angleOfCursor(ui::Point pointInView) const;
    static double distanceBetweenPoints(ui::Point a, ui::Point b);

    void sendCallbackForLowRes(bool lowRes);
    void sendCallback() { sendCallbackForLowRes(false); }

    // The hover hit test at a point of the view (the monitor runs it with the pointer).
    void hoverAtPoint(ui::Point pointInView, const ui::Event* event);
    // The state the hit test picks for a point inside the view.
    int stateForPoint(ui::Point pointInView) const;
    ui::CursorPtr cursorForStateAndEvent(const ui::Event& event);
    ui::CursorPtr lastCursor() const { return m_lastCursor; }

    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    void leftMouseUp(const ui::Event& event) override;
    void scrollWheel(const ui::Event&) override { }
    // The drag step at a location of the view (the mouse handler's arithmetic).
    void dragToLocation(ui::Point location);

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    ui::Point locationInView(const ui::Event& event) const;
    bool isWindowKey() const;
    void applyCursorForEvent(const ui::Event& event);

    ui::Point m_relativeOrigin { 0.5, 0.5 };
    double m_relativeInnerRadiusX = 0.2;
    double m_relativeOuterRadiusX = 0.4;
    double m_aspectRatio = 1;
    double m_tilt = 0;
    bool m_inverted = false;
    bool m_gradientMode = false;
    bool m_waitForBeginning = false;
    bool m_userInteractionEnabled = false;
    bool m_cursorDisabled = false;
    bool m_cursorRectsDisabled = false;
    int m_state = StateNone;
    Callback m_callback;
    ui::Point m_lastDragLocation;
    double m_lastAngle = 0;
    ui::Application::MonitorToken m_monitor;
    std::weak_ptr<ui::Application> m_monitorApplication;
    gfx::Image m_controlPointImage;
    gfx::Image m_centerControlPointImage;
    ui::CursorPtr m_lastCursor;
};
