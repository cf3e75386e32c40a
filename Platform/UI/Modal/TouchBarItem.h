#pragma once

#include "Color.h"
#include "MenuItem.h"
#include "View.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TouchBar;

// Identifiers with a fixed meaning in a bar's item list.
extern const std::string TouchBarItemIdentifierFixedSpaceSmall;
extern const std::string TouchBarItemIdentifierFixedSpaceLarge;
extern const std::string TouchBarItemIdentifierFlexibleSpace;
extern const std::string TouchBarItemIdentifierOtherItemsProxy;

// One entry of a touch bar, known by its identifier. This platform has no touch bar
// device: items are a model the editor fills and tests inspect and operate.
class TouchBarItem : public base::Object {
public:
    explicit TouchBarItem(std::string identifier);

    const std::string& identifier() const { return m_identifier; }
    const std::string& customizationLabel() const { return m_customizationLabel; }
    void setCustomizationLabel(const std::string& label) { m_customizationLabel = label; }
    // Higher stays longer when space runs short.
    float visibilityPriority() const { return m_visibilityPriority; }
    void setVisibilityPriority(float priority) { m_visibilityPriority = priority; }
    static bool isSpaceIdentifier(const std::string& identifier);

private:
    std::string m_identifier;
    std::string m_customizationLabel;
    float m_visibilityPriority = 0;
};
using TouchBarItemPtr = std::shared_ptr<TouchBarItem>;

// Shows a view of the editor's (a button, a strip of buttons, a label, a scrubber view).
class CustomTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;
    ViewPtr view() const { return m_view; }
    void setView(const ViewPtr& view) { m_view = view; }

private:
    ViewPtr m_view;
};

// A bar of its own shown as one item.
class GroupTouchBarItem : public TouchBarItem {
public:
    explicit GroupTouchBarItem(std::string identifier);
    static std::shared_ptr<GroupTouchBarItem> groupItemWithIdentifier(std::string identifier,
                                                                      const std::vector<TouchBarItemPtr>& items);
    std::shared_ptr<TouchBar> groupTouchBar() const { return m_bar; }
    void setGroupTouchBar(const std::shared_ptr<TouchBar>& bar) { m_bar = bar; }

private:
    std::shared_ptr<TouchBar> m_bar;
};

enum class TouchBarButtonType { MomentaryPushIn, PushOnPushOff, Toggle, MomentaryChange };

// A button: title and/or image, an optional bezel colour, a fixed width when set.
class ButtonTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;

    std::string title;
    std::string imageName;
    std::optional<gfx::Color> bezelColor;
    TouchBarButtonType buttonType = TouchBarButtonType::MomentaryPushIn;
    double width = 0; // 0: as wide as its content
    ControlState state = ControlState::Off;
    bool enabled = true;
    std::function<void(ButtonTouchBarItem&)> onPress;

    // Momentary push-in buttons that report both edges of a touch call onPress on touch-down
    // (state on) and again on lift (state off).
    bool sendsActionOnPressAndRelease = false;

    // What a tap does: flips the state of push-on-push-off and toggle buttons, then calls
    // onPress. Disabled buttons do nothing.
    void press();
    // A finger held on the button and lifted: with sendsActionOnPressAndRelease both edges
    // are reported; otherwise the lift is a press().
    void touchDown();
    void touchUp();
};

// A slider with an optional label.
class SliderTouchBarItem : public TouchBarItem {
public:
    using TouchBarItem::TouchBarItem;

    std::string label;
    double minValue = 0;
    double maxValue = 1;
    std::optional<gfx::Color> trackFillColor;
    std::function<void(SliderTouchBarItem&)> onValueChange;

    double doubleValue() const { return m_value; }
    // Sets the value (kept within the range) without reporting it.
    void setDoubleValue(double value);
    // What a finger does: sets the value and reports it.
    void slide(double value);

private:
    double m_value = 0;
};

// A row of segments.
class SegmentedControlTouchBarItem : public TouchBarItem {
public:
    enum class Tracking { SelectOne, SelectAny, Momentary };
    struct Segment {
        std::string label;
        std::string imageName;
        double width = 0;
        int64_t tag = 0;
        bool enabled = true;
        bool selected = false;
    };

    using TouchBarItem::TouchBarItem;

    std::vector<Segment> segments;
    Tracking tracking = Tracking::SelectOne;
    std::string segmentStyle;
    std::function<void(SegmentedControlTouchBarItem&, size_t segment)> onSelect;

    // -1 when none is selected (always for momentary tracking).
    long selectedSegment() const;
    // What a tap on a segment does; disabled segments and indexes past the end do nothing.
    void tapSegment(size_t index);
};

// A strip of text items chosen by a tap, filled by a data source.
class ScrubberTouchBarItem : public TouchBarItem {
public:
    enum class Mode { Fixed, Free };

    using TouchBarItem::TouchBarItem;

    std::function<size_t()> numberOfItems;
    std::function<std::string(size_t)> textForItem;
    Size itemSize { 50, 30 };
    Size size { 0, 30 };
    double maximumWidth = 0; // 0: no limit
    Mode mode = Mode::Fixed;
    bool showsArrowButtons = false;
    bool showsAdditionalContentIndicators = false;
    std::string selectionBackgroundStyle;
    std::optional<gfx::Color> backgroundColor;
    std::function<void(ScrubberTouchBarItem&, size_t index)> onSelect;

    size_t count() const { return numberOfItems ? numberOfItems() : 0; }
    std::string textAt(size_t index) const { return textForItem && index < count() ? textForItem(index) : std::string(); }
    long selectedIndex() const { return m_selected; }
    // Sets the selection without reporting it (-1 for none).
    void setSelectedIndex(long index);
    // What a tap does: selects the item and reports it.
    void tapItem(size_t index);

private:
    long m_selected = -1;
};

} // namespace ui
