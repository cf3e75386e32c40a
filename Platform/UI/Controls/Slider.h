#pragma once

#include "Control.h"

#include <optional>

namespace ui {

// A knob on a track between a minimum and a maximum. A press on the knob drags it; a
// press elsewhere on the track moves the knob there first. While dragging a continuous
// slider (the default) sends its action on every change; the release always sends it
// with the final value. Horizontal or vertical (by default whichever way the frame is
// longer). With tick marks the knob can be made to stop only on them.
class Slider : public Control {
public:
    explicit Slider(Rect frame = {}, double minValue = 0, double maxValue = 1, double value = 0);

    double minValue() const { return m_min; }
    void setMinValue(double value);
    double maxValue() const { return m_max; }
    void setMaxValue(double value);
    // Values are kept within [minValue, maxValue] (and on a tick mark when only those are allowed).
    void setObjectValue(const base::Value& value) override;

    bool isVertical() const;
    void setVertical(std::optional<bool> vertical);

    int numberOfTickMarks() const { return m_tickMarks; }
    void setNumberOfTickMarks(int count);
    bool allowsTickMarkValuesOnly() const { return m_tickValuesOnly; }
    void setAllowsTickMarkValuesOnly(bool only);
    double tickMarkValueAtIndex(int index) const;
    double closestTickMarkValueToValue(double value) const;

    // Arrow keys move by this much (default a twentieth of the range).
    std::optional<double> altIncrementValue() const { return m_increment; }
    void setAltIncrementValue(std::optional<double> increment) { m_increment = increment; }

    // Whether a drag is going on now.
    bool isTracking() const { return m_tracking; }

    // Geometry in the slider's coordinates.
    Rect trackRect() const;
    Rect knobRect() const;
    // The value at a point on the track (clamped, not snapped).
    double valueForPoint(Point point) const;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void keyDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    // An Option-click: return true to take it over (the slider then does nothing with the
    // press). Subclasses reset to a default here, for example.
    virtual bool handleAltClick(const Event&) { return false; }
    // Around a drag of the knob.
    virtual void willBeginTracking() {}
    virtual void didEndTracking() {}
    // Drawing steps.
    virtual void drawTrack(gfx::GraphicsContext& context, Rect track);
    virtual void drawTickMarks(gfx::GraphicsContext& context, Rect track);
    virtual void drawKnob(gfx::GraphicsContext& context, Rect knob);

private:
    double constrained(double value) const;
    double fraction() const;
    void trackTo(const Event& event);

    double m_min;
    double m_max;
    std::optional<bool> m_vertical;
    int m_tickMarks = 0;
    bool m_tickValuesOnly = false;
    std::optional<double> m_increment;
    bool m_tracking = false;
    double m_grabOffset = 0;
};

} // namespace ui
