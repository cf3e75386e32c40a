#include "Lists/ScrollView.h"

#include "Timer.h"

#include <algorithm>
#include <cmath>

namespace ui {

// --- ClipView

ClipView::ClipView(Rect frame)
    : View(frame)
{
}

bool ClipView::isFlipped() const
{
    return m_documentView ? m_documentView->isFlipped() : false;
}

void ClipView::setDocumentView(const ViewPtr& view)
{
    if (view == m_documentView)
        return;
    if (m_documentView)
        m_documentView->removeFromSuperview();
    m_documentView = view;
    if (view) {
        addSubview(view);
        view->setFrameOrigin({ 0, 0 });
    }
    setBoundsOrigin(constrainBoundsOrigin(isFlipped() || !view ? Point {} : Point { 0, scrollableRange().maxY() }));
    if (auto doc = std::dynamic_pointer_cast<ScrollingDocument>(view))
        doc->visibleRectDidChange();
}

Rect ClipView::documentVisibleRect() const
{
    if (!m_documentView)
        return {};
    return m_documentView->convertRectFromView(bounds(), this).standardized();
}

Rect ClipView::scrollableRange() const
{
    if (!m_documentView)
        return {};
    Rect doc = m_documentView->frame().standardized();
    Rect b = bounds();
    double w = std::max(0.0, doc.width() - b.width());
    double h = std::max(0.0, doc.height() - b.height());
    return Rect(doc.minX(), doc.minY(), w, h);
}

Point ClipView::constrainBoundsOrigin(Point proposed) const
{
    Rect range = scrollableRange();
    return { std::clamp(proposed.x, range.minX(), range.minX() + range.width()),
             std::clamp(proposed.y, range.minY(), range.minY() + range.height()) };
}

void ClipView::scrollToPoint(Point point)
{
    setBoundsOrigin(point);
}

void ClipView::setBounds(Rect bounds)
{
    bool changed = !(bounds == this->bounds());
    View::setBounds(bounds);
    if (!changed)
        return;
    if (auto doc = std::dynamic_pointer_cast<ScrollingDocument>(m_documentView))
        doc->visibleRectDidChange();
    if (auto sv = scrollView.lock())
        sv->reflectScrolledClipView();
}

void ClipView::setFrame(Rect frame)
{
    bool changed = !(frame.size == this->frame().size);
    View::setFrame(frame);
    if (!changed)
        return;
    // Keep the document filling the clip view where it can.
    Point origin = bounds().origin;
    Point kept = constrainBoundsOrigin(origin);
    if (!(kept == origin))
        setBoundsOrigin(kept);
    if (auto doc = std::dynamic_pointer_cast<ScrollingDocument>(m_documentView))
        doc->visibleRectDidChange();
}

// --- ScrollView

ScrollView::ScrollView(Rect frame)
    : View(frame)
{
    m_clipView = std::make_shared<ClipView>();
}

ScrollView::~ScrollView()
{
    base::cancelPreviousPerformRequests(this);
}

std::shared_ptr<ScrollView> ScrollView::create(Rect frame)
{
    auto view = std::make_shared<ScrollView>(frame);
    view->setContentView(view->m_clipView);
    view->setVerticalScroller(std::make_shared<Scroller>(Rect {}, true));
    view->setHorizontalScroller(std::make_shared<Scroller>(Rect {}, false));
    view->tile();
    return view;
}

ScrollViewPtr enclosingScrollView(const View& view)
{
    for (auto v = view.superview(); v; v = v->superview()) {
        if (auto sv = std::dynamic_pointer_cast<ScrollView>(v))
            return sv;
    }
    return nullptr;
}

void ScrollView::setContentView(const ClipViewPtr& clipView)
{
    if (!clipView)
        return;
    ViewPtr document = m_clipView ? m_clipView->documentView() : nullptr;
    if (m_clipView && m_clipView != clipView) {
        m_clipView->setDocumentView(nullptr);
        m_clipView->removeFromSuperview();
    }
    m_clipView = clipView;
    m_clipView->scrollView = std::static_pointer_cast<ScrollView>(shared_from_this());
    if (!m_clipView->superview())
        addSubview(m_clipView, Place::Below, nullptr);
    if (document && !m_clipView->documentView())
        m_clipView->setDocumentView(document);
    tile();
}

void ScrollView::setDocumentView(const ViewPtr& view)
{
    if (!m_clipView->superview())
        setContentView(m_clipView);
    m_clipView->setDocumentView(view);
    tile();
}

Size ScrollView::contentSize() const
{
    return m_clipView->frame().size;
}

void ScrollView::setHasVerticalScroller(bool value)
{
    m_hasVertical = value;
    tile();
}

void ScrollView::setHasHorizontalScroller(bool value)
{
    m_hasHorizontal = value;
    tile();
}

void ScrollView::setVerticalScroller(const ScrollerPtr& scroller)
{
    if (m_vertical)
        m_vertical->removeFromSuperview();
    m_vertical = scroller;
    if (scroller) {
        scroller->setVertical(true);
        scroller->setScrollerStyle(m_style);
        std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
        scroller->onScroll = [weak](double value) {
            auto self = weak.lock();
            if (!self)
                return;
            Rect range = self->m_clipView->scrollableRange();
            bool flipped = self->m_clipView->isFlipped();
            double y = flipped ? range.minY() + value * range.height() : range.minY() + (1 - value) * range.height();
            self->m_clipView->scrollToPoint({ self->m_clipView->bounds().x(), y });
        };
        addSubview(scroller);
    }
    tile();
}

void ScrollView::setHorizontalScroller(const ScrollerPtr& scroller)
{
    if (m_horizontal)
        m_horizontal->removeFromSuperview();
    m_horizontal = scroller;
    if (scroller) {
        scroller->setVertical(false);
        scroller->setScrollerStyle(m_style);
        std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
        scroller->onScroll = [weak](double value) {
            auto self = weak.lock();
            if (!self)
                return;
            Rect range = self->m_clipView->scrollableRange();
            self->m_clipView->scrollToPoint({ range.minX() + value * range.width(), self->m_clipView->bounds().y() });
        };
        addSubview(scroller);
    }
    tile();
}

void ScrollView::setScrollerStyle(Scroller::Style style)
{
    m_style = style;
    if (m_vertical)
        m_vertical->setScrollerStyle(style);
    if (m_horizontal)
        m_horizontal->setScrollerStyle(style);
    tile();
}

void ScrollView::setScrollerInsets(EdgeInsets insets)
{
    m_scrollerInsets = insets;
    tile();
}

void ScrollView::setContentInsets(EdgeInsets insets)
{
    m_contentInsets = insets;
    tile();
}

void ScrollView::setContentWidth(double width)
{
    m_contentWidth = std::max(0.0, width);
    tile();
}

void ScrollView::setFrame(Rect frame)
{
    View::setFrame(frame);
    tile();
}

void ScrollView::layout()
{
    tile();
}

void ScrollView::tile()
{
    if (!m_clipView)
        return;
    Rect b = bounds();
    Rect clip(b.minX() + m_contentInsets.left, b.minY() + m_contentInsets.top,
              std::max(0.0, b.width() - m_contentInsets.left - m_contentInsets.right),
              std::max(0.0, b.height() - m_contentInsets.top - m_contentInsets.bottom));
    auto document = m_clipView->documentView();
    if (document && m_contentWidth > 0 && document->frame().width() != m_contentWidth)
        document->setFrameSize({ m_contentWidth, document->frame().height() });
    bool legacy = m_style == Scroller::Style::Legacy;
    bool showVertical = m_hasVertical && m_vertical;
    bool showHorizontal = m_hasHorizontal && m_horizontal;
    if (legacy && showVertical)
        clip.size.width = std::max(0.0, clip.width() - m_vertical->scrollerWidth());
    if (legacy && showHorizontal)
        clip.size.height = std::max(0.0, clip.height() - m_horizontal->scrollerWidth());
    if (!(m_clipView->frame() == clip))
        m_clipView->setFrame(clip);
    if (m_vertical) {
        m_vertical->setHidden(!showVertical);
        double w = m_vertical->scrollerWidth();
        m_vertical->setFrame(Rect(b.maxX() - m_scrollerInsets.right - w, b.minY() + m_scrollerInsets.top, w,
                                  std::max(0.0, b.height() - m_scrollerInsets.top - m_scrollerInsets.bottom)));
    }
    if (m_horizontal) {
        m_horizontal->setHidden(!showHorizontal);
        double h = m_horizontal->scrollerWidth();
        m_horizontal->setFrame(Rect(b.minX() + m_scrollerInsets.left, b.maxY() - m_scrollerInsets.bottom - h,
                                    std::max(0.0, b.width() - m_scrollerInsets.left - m_scrollerInsets.right), h));
    }
    // A document that changed size keeps the position within it (the clip view does so
    // when the visible area changes); a pull past an end stays while its gesture lasts.
    const Size documentSize = document ? document->frame().size : Size {};
    if (document && !m_inGesture && !(documentSize == m_tiledDocumentSize)) {
        const Point origin = m_clipView->bounds().origin;
        const Point kept = m_clipView->constrainBoundsOrigin(origin);
        if (!(kept == origin))
            m_clipView->scrollToPoint(kept);
    }
    m_tiledDocumentSize = documentSize;
    reflectScrolledClipView();
}

void ScrollView::reflectScrolledClipView()
{
    auto document = m_clipView->documentView();
    if (!document)
        return;
    Rect doc = document->frame().standardized();
    Rect visible = m_clipView->bounds();
    Rect range = m_clipView->scrollableRange();
    if (m_vertical) {
        m_vertical->setKnobProportion(doc.height() > 0 ? std::min(1.0, visible.height() / doc.height()) : 1.0);
        double v = range.height() > 0 ? (visible.y() - range.minY()) / range.height() : 0;
        m_vertical->setDoubleValue(m_clipView->isFlipped() ? v : 1 - v);
    }
    if (m_horizontal) {
        m_horizontal->setKnobProportion(doc.width() > 0 ? std::min(1.0, visible.width() / doc.width()) : 1.0);
        m_horizontal->setDoubleValue(range.width() > 0 ? (visible.x() - range.minX()) / range.width() : 0);
    }
}

void ScrollView::flashScrollers()
{
    if (m_vertical && m_hasVertical && m_vertical->knobProportion() < 1.0)
        m_vertical->flashScroller();
    if (m_horizontal && m_hasHorizontal && m_horizontal->knobProportion() < 1.0)
        m_horizontal->flashScroller();
}

void ScrollView::scrollToPoint(Point point)
{
    auto document = m_clipView->documentView();
    if (!document)
        return;
    Point inClip = m_clipView->convertPointFromView(point, document.get());
    m_clipView->scrollToPoint(m_clipView->constrainBoundsOrigin(inClip));
}

bool ScrollView::scrollRectToVisible(Rect rect)
{
    auto document = m_clipView->documentView();
    if (!document)
        return false;
    Rect target = m_clipView->convertRectFromView(rect, document.get()).standardized();
    Rect visible = m_clipView->bounds();
    Point origin = visible.origin;
    auto fit = [](double start, double length, double visibleStart, double visibleLength) {
        if (start < visibleStart || length > visibleLength)
            return start;
        if (start + length > visibleStart + visibleLength)
            return start + length - visibleLength;
        return visibleStart;
    };
    origin.x = fit(target.minX(), target.width(), visible.minX(), visible.width());
    origin.y = fit(target.minY(), target.height(), visible.minY(), visible.height());
    origin = m_clipView->constrainBoundsOrigin(origin);
    if (origin == visible.origin)
        return false;
    m_clipView->scrollToPoint(origin);
    return true;
}

void ScrollView::scrollToTop()
{
    Rect range = m_clipView->scrollableRange();
    double y = m_clipView->isFlipped() ? range.minY() : range.minY() + range.height();
    m_clipView->scrollToPoint({ m_clipView->bounds().x(), y });
}

void ScrollView::scrollToBottom()
{
    Rect range = m_clipView->scrollableRange();
    double y = m_clipView->isFlipped() ? range.minY() + range.height() : range.minY();
    m_clipView->scrollToPoint({ m_clipView->bounds().x(), y });
}

bool ScrollView::elastic(Elasticity e, bool vertical) const
{
    if (e == Elasticity::None)
        return false;
    if (e == Elasticity::Allowed)
        return true;
    // Automatic: the vertical axis bounces always, the horizontal one when the document is wider.
    if (vertical)
        return true;
    return m_clipView->scrollableRange().width() > 0;
}

void ScrollView::springBack()
{
    // Eases the document back to its end over a few frames of the clock.
    base::cancelPreviousPerformRequests(this);
    Point origin = m_clipView->bounds().origin;
    Point kept = m_clipView->constrainBoundsOrigin(origin);
    if (kept == origin)
        return;
    Point next = { kept.x + (origin.x - kept.x) * 0.5, kept.y + (origin.y - kept.y) * 0.5 };
    if (std::fabs(next.x - kept.x) < 0.5 && std::fabs(next.y - kept.y) < 0.5)
        next = kept;
    m_clipView->scrollToPoint(next);
    if (next == kept)
        return;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    base::performAfterDelay(this, kSpringBackFrame, [weak] {
        if (auto self = weak.lock(); self && !self->m_inGesture)
            self->springBack();
    });
}

void ScrollView::scrollWheel(const Event& event)
{
    if (!m_scrollEnabled || !m_clipView->documentView()) {
        View::scrollWheel(event);
        return;
    }
    uint32_t phase = event.phase();
    uint32_t momentum = event.momentumPhase();
    if (phase & (EventPhase::Began | EventPhase::MayBegin)) {
        m_inGesture = true;
        base::cancelPreviousPerformRequests(this);
    }
    double dx = event.scrollingDeltaX();
    double dy = event.scrollingDeltaY();
    if (!event.hasPreciseScrollingDeltas()) {
        dx *= m_lineScroll;
        dy *= m_lineScroll;
    }
    // Positive deltas move towards the document's top and left.
    Point origin = m_clipView->bounds().origin;
    Point proposed = { origin.x - dx, m_clipView->isFlipped() ? origin.y - dy : origin.y + dy };
    Point kept = m_clipView->constrainBoundsOrigin(proposed);
    Point next = kept;
    bool stretching = m_inGesture && event.hasPreciseScrollingDeltas() && momentum == EventPhase::None;
    if (stretching) {
        // Past an end the document follows the finger at half speed.
        if (elastic(m_horizontalElasticity, false))
            next.x = kept.x + (proposed.x - kept.x) / 2 + (origin.x - m_clipView->constrainBoundsOrigin(origin).x) / 2;
        if (elastic(m_verticalElasticity, true))
            next.y = kept.y + (proposed.y - kept.y) / 2 + (origin.y - m_clipView->constrainBoundsOrigin(origin).y) / 2;
    }
    if (!(next == origin)) {
        m_clipView->scrollToPoint(next);
        flashScrollers();
    }
    if (phase & (EventPhase::Ended | EventPhase::Cancelled)) {
        m_inGesture = false;
        springBack();
    }
    if (momentum & (EventPhase::Began | EventPhase::Changed | EventPhase::Ended | EventPhase::Cancelled))
        m_inGesture = false;
    if (momentum & (EventPhase::Ended | EventPhase::Cancelled))
        springBack();
}

} // namespace ui
