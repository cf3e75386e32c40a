#pragma once

#include "Common/VXMouseEventTrackingView.h"

#include "Application.h"
#include "Cursor.h"
#include "Image.h"

#include <functional>
#include <memory>

namespace gfx {
class Color;
}

// The on-canvas control with which the user draws and adjusts a linear gradient: three
// parallel lines (a centre line and two boundary lines at the same distance on either side)
// and a move thumb at the centre. On an empty control a press and drag draws a new gradient
// from the press point to the pointer; afterwards the thumb moves it, the centre line turns
// it and either boundary line widens or narrows it. Every change goes to the callback,
// marked low resolution while the button is down and full resolution on release.
//
// All geometry is in the control's own coordinates (y up); w and h are its bounds' size.
class VXGradientControlView : public VXMouseEventTrackingView {
public:
    // What the pointer is on, or what a drag does.
    enum State : unsigned {
        StateEmpty = 0,    // no gradient yet: a drag draws one
        StateAway = 1,     // away from the lines: nothing
        StateMove = 2,     // on the centre thumb: moves
        StateRotate = 3,   // on the centre line: turns
        StateStretchUp = 4,   // on the +height boundary line
        StateStretchDown = 5, // on the −height boundary line
    };
    // (tilt, relative height, relative origin, gradient mode, low resolution)
    using Callback = std::function<void(double, double, ui::Point, bool, bool)>;

    static constexpr double kHitDistance = 15;
    static constexpr double kRotateMinimumHeight = 0.02;

    explicit VXGradientControlView(ui::Rect frame = { 0, 0, 100, 100 });
    ~VXGradientControlView() override;
    // Makes a control of the class and runs its commonInit (which needs the made object).
    template<typename T = VXGradientControlView>
    static std::shared_ptr<T> make(ui::Rect frame = { 0, 0, 100, 100 })
    {
        auto view = std::make_shared<T>(frame);
        view->commonInit();
        return view;
    }
    // Runs once: resets the control, enables interaction and installs the hover monitor.
    virtual void commonInit();

    void reset();
    void resetExceptMode();
    // Turns the gradient over (tilt + π).
    void invert();

    ui::Point relativeOrigin() const { return m_relativeOrigin; }
    void setRelativeOrigin(ui::Point origin);
    double tilt() const { return m_tilt; }
    void setTilt(double tilt) { setTilt(tilt, false); }
    // Stores the tilt modulo 2π (sign kept); subclasses use the flag.
    virtual void setTilt(double tilt, bool needUpdateRelativeOrigin);
    double relativeHeight() const { return m_relativeHeight; }
    void setRelativeHeight(double height);
    unsigned state() const { return m_state; }
    void setState(unsigned state) { m_state = state; }
    // NO adds, YES subtracts.
    bool gradientMode() const { return m_gradientMode; }
    void setGradientMode(bool mode) { m_gradientMode = mode; }
    bool userInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isCursorRectsDisabled() const { return m_cursorRectsDisabled; }
    void setCursorRectsDisabled(bool disabled);
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    bool hasCallback() const { return static_cast<bool>(m_callback); }

    // The point turned about the centre: clockwise by the tilt, or back with backwards.
    ui::Point tiltedPoint(ui::Point point, bool backwards) const;
    ui::Point center() const;

    void sendCallbackForLowRes(bool lowRes);
    void sendCallback() { sendCallbackForLowRes(false); }

    // Mouse.
    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    void leftMouseUp(const ui::Event& event) override;
    void scrollWheel(const ui::Event&) override { }
    void beginGestureWithEvent(const ui::Event&) override { }
    void endGestureWithEvent(const ui::Event&) override { }

    // Hover: picks the state under the pointer and sets its cursor.
    void updateStateForEvent(const ui::Event& event);
    // The state the hover picks for a point of the view (once a gradient exists).
    unsigned stateForPoint(ui::Point pointInView) const;
    // The cursor for the state and event; none while the window is not key.
    ui::CursorPtr cursorForStateAndEvent(const ui::Event& event);
    // The cursor last chosen (for checks).
    ui::CursorPtr lastCursor() const { return m_lastCursor; }

    // Drag arithmetic, with a location in view coordinates.
    void beginDrawingCalculationForLocation(ui::Point location);
    void dragCalculationForLocation(ui::Point location);
    void rotateCalculationForLocation(ui::Point location);
    void stretchCalculationForLocation(ui::Point location);
    // The press point and the bookkeeping of a drag (for the drag arithmetic's callers).
    void setPressPoint(ui::Point point) { m_pressPoint = point; }
    void setLastDragLocation(ui::Point point) { m_lastDragLocation = point; }
    ui::Point lastDragLocation() const { return m_lastDragLocation; }
    void setLastAngle(double angle) { m_lastAngle = angle; }

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    ui::Point locationInView(const ui::Event& event) const;
    // The pointer now, in view coordinates.
    ui::Point currentMouseLocation() const;
    bool isWindowKey() const;
    void drawTripleLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to);
    static void drawLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to, const gfx::Color& color);
    void applyCursorForEvent(const ui::Event& event);

    ui::Application::MonitorToken m_monitor;
    bool m_monitorInstalled = false;
    // The application the monitors were installed in (gone at the end of a run).
    std::weak_ptr<ui::Application> m_monitorApplication;

private:
    ui::CursorPtr beginDrawingCursor(const ui::Event& event) const;
    ui::CursorPtr handCursor(const ui::Event& event) const;
    ui::CursorPtr tiltCursor(const ui::Event& event) const;

    ui::Point m_relativeOrigin { 1.2, 1.2 };
    double m_tilt = 0;
    double m_relativeHeight = 0;
    unsigned m_state = StateEmpty;
    bool m_gradientMode = false;
    bool m_userInteractionEnabled = false;
    bool m_cursorRectsDisabled = false;
    Callback m_callback;
    double m_sin = 0, m_cos = 1, m_backSin = 0, m_backCos = 1;
    ui::Point m_pressPoint;
    ui::Point m_lastDragLocation;
    double m_lastAngle = 0;
    ui::CursorPtr m_lastCursor;
};
