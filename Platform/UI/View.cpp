#include "View.h"

#include "LayoutEngine.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "ViewAnimator.h"
#include "ViewController.h"
#include "Window.h"

#include <algorithm>

namespace ui {

const std::string ViewFrameDidChangeNotification = "ViewFrameDidChangeNotification";
const std::string ViewBoundsDidChangeNotification = "ViewBoundsDidChangeNotification";

View::View(Rect frame)
    : m_frame(frame)
    , m_bounds(0, 0, frame.width(), frame.height())
{
}

View::~View() = default;

// --- Tree

void View::addSubview(const ViewPtr& view)
{
    addSubview(view, Place::Above, nullptr);
}

void View::addSubview(const ViewPtr& view, Place place, const ViewPtr& relativeTo)
{
    if (!view || view.get() == this || isDescendantOf(view.get())) {
        if (view)
            VXLogError("refusing to add a view inside itself");
        return;
    }
    auto self = this->self<View>();
    if (view->superview() == self) {
        // Only the order changes.
        m_subviews.erase(std::find(m_subviews.begin(), m_subviews.end(), view));
    } else {
        if (view->superview())
            view->removeFromSuperview();
        view->viewWillMoveToSuperview(self);
        view->m_superview = self;
    }

    auto anchor = relativeTo ? std::find(m_subviews.begin(), m_subviews.end(), relativeTo) : m_subviews.end();
    if (anchor == m_subviews.end())
        anchor = place == Place::Above ? m_subviews.end() : m_subviews.begin();
    else if (place == Place::Above)
        ++anchor;
    m_subviews.insert(anchor, view);

    view->setWindowRecursively(window());
    view->viewDidMoveToSuperview();
    didAddSubview(view);
    view->setNeedsDisplay(true);
    invalidateInSuperview(view->frame());
    geometryDidChange();
    view->constraintsDidChange();
}

void View::removeFromSuperview()
{
    auto parent = superview();
    if (!parent)
        return;
    auto self = this->self<View>(); // keeps this view alive until the end
    parent->willRemoveSubview(self);
    viewWillMoveToSuperview(nullptr);
    invalidateInSuperview(m_frame);
    if (auto w = window())
        w->viewWillLeaveWindow(*this);
    setWindowRecursively(nullptr);
    for (auto v = parent; v; v = v->superview())
        v->removeConstraintsReferencing(*this);
    auto& siblings = parent->m_subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    m_superview.reset();
    parent->constraintsDidChange();
    constraintsDidChange();
    parent->geometryDidChange();
    viewDidMoveToSuperview();
}

void View::replaceSubview(const ViewPtr& oldView, const ViewPtr& newView)
{
    if (!oldView || oldView->superview().get() != this) {
        addSubview(newView);
        return;
    }
    if (newView && newView != oldView)
        addSubview(newView, Place::Above, oldView);
    if (newView != oldView)
        oldView->removeFromSuperview();
}

void View::setSubviews(const std::vector<ViewPtr>& views)
{
    auto current = m_subviews;
    for (auto& v : current) {
        if (std::find(views.begin(), views.end(), v) == views.end())
            v->removeFromSuperview();
    }
    for (auto& v : views)
        addSubview(v);
}

bool View::isDescendantOf(const View* view) const
{
    for (auto v = selfConst(); v; v = v->superview()) {
        if (v.get() == view)
            return true;
    }
    return false;
}

ViewPtr View::viewWithTag(int64_t tag)
{
    if (m_tag == tag)
        return self<View>();
    for (auto& sub : m_subviews) {
        if (auto found = sub->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void View::setWindowRecursively(const std::shared_ptr<Window>& window)
{
    if (m_window.lock() == window && (window || m_window.expired()))
        return;
    auto controller = viewController();
    bool appearing = window != nullptr;
    bool wasInWindow = !m_window.expired();
    viewWillMoveToWindow(window);
    if (controller) {
        if (appearing && !wasInWindow)
            controller->viewWillAppear();
        else if (!appearing && wasInWindow)
            controller->viewWillDisappear();
    }
    for (auto& area : m_trackingAreas)
        area->m_inside = (area->options() & TrackingArea::AssumeInside) != 0;
    m_window = window;
    syncLayerGeometry();
    auto subviews = m_subviews;
    for (auto& sub : subviews)
        sub->setWindowRecursively(window);
    viewDidMoveToWindow();
    if (window) {
        viewDidChangeBackingProperties();
        updateTrackingAreas();
        setNeedsDisplay(true);
    }
    if (controller) {
        if (appearing && !wasInWindow)
            controller->viewDidAppear();
        else if (!appearing && wasInWindow)
            controller->viewDidDisappear();
    }
}

// --- Geometry

void View::setFrame(Rect frame)
{
    if (frame == m_frame)
        return;
    Rect old = m_frame;
    m_frame = frame;
    if (old.size != frame.size) {
        // The bounds keep their scale: an unscaled view's bounds size follows the frame.
        double sx = old.width() != 0 && m_bounds.width() != 0 ? m_bounds.width() / old.width() : 1.0;
        double sy = old.height() != 0 && m_bounds.height() != 0 ? m_bounds.height() / old.height() : 1.0;
        m_bounds.size = { frame.width() * sx, frame.height() * sy };
        if (m_autoresizesSubviews)
            resizeSubviewsWithOldSize(old.size);
        setNeedsLayout(true);
    }
    invalidateInSuperview(old);
    invalidateInSuperview(frame);
    setNeedsDisplay(true);
    geometryDidChange();
    constraintsDidChange();
    if (m_postsFrameChanged)
        postNotification(ViewFrameDidChangeNotification, *this);
}

void View::setFrameOrigin(Point origin)
{
    setFrame({ origin, m_frame.size });
}

void View::setFrameSize(Size size)
{
    setFrame({ m_frame.origin, size });
}

void View::setBounds(Rect bounds)
{
    if (bounds == m_bounds)
        return;
    m_bounds = bounds;
    setNeedsDisplay(true);
    geometryDidChange();
    if (m_postsBoundsChanged)
        postNotification(ViewBoundsDidChangeNotification, *this);
}

void View::setBoundsOrigin(Point origin)
{
    setBounds({ origin, m_bounds.size });
}

void View::setBoundsSize(Size size)
{
    setBounds({ m_bounds.origin, size });
}

namespace {

template <typename Convert>
Rect convertCorners(Rect r, Convert convert)
{
    Point a = convert(Point { r.minX(), r.minY() });
    Point b = convert(Point { r.maxX(), r.maxY() });
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

} // namespace

Rect View::visibleRect() const
{
    // One walk up: the rect is clipped by each ancestor's bounds in that ancestor's own
    // coordinates, then by the window, and brought back down the same chain.
    std::vector<std::shared_ptr<const View>> chain;
    chain.reserve(16);
    for (auto v = selfConst(); v; v = v->superview())
        chain.push_back(v);
    auto flippedAbove = [&](size_t i) { return i + 1 < chain.size() && chain[i + 1]->isFlipped(); };
    Rect visible = m_bounds.standardized();
    for (size_t i = 0; i < chain.size(); ++i) {
        const bool flipped = flippedAbove(i);
        visible = convertCorners(visible, [&](Point p) { return chain[i]->convertPointToSuperview(p, flipped); });
        if (i + 1 < chain.size())
            visible = visible.intersection(chain[i + 1]->bounds().standardized());
        if (visible.isNull())
            return {};
    }
    if (auto w = window()) {
        visible = visible.intersection(Rect(0, 0, w->frame().width(), w->frame().height()));
        if (visible.isNull())
            return {};
    }
    for (size_t i = chain.size(); i-- > 0;) {
        const bool flipped = flippedAbove(i);
        visible = convertCorners(visible, [&](Point p) { return chain[i]->convertPointFromSuperview(p, flipped); });
    }
    return visible.intersection(m_bounds).standardized();
}

double View::backingScaleFactor() const
{
    auto w = window();
    return w ? w->backingScaleFactor() : 1.0;
}

void View::resizeSubviewsWithOldSize(Size oldSize)
{
    auto subviews = m_subviews;
    for (auto& sub : subviews)
        sub->resizeWithOldSuperviewSize(oldSize);
}

namespace {

// Shares delta among the flexible parts of one axis (margin before, size, margin after)
// in proportion to their current lengths; equally when they are all zero.
void distribute(double delta, bool flexBefore, bool flexSize, bool flexAfter, double before, double size, double after,
                double& outBefore, double& outSize)
{
    outBefore = before;
    outSize = size;
    int count = int(flexBefore) + int(flexSize) + int(flexAfter);
    if (count == 0 || delta == 0)
        return;
    double total = (flexBefore ? std::max(before, 0.0) : 0) + (flexSize ? std::max(size, 0.0) : 0)
        + (flexAfter ? std::max(after, 0.0) : 0);
    auto share = [&](bool flexible, double length) {
        if (!flexible)
            return 0.0;
        return total > 0 ? delta * std::max(length, 0.0) / total : delta / count;
    };
    outBefore = before + share(flexBefore, before);
    outSize = size + share(flexSize, size);
}

} // namespace

void View::resizeWithOldSuperviewSize(Size oldSize)
{
    auto parent = superview();
    if (!parent || m_autoresizingMask == AutoresizingMask::NotSizable)
        return;
    using namespace AutoresizingMask;
    Size newSize = parent->bounds().size;
    Rect f = m_frame;
    double x, w, y, h;
    distribute(newSize.width - oldSize.width, m_autoresizingMask & MinXMargin, m_autoresizingMask & WidthSizable,
               m_autoresizingMask & MaxXMargin, f.x(), f.width(), oldSize.width - f.x() - f.width(), x, w);
    distribute(newSize.height - oldSize.height, m_autoresizingMask & MinYMargin, m_autoresizingMask & HeightSizable,
               m_autoresizingMask & MaxYMargin, f.y(), f.height(), oldSize.height - f.y() - f.height(), y, h);
    setFrame(Rect(x, y, std::max(w, 0.0), std::max(h, 0.0)));
}

// --- Coordinate conversion

Point View::convertPointToSuperview(Point p) const
{
    auto parent = superview();
    return convertPointToSuperview(p, parent && parent->isFlipped());
}

Point View::convertPointFromSuperview(Point p) const
{
    auto parent = superview();
    return convertPointFromSuperview(p, parent && parent->isFlipped());
}

Point View::convertPointToSuperview(Point p, bool superviewFlipped) const
{
    double sx = m_bounds.width() != 0 ? m_frame.width() / m_bounds.width() : 1.0;
    double sy = m_bounds.height() != 0 ? m_frame.height() / m_bounds.height() : 1.0;
    bool flip = isFlipped() != superviewFlipped;
    double x = m_frame.x() + (p.x - m_bounds.x()) * sx;
    double localY = (p.y - m_bounds.y()) * sy;
    double y = flip ? m_frame.y() + m_frame.height() - localY : m_frame.y() + localY;
    return { x, y };
}

Point View::convertPointFromSuperview(Point p, bool superviewFlipped) const
{
    double sx = m_bounds.width() != 0 ? m_frame.width() / m_bounds.width() : 1.0;
    double sy = m_bounds.height() != 0 ? m_frame.height() / m_bounds.height() : 1.0;
    if (sx == 0)
        sx = 1;
    if (sy == 0)
        sy = 1;
    bool flip = isFlipped() != superviewFlipped;
    double x = (p.x - m_frame.x()) / sx + m_bounds.x();
    double localY = flip ? m_frame.y() + m_frame.height() - p.y : p.y - m_frame.y();
    return { x, localY / sy + m_bounds.y() };
}

// The base space is the window's (or, outside a window, the root view's superview space).
Point View::convertPointToBase(Point p) const
{
    Point result = p;
    for (auto v = selfConst(); v; v = v->superview())
        result = v->convertPointToSuperview(result);
    return result;
}

Point View::convertPointFromBase(Point p) const
{
    std::vector<std::shared_ptr<const View>> chain;
    for (auto v = selfConst(); v; v = v->superview())
        chain.push_back(v);
    Point result = p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        result = (*it)->convertPointFromSuperview(result);
    return result;
}

Point View::convertPointFromView(Point point, const View* view) const
{
    Point base = view ? view->convertPointToBase(point) : point;
    return convertPointFromBase(base);
}

Point View::convertPointToView(Point point, const View* view) const
{
    Point base = convertPointToBase(point);
    return view ? view->convertPointFromBase(base) : base;
}

Rect View::convertRectFromSuperview(Rect rect, bool superviewFlipped) const
{
    return convertCorners(rect, [&](Point p) { return convertPointFromSuperview(p, superviewFlipped); });
}

Rect View::convertRectFromView(Rect rect, const View* view) const
{
    return convertCorners(rect, [&](Point p) { return convertPointFromView(p, view); });
}

Rect View::convertRectToView(Rect rect, const View* view) const
{
    return convertCorners(rect, [&](Point p) { return convertPointToView(p, view); });
}

Point View::convertPointToScreen(Point point) const
{
    Point inWindow = convertPointToView(point, nullptr);
    auto w = window();
    return w ? w->convertPointToScreen(inWindow) : inWindow;
}

Point View::convertPointFromScreen(Point point) const
{
    auto w = window();
    return convertPointFromView(w ? w->convertPointFromScreen(point) : point, nullptr);
}

// --- Hit testing

ViewPtr View::hitTest(Point point)
{
    if (m_hidden)
        return nullptr;
    // The frame in the superview's space, as a y-up rectangle in either orientation.
    if (!m_frame.standardized().contains(point))
        return nullptr;
    Point local = convertPointFromSuperview(point);
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        if (auto hit = (*it)->hitTest(local))
            return hit;
    }
    return self<View>();
}

// --- Appearance

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    if (hidden) {
        invalidateInSuperview(m_frame);
        if (auto w = window())
            w->viewWillLeaveWindow(*this);
    }
    m_hidden = hidden;
    if (!hidden) {
        invalidateInSuperview(m_frame);
        setNeedsDisplay(true);
    }
    geometryDidChange();
    if (hidden)
        viewDidHide();
    else
        viewDidUnhide();
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (auto v = selfConst(); v; v = v->superview()) {
        if (v->isHidden())
            return true;
    }
    return false;
}

void View::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    m_alpha = alpha;
    invalidateInSuperview(m_frame);
    setNeedsDisplay(true);
}

namespace {

// A view's own layer follows the view: it never animates by itself.
class BackingLayerDelegate : public LayerDelegate {
public:
    bool allowsImplicitAnimation(Layer&, const std::string&) override { return false; }
};

} // namespace

void View::setWantsLayer(bool wantsLayer)
{
    if (wantsLayer == m_wantsLayer)
        return;
    m_wantsLayer = wantsLayer;
    if (wantsLayer && !m_layer)
        setLayer(makeBackingLayer());
    else if (!wantsLayer && m_layer && m_layerDelegate && m_layer->delegate() == m_layerDelegate)
        setLayer(nullptr); // a hosted tree stays; the view's own layer goes
    setNeedsDisplay(true);
}

LayerPtr View::makeBackingLayer()
{
    auto layer = Layer::create();
    if (!m_layerDelegate)
        m_layerDelegate = std::make_shared<BackingLayerDelegate>();
    layer->setDelegate(m_layerDelegate);
    return layer;
}

void View::setLayer(const LayerPtr& layer)
{
    if (layer == m_layer)
        return;
    if (m_layer)
        m_layer->m_hostingView.reset();
    m_layer = layer;
    if (m_layer)
        m_layer->removeFromSuperlayer();
    syncLayerGeometry();
    setNeedsDisplay(true);
}

void View::syncLayerGeometry()
{
    if (!m_layer)
        return;
    // Linked here rather than in setLayer, which may run inside a constructor (no shared
    // owner yet); every later change of geometry or tree comes through here.
    if (m_layer->m_hostingView.expired()) {
        if (auto owner = weak_from_this().lock())
            m_layer->m_hostingView = std::dynamic_pointer_cast<View>(owner);
    }
    Transaction::performWithoutAnimation([&] {
        Rect b = m_bounds.standardized();
        Point anchor = m_layer->anchorPoint();
        m_layer->setBounds(b);
        m_layer->setPosition({ b.x() + anchor.x * b.width(), b.y() + anchor.y * b.height() });
    });
}

// --- Drawing

void View::setNeedsDisplay(bool needsDisplay)
{
    if (!needsDisplay) {
        m_needsDisplay = false;
        m_dirtyRect = {};
        return;
    }
    setNeedsDisplayInRect(m_bounds);
}

void View::setNeedsDisplayInRect(Rect rect)
{
    Rect dirty = rect.standardized().intersection(m_bounds.standardized());
    if (dirty.isNull() || dirty.isEmpty())
        return;
    m_dirtyRect = m_needsDisplay ? m_dirtyRect.unionWith(dirty) : dirty;
    m_needsDisplay = true;
    auto w = window();
    if (w && !isHiddenOrHasHiddenAncestor())
        w->viewNeedsDisplayInWindowRect(convertRectToView(dirty, nullptr));
}

void View::draw(const Rect&, gfx::GraphicsContext&)
{
}

void View::displayIfNeeded()
{
    if (auto w = window())
        w->displayIfNeeded();
}

void View::clearNeedsDisplayRecursively()
{
    m_needsDisplay = false;
    m_dirtyRect = {};
    for (auto& sub : m_subviews)
        sub->clearNeedsDisplayRecursively();
}

void View::invalidateInSuperview(Rect frame)
{
    auto w = window();
    if (!w || m_hidden)
        return;
    if (auto parent = superview()) {
        if (!parent->isHiddenOrHasHiddenAncestor())
            w->viewNeedsDisplayInWindowRect(parent->convertRectToView(frame.standardized(), nullptr));
    } else if (w->contentView().get() == this || w->tabBarView().get() == this) {
        w->viewNeedsDisplayInWindowRect(frame.standardized());
    }
}

// --- Layout

void View::setNeedsLayout(bool needsLayout)
{
    m_needsLayout = needsLayout;
}

void View::layoutSubtreeIfNeeded()
{
    View* root = this;
    while (auto parent = root->superview())
        root = parent.get();
    root->updateConstraintsForSubtreeIfNeeded();
    if (root->m_needsSolve) {
        if (!root->m_layoutEngine)
            root->m_layoutEngine = std::make_unique<LayoutEngine>(*root);
        root->m_layoutEngine->solve();
        root->m_needsSolve = false;
    }
    layoutSubtreeRecursively();
}

void View::layoutSubtreeRecursively()
{
    if (m_needsLayout) {
        m_needsLayout = false;
        layout();
    }
    auto subviews = m_subviews;
    for (auto& sub : subviews)
        sub->layoutSubtreeRecursively();
}

// --- Constraints

namespace {

// Set once any view holds a constraint: until then frame changes need no solving.
bool g_constraintsInUse = false;

} // namespace

void View::constraintsDidChange()
{
    if (!g_constraintsInUse)
        return;
    View* root = this;
    while (auto parent = root->superview())
        root = parent.get();
    root->m_needsSolve = true;
    if (auto w = window())
        w->scheduleLayout();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool value)
{
    if (value == m_translatesAutoresizingMask)
        return;
    m_translatesAutoresizingMask = value;
    constraintsDidChange();
}

void View::addConstraint(const LayoutConstraintPtr& constraint)
{
    if (!constraint || constraint->container().get() == this)
        return;
    auto owner = std::dynamic_pointer_cast<View>(weak_from_this().lock());
    if (!owner) {
        VXLogError("a view can hold constraints only once it is owned (not inside its constructor)");
        return;
    }
    if (auto holder = constraint->container())
        holder->removeConstraint(constraint);
    g_constraintsInUse = true;
    m_constraints.push_back(constraint);
    constraint->m_container = owner;
    constraintsDidChange();
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& constraints)
{
    for (auto& c : constraints)
        addConstraint(c);
}

void View::removeConstraint(const LayoutConstraintPtr& constraint)
{
    auto it = std::find(m_constraints.begin(), m_constraints.end(), constraint);
    if (it == m_constraints.end())
        return;
    m_constraints.erase(it);
    constraint->m_container.reset();
    constraintsDidChange();
}

void View::removeConstraints(const std::vector<LayoutConstraintPtr>& constraints)
{
    for (auto& c : constraints)
        removeConstraint(c);
}

// A view leaving its superview takes along the constraints that tie it (or its
// descendants) to the views it leaves.
void View::removeConstraintsReferencing(const View& leaving)
{
    std::vector<LayoutConstraintPtr> gone;
    for (auto& c : m_constraints) {
        auto first = c->firstItem();
        auto second = c->secondItem();
        if ((first && first->isDescendantOf(&leaving)) || (second && second->isDescendantOf(&leaving)))
            gone.push_back(c);
    }
    removeConstraints(gone);
}

ViewAnimator View::animator()
{
    return ViewAnimator(self<View>());
}

void View::invalidateIntrinsicContentSize()
{
    constraintsDidChange();
}

LayoutPriority View::contentHuggingPriorityForOrientation(LayoutOrientation orientation) const
{
    return m_hugging[int(orientation)];
}

void View::setContentHuggingPriority(LayoutPriority priority, LayoutOrientation orientation)
{
    m_hugging[int(orientation)] = priority;
    constraintsDidChange();
}

LayoutPriority View::contentCompressionResistancePriorityForOrientation(LayoutOrientation orientation) const
{
    return m_compression[int(orientation)];
}

void View::setContentCompressionResistancePriority(LayoutPriority priority, LayoutOrientation orientation)
{
    m_compression[int(orientation)] = priority;
    constraintsDidChange();
}

void View::setNeedsUpdateConstraints(bool value)
{
    m_needsUpdateConstraints = value;
    if (value)
        constraintsDidChange();
}

void View::updateConstraintsForSubtreeIfNeeded()
{
    auto subviews = m_subviews;
    for (auto& sub : subviews)
        sub->updateConstraintsForSubtreeIfNeeded();
    if (m_needsUpdateConstraints) {
        m_needsUpdateConstraints = false;
        updateConstraints();
        constraintsDidChange();
    }
}

// --- Tracking areas and cursor rectangles

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area)
{
    if (!area || std::find(m_trackingAreas.begin(), m_trackingAreas.end(), area) != m_trackingAreas.end())
        return;
    area->m_view = self<View>();
    m_trackingAreas.push_back(area);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area)
{
    m_trackingAreas.erase(std::remove(m_trackingAreas.begin(), m_trackingAreas.end(), area), m_trackingAreas.end());
}

void View::addCursorRect(Rect rect, const CursorPtr& cursor)
{
    if (!cursor || rect.isEmpty())
        return;
    m_cursorRects.push_back({ rect, cursor });
}

void View::removeCursorRect(Rect rect, const CursorPtr& cursor)
{
    auto it = std::find_if(m_cursorRects.begin(), m_cursorRects.end(),
                           [&](const CursorRect& r) { return r.rect == rect && r.cursor == cursor; });
    if (it != m_cursorRects.end())
        m_cursorRects.erase(it);
}

void View::discardCursorRects()
{
    m_cursorRects.clear();
}

void View::geometryDidChange()
{
    syncLayerGeometry();
    if (auto w = window())
        w->viewGeometryDidChange();
}

// --- Responder chain

ResponderPtr View::nextResponder() const
{
    if (auto explicitNext = Responder::nextResponder())
        return explicitNext;
    if (auto controller = viewController())
        return controller;
    if (auto parent = superview())
        return parent;
    return window();
}

bool View::performKeyEquivalent(const Event& event)
{
    if (m_hidden)
        return false;
    auto subviews = m_subviews;
    for (auto& sub : subviews) {
        if (sub->performKeyEquivalent(event))
            return true;
    }
    return false;
}

void View::postNotification(const std::string& name, View& view)
{
    base::NotificationCenter::defaultCenter().postNotificationName(name, view.self());
}

} // namespace ui
