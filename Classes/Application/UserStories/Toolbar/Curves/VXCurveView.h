#pragma once

#include "Common/VXMouseEventTrackingView.h"

#include "Color.h"
#include "Image.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class VXToneCurve;

// The square editor of one tone curve. Knots (relative points in [0, 1], 2 to 10, ordered
// by x, the first and last being the end knots) sit in the curve area; a strip of three
// adjusters below it moves the left end, the midtone power and the right end. A click adds
// a knot, a drag moves a knot or an adjuster, a double-click resets, and an inner knot
// released well outside the area is deleted. Every change is sent to the action.
class VXCurveView : public VXMouseEventTrackingView {
public:
    // No knot or adjuster.
    static constexpr long NotFound = std::numeric_limits<long>::max();
    static constexpr int kMaxKnots = 10;

    static ui::Rect curveBounds() { return { 7, 27, 220, 220 }; }
    static ui::Rect adjustersBounds() { return { 5, 0, 222, 16 }; }
    static ui::Rect backgroundBounds() { return { 0, 20, 228, 228 }; }

    explicit VXCurveView(ui::Rect frame = { 0, 0, 228, 248 });

    // --- The curve
    const std::vector<gfx::Point>& knots();
    void setKnots(std::vector<gfx::Point> knots);
    double power() const { return m_power; }
    // Re-places the inner knots so that each keeps its place in the warped input scale.
    void setPower(double power);
    // The curve last given, or one made from the knots and power.
    std::shared_ptr<VXToneCurve> toneCurve();
    // Shows the curve (its power and points); sends no action.
    void setToneCurve(const std::shared_ptr<VXToneCurve>& curve);

    const std::vector<std::shared_ptr<VXToneCurve>>& additionalCurves() const { return m_additionalCurves; }
    void setAdditionalCurves(std::vector<std::shared_ptr<VXToneCurve>> curves);
    const std::vector<gfx::Color>& additionalCurvesColors() const { return m_additionalCurvesColors; }
    void setAdditionalCurvesColors(std::vector<gfx::Color> colors);
    // White when none.
    const std::optional<gfx::Color>& curveColor() const { return m_curveColor; }
    void setCurveColor(std::optional<gfx::Color> color);
    const gfx::Color& lineColor() const { return m_lineColor; }
    void setLineColor(const gfx::Color& color) { m_lineColor = color; setNeedsDisplay(true); }

    // Adjuster pictures; without one the adjuster is drawn by hand.
    std::optional<gfx::Image> leftArrowImage, middleArrowImage, rightArrowImage;

    long activeKnotIndex() const { return m_activeKnotIndex; }
    long activeAdjusterIndex() const { return m_activeAdjusterIndex; }
    long lastCreatedKnotIndex() const { return m_lastCreatedKnotIndex; }
    bool isDragging() const { return m_isDragging; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // --- Action: called with the view after every change.
    std::function<void(VXCurveView& sender)> action;
    template <typename T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*method)(VXCurveView&))
    {
        std::weak_ptr<T> weak = target;
        action = [weak, method](VXCurveView& sender) {
            if (auto t = weak.lock())
                ((*t).*method)(sender);
        };
    }
    void sendAction();

    // --- Geometry
    static ui::Point convertRelativePointToRect(gfx::Point relative, const ui::Rect& rect);
    static gfx::Point convertPointFromRect(ui::Point point, const ui::Rect& rect);
    ui::Rect rectForAdjusterIndex(long index);

    // --- Mouse
    ui::ViewPtr hitTest(ui::Point point) override;
    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    void leftMouseUp(const ui::Event& event) override;

    // --- Editing steps (view coordinates)
    long addKnot(ui::Point point);
    long knotIndexAtPoint(ui::Point point);
    // The first knot whose hit box spans the view x, at any height; NotFound when none.
    long knotIndexInColumnAtX(double x);
    long adjusterIndexAtPoint(ui::Point point);
    void moveActiveKnotToPoint(ui::Point point);
    void moveActiveAdjusterToPointX(double x);
    // index 0 moves the first knot, any other the last; false when refused.
    bool moveKnotAnIndex(long index, gfx::Point relative);
    void resetKnotAtIndex(long index);
    void performChanges();

    // --- Drawing
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void drawBackgroundAndGrid(gfx::GraphicsContext& context);
    void drawIdentityLine(gfx::GraphicsContext& context);
    void drawToneCurve(gfx::GraphicsContext& context, const VXToneCurve& curve, const std::optional<gfx::Color>& color,
                       bool drawKnots);
    void drawCurve(gfx::GraphicsContext& context);
    void drawAdjusters(gfx::GraphicsContext& context);

private:
    std::vector<gfx::Point>& mutableKnots();
    double adjusterPosition(long index);
    std::optional<gfx::Image>& adjusterImage(long index);
    void curveDidChange();

    std::optional<std::vector<gfx::Point>> m_knots;
    double m_power = 0.5;
    std::shared_ptr<VXToneCurve> m_toneCurve;
    std::vector<std::shared_ptr<VXToneCurve>> m_additionalCurves;
    std::vector<gfx::Color> m_additionalCurvesColors;
    std::optional<gfx::Color> m_curveColor;
    gfx::Color m_lineColor;
    std::optional<gfx::Image> m_backImage, m_pointImage, m_centerImage;
    long m_activeKnotIndex = NotFound;
    long m_activeAdjusterIndex = NotFound;
    long m_lastCreatedKnotIndex = NotFound;
    bool m_isDragging = false;
    bool m_enabled = true;
};
