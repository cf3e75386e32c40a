#pragma once

#include "Lists/Scroller.h"
#include "View.h"

#include <memory>

namespace ui {

class ScrollView;

// A document view that builds only what is visible mixes this in: the clip view tells it
// whenever the visible part moved or changed size.
class ScrollingDocument {
public:
    virtual ~ScrollingDocument() = default;
    virtual void visibleRectDidChange() = 0;
};

// The view between a scroll view and its document view: its bounds origin is the scroll
// position, so it shows the part of the document under its bounds and clips the rest.
// It follows the document view's orientation. Posts bounds-changed notifications when
// asked to (setPostsBoundsChangedNotifications) as every view does.
class ClipView : public View {
public:
    explicit ClipView(Rect frame = {});

    ViewPtr documentView() const { return m_documentView; }
    void setDocumentView(const ViewPtr& view);
    // The document's rectangle shown now, in the document view's coordinates.
    Rect documentVisibleRect() const;

    // Moves the bounds origin to point (clip view coordinates) without any limit.
    void scrollToPoint(Point point);
    // The origin nearest to proposed that keeps the document filling the clip view.
    Point constrainBoundsOrigin(Point proposed) const;
    // The furthest the origin can go each way.
    Rect scrollableRange() const;

    bool isFlipped() const override;
    void setFrame(Rect frame) override;
    void setBounds(Rect bounds) override;
    std::weak_ptr<ScrollView> scrollView;

private:
    ViewPtr m_documentView;
};

using ClipViewPtr = std::shared_ptr<ClipView>;

// A view that shows part of a larger document view through a clip view, with scrollers
// that show where the visible part is. The scroll wheel and trackpad move the document;
// a precise (trackpad) scroll may pull the document past its ends (elasticity), which
// springs back when the gesture and its momentum end. The scroll view's own coordinates
// are flipped: insets measure from the top edge down.
class ScrollView : public View {
public:
    enum class Elasticity { Automatic, None, Allowed };

    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;
    static std::shared_ptr<ScrollView> create(Rect frame = {});

    ClipViewPtr contentView() const { return m_clipView; }
    void setContentView(const ClipViewPtr& clipView);
    ViewPtr documentView() const { return m_clipView->documentView(); }
    void setDocumentView(const ViewPtr& view);

    // The size of the clip view and the visible part of the document.
    Size contentSize() const;
    Rect documentVisibleRect() const { return m_clipView->documentVisibleRect(); }

    bool hasVerticalScroller() const { return m_hasVertical; }
    void setHasVerticalScroller(bool value);
    bool hasHorizontalScroller() const { return m_hasHorizontal; }
    void setHasHorizontalScroller(bool value);
    ScrollerPtr verticalScroller() const { return m_vertical; }
    void setVerticalScroller(const ScrollerPtr& scroller);
    ScrollerPtr horizontalScroller() const { return m_horizontal; }
    void setHorizontalScroller(const ScrollerPtr& scroller);
    Scroller::Style scrollerStyle() const { return m_style; }
    void setScrollerStyle(Scroller::Style style);
    // Space kept between the scroll view's edges and its scrollers.
    EdgeInsets scrollerInsets() const { return m_scrollerInsets; }
    void setScrollerInsets(EdgeInsets insets);
    // Space between the scroll view's edges and the clip view.
    EdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(EdgeInsets insets);
    // A fixed width for the document view (0: the document view keeps its own width).
    double contentWidth() const { return m_contentWidth; }
    void setContentWidth(double width);

    Elasticity verticalElasticity() const { return m_verticalElasticity; }
    void setVerticalElasticity(Elasticity e) { m_verticalElasticity = e; }
    Elasticity horizontalElasticity() const { return m_horizontalElasticity; }
    void setHorizontalElasticity(Elasticity e) { m_horizontalElasticity = e; }
    // Points a line of a non-precise wheel moves.
    double lineScroll() const { return m_lineScroll; }
    void setLineScroll(double value) { m_lineScroll = value; }
    // Whether the wheel scrolls at all (a list that grows to its content turns it off and
    // hands wheel events on to its enclosing view).
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }

    // Scrolls so that point (document view coordinates) is the visible part's origin,
    // kept within the document.
    void scrollToPoint(Point point);
    // Scrolls the least that shows rect (document view coordinates); false when it is
    // already visible.
    bool scrollRectToVisible(Rect rect);
    void scrollToTop();
    void scrollToBottom();
    // Brings the scrollers up to date with the clip view's position.
    void reflectScrolledClipView();
    // Lays out the clip view and scrollers (after a size or document change).
    void tile();
    void flashScrollers();
    // One step of the spring back after a pull past an end (it halves the gap each step).
    static constexpr double kSpringBackFrame = 1.0 / 60;

    bool isFlipped() const override { return true; }
    void setFrame(Rect frame) override;
    void scrollWheel(const Event& event) override;
    void layout() override;

private:
    void didMoveClip();
    bool elastic(Elasticity e, bool vertical) const;
    void springBack();

    ClipViewPtr m_clipView;
    ScrollerPtr m_vertical;
    ScrollerPtr m_horizontal;
    bool m_hasVertical = true;
    bool m_hasHorizontal = false;
    Scroller::Style m_style = Scroller::Style::Overlay;
    EdgeInsets m_scrollerInsets;
    EdgeInsets m_contentInsets;
    double m_contentWidth = 0;
    Elasticity m_verticalElasticity = Elasticity::Automatic;
    Elasticity m_horizontalElasticity = Elasticity::Automatic;
    double m_lineScroll = 10;
    bool m_scrollEnabled = true;
    bool m_inGesture = false;
    // The document's size when the scroll view last tiled.
    Size m_tiledDocumentSize;
};

using ScrollViewPtr = std::shared_ptr<ScrollView>;

// The scroll view that holds view (in its clip view), or null.
ScrollViewPtr enclosingScrollView(const View& view);

} // namespace ui
