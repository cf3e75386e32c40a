#pragma once

#include "Application/UserStories/Gradient/VXGradientControlView.h"

#include "Value.h"

// The linear gradient control of the gradient mask mode: the base's geometry, states, mouse
// handling and callback with its own look (three long tilted lines, the centre one with a
// gap for the centre handle), hidden while the pointer is outside it or its window is not
// key.
class VXGraduatedNDControlView : public VXGradientControlView {
public:
    using VXGradientControlView::VXGradientControlView;
    ~VXGraduatedNDControlView() override;

    void commonInit() override;

    // Vertical placement of the centre: a new value moves it to (0.5, 1 − shift).
    double shift() const { return m_shift; }
    void setShift(double shift);
    void updateRelativePoint();
    using VXGradientControlView::setTilt;
    void setTilt(double tilt, bool needUpdateRelativeOrigin) override;

    // Presentation settings the owner sets; nothing drawn depends on them.
    bool angleOnlyAboveZero() const { return m_angleOnlyAboveZero; }
    void setAngleOnlyAboveZero(bool flag) { m_angleOnlyAboveZero = flag; }
    double deltaAngleForShowing() const { return m_deltaAngleForShowing; }
    void setDeltaAngleForShowing(double angle) { m_deltaAngleForShowing = angle; }
    bool invertAngleTitle() const { return m_invertAngleTitle; }
    void setInvertAngleTitle(bool flag) { m_invertAngleTitle = flag; }

    // Shows the control while the pointer is inside it and its window is key.
    void updateVisibilityForPointer(ui::Point pointInView);

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
    // The line styles: "border_color", "line_color" (colours), "line_width", "border_width".
    static void drawLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to, const base::Value& style,
                         const gfx::Color& borderColor, const gfx::Color& lineColor);
    // The centre line with a gap for the centre image; the gap's ends for checks.
    static std::pair<ui::Point, ui::Point> centerLineGap(ui::Point from, ui::Point to, ui::Point centre, double imageWidth);

private:
    void drawCenterLine(gfx::GraphicsContext& context, ui::Point from, ui::Point to, ui::Point centre);
    void drawCenterControlAtPoint(gfx::GraphicsContext& context, ui::Point point);
    gfx::Image centerControlImage();

    double m_shift = 0;
    bool m_angleOnlyAboveZero = true;
    double m_deltaAngleForShowing = 0;
    bool m_invertAngleTitle = false;
    gfx::Image m_centerControlImage;
    ui::Application::MonitorToken m_mouseMoveMonitor;
};

// The control of an effect's orientation (the graduated filters): the base control that
// starts as an existing gradient in the move state, never waiting for one to be drawn.
class VXAdjustableGradientControlView : public VXGradientControlView {
public:
    using VXGradientControlView::VXGradientControlView;
    void viewDidMoveToSuperview() override;
};
