#pragma once

#include "Color.h"
#include "View.h"

#include <functional>

namespace ui {

// A scroll bar: a knob in a slot. The knob's position (doubleValue, 0 at the top or left
// end, 1 at the other) and size (knobProportion, the visible part of the document) are
// set by the scroll view that owns it; a drag of the knob or a click in the slot reports
// the new position through onScroll. Overlay scrollers float over the content and fade
// out a moment after the last scroll; legacy ones stay and take room of their own.
class Scroller : public View {
public:
    enum class Style { Overlay, Legacy };

    explicit Scroller(Rect frame = {}, bool vertical = true);

    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    Style scrollerStyle() const { return m_style; }
    void setScrollerStyle(Style style);

    double doubleValue() const { return m_value; }
    void setDoubleValue(double value);
    double knobProportion() const { return m_proportion; }
    void setKnobProportion(double proportion);

    // The thickness the scroller wants across its length.
    virtual double scrollerWidth() const;
    static double scrollerWidthForStyle(Style style);

    // The knob's rectangle in the scroller's (flipped) coordinates.
    Rect knobRect() const;
    Rect knobSlotRect() const;

    // Overlay scrollers: shows the scroller and fades it out again after fadeDelay seconds
    // without a further flash.
    void flashScroller();
    static constexpr double fadeDelay = 0.8;
    static constexpr double fadeDuration = 0.3;

    std::function<void(double value)> onScroll;

    bool isFlipped() const override { return true; }
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

protected:
    virtual gfx::Color knobColor() const;
    virtual double knobCornerRadius() const;
    virtual double knobSlotWidth() const;
    virtual void drawKnobSlot(gfx::GraphicsContext& context, Rect slot);
    virtual void drawKnob(gfx::GraphicsContext& context, Rect knob);

private:
    double positionAlongTrack(const Event& event) const;

    bool m_vertical;
    Style m_style = Style::Overlay;
    double m_value = 0;
    double m_proportion = 1;
    bool m_tracking = false;
    double m_grab = 0;
};

using ScrollerPtr = std::shared_ptr<Scroller>;

} // namespace ui
