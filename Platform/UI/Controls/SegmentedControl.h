#pragma once

#include "Control.h"
#include "Image.h"

#include <string>
#include <vector>

namespace ui {

enum class SegmentTracking {
    SelectOne, // exactly one segment selected
    SelectAny, // each click toggles its segment
    Momentary, // a segment is selected only while its action runs
};

// A row of segments, each with a label or an image. A press highlights the segment under
// the pointer; a release on the same segment selects it (by tracking mode) and sends the
// action. The control's value is the selected segment (-1 for none).
class SegmentedControl : public Control {
public:
    explicit SegmentedControl(Rect frame = {}, int segmentCount = 0);

    int segmentCount() const { return int(m_segments.size()); }
    void setSegmentCount(int count);
    SegmentTracking trackingMode() const { return m_mode; }
    void setTrackingMode(SegmentTracking mode);

    std::string labelForSegment(int segment) const;
    void setLabel(const std::string& label, int segment);
    gfx::Image imageForSegment(int segment) const;
    void setImage(const gfx::Image& image, int segment);
    // Zero shares the width left by fixed segments equally.
    double widthForSegment(int segment) const;
    void setWidth(double width, int segment);
    bool isEnabledForSegment(int segment) const;
    void setEnabled(bool enabled, int segment);
    int64_t tagForSegment(int segment) const;
    void setTag(int64_t tag, int segment);

    bool isSelectedForSegment(int segment) const;
    void setSelected(bool selected, int segment);
    // The selected segment (the last one pressed in select-any mode), -1 for none.
    int selectedSegment() const { return m_selected; }
    void setSelectedSegment(int segment);
    bool selectSegmentWithTag(int64_t tag);
    void setObjectValue(const base::Value& value) override;

    // A segment's rectangle in the control's coordinates.
    Rect rectForSegment(int segment) const;
    int segmentAtPoint(Point point) const;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void keyDown(const Event& event) override;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    struct Segment {
        std::string label;
        gfx::Image image;
        double width = 0;
        bool enabled = true;
        bool selected = false;
        int64_t tag = 0;
    };
    bool valid(int segment) const { return segment >= 0 && segment < segmentCount(); }
    void activate(int segment);

    std::vector<Segment> m_segments;
    SegmentTracking m_mode = SegmentTracking::SelectOne;
    int m_selected = -1;
    int m_pressed = -1;   // the segment a press began on
    bool m_pressInside = false;
};

} // namespace ui
