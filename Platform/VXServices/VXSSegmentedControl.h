#pragma once

#include "Controls/SegmentedControl.h"

#include <map>
#include <optional>

// The services' segmented control: a rounded bar in its own colours. Unselected segments
// lie on the default colour, the selected one (or the one being pressed) on the
// highlighted colour with the highlighted line along its bottom; titles are drawn in the
// text colour (or a segment's own), the selected title in the selected text colour.
class VXSSegmentedControl : public ui::SegmentedControl {
public:
    using ui::SegmentedControl::SegmentedControl;

    static constexpr double kCornerRadius = 4;

    // setButtonDefaultColor:highlightedColor:highlightedLineColor:
    void setButtonDefaultColor(const gfx::Color& defaultColor, const gfx::Color& highlightedColor,
                               const gfx::Color& highlightedLineColor);
    void setTextColor(const gfx::Color& color);
    void setTextColor(const gfx::Color& color, int segment);
    void setSelectedTextColor(const gfx::Color& color);

    gfx::Color buttonDefaultColor() const { return m_defaultColor; }
    gfx::Color highlightedColor() const { return m_highlightedColor; }
    gfx::Color textColorForSegment(int segment) const;
    gfx::Color selectedTextColor() const { return m_selectedTextColor; }

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    gfx::Color m_defaultColor = gfx::Color::from255(58, 58, 58);
    gfx::Color m_highlightedColor = gfx::Color(0, 0, 0, 1);
    gfx::Color m_highlightedLineColor = gfx::Color(0, 0, 0, 1);
    gfx::Color m_textColor = gfx::Color::from255(187, 187, 187);
    gfx::Color m_selectedTextColor = gfx::Color::from255(255, 137, 24);
    std::map<int, gfx::Color> m_segmentTextColors;
};
