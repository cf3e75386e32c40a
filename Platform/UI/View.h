#pragma once

#include "Cursor.h"
#include "Layer.h"
#include "LayoutConstraint.h"
#include "Responder.h"
#include "TrackingArea.h"
#include "UIGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class GraphicsContext;
}

namespace ui {

class View;
class LayoutEngine;
class ViewAnimator;
class ViewController;
class Window;
using ViewPtr = std::shared_ptr<View>;

// Posted with the view as object when its frame or bounds change (when the view posts them).
extern const std::string ViewFrameDidChangeNotification;
extern const std::string ViewBoundsDidChangeNotification;

// Autoresizing mask bits: which parts of a subview stretch when its superview resizes.
namespace AutoresizingMask {
constexpr uint32_t NotSizable = 0;
constexpr uint32_t MinXMargin = 1;
constexpr uint32_t WidthSizable = 2;
constexpr uint32_t MaxXMargin = 4;
constexpr uint32_t MinYMargin = 8;
constexpr uint32_t HeightSizable = 16;
constexpr uint32_t MaxYMargin = 32;
} // namespace AutoresizingMask

// A rectangle of a window's content: a node of the view tree that draws itself and takes
// events. Coordinates are y-up unless the view says it is flipped. Views are always held
// by std::shared_ptr (make them with std::make_shared); a view owns its subviews and
// refers weakly to its superview and window.
class View : public Responder {
public:
    explicit View(Rect frame = {});
    ~View() override;

    // --- Tree
    ViewPtr superview() const { return m_superview.lock(); }
    const std::vector<ViewPtr>& subviews() const { return m_subviews; }
    std::shared_ptr<Window> window() const { return m_window.lock(); }
    void addSubview(const ViewPtr& view);
    enum class Place { Below, Above };
    // Puts view below or above relativeTo (all others when relativeTo is null).
    void addSubview(const ViewPtr& view, Place place, const ViewPtr& relativeTo);
    void removeFromSuperview();
    void replaceSubview(const ViewPtr& oldView, const ViewPtr& newView);
    void setSubviews(const std::vector<ViewPtr>& views);
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    ViewPtr viewWithTag(int64_t tag);

    // Hooks around tree changes.
    virtual void viewWillMoveToWindow(const std::shared_ptr<Window>&) {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewWillMoveToSuperview(const ViewPtr&) {}
    virtual void viewDidMoveToSuperview() {}
    virtual void didAddSubview(const ViewPtr&) {}
    virtual void willRemoveSubview(const ViewPtr&) {}
    virtual void viewDidHide() {}
    virtual void viewDidUnhide() {}
    virtual void viewDidChangeBackingProperties() {}

    // --- Geometry
    Rect frame() const { return m_frame; }
    virtual void setFrame(Rect frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(Rect bounds);
    void setBoundsOrigin(Point origin);
    void setBoundsSize(Size size);
    virtual bool isFlipped() const { return false; }
    // The part of the bounds not clipped away by the ancestors (empty when none).
    Rect visibleRect() const;
    // The window's backing scale factor, 1 outside a window.
    double backingScaleFactor() const;

    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_autoresizesSubviews = value; }
    uint32_t autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(uint32_t mask) { m_autoresizingMask = mask; }
    virtual void resizeSubviewsWithOldSize(Size oldSize);
    virtual void resizeWithOldSuperviewSize(Size oldSuperviewSize);

    bool postsFrameChangedNotifications() const { return m_postsFrameChanged; }
    void setPostsFrameChangedNotifications(bool value) { m_postsFrameChanged = value; }
    bool postsBoundsChangedNotifications() const { return m_postsBoundsChanged; }
    void setPostsBoundsChangedNotifications(bool value) { m_postsBoundsChanged = value; }

    // --- Coordinate conversion. A null view means the window's coordinates.
    Point convertPointFromView(Point point, const View* view) const;
    Point convertPointToView(Point point, const View* view) const;
    Rect convertRectFromView(Rect rect, const View* view) const;
    Rect convertRectToView(Rect rect, const View* view) const;
    // To and from y-up screen coordinates through the window (window = screen outside one).
    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;
    // Between superview and own coordinates (one step of the tree).
    Point convertPointFromSuperview(Point point) const;
    Point convertPointToSuperview(Point point) const;
    // One step of the tree, given whether the superview is flipped (a walk that already
    // holds the superview need not look it up again).
    Point convertPointToSuperview(Point point, bool superviewFlipped) const;
    Point convertPointFromSuperview(Point point, bool superviewFlipped) const;
    Rect convertRectFromSuperview(Rect rect, bool superviewFlipped) const;

    // --- Hit testing. point is in the superview's coordinates (the window's for the
    // content view). Returns the deepest visible view under it, or null.
    virtual ViewPtr hitTest(Point point);
    // Whether a click that activates the window also acts on the view.
    virtual bool acceptsFirstMouse(const Event*) { return false; }
    // Whether a left press on this view (where no subview takes it) drags the window:
    // the press still reaches the view, the drag that follows moves the window instead.
    virtual bool mouseDownCanMoveWindow() const { return false; }

    // --- Appearance
    // Above 0, what lies behind the view (the window below it and, where the window is
    // transparent, the windows below that) is drawn blurred by this radius, in points,
    // inside the view's bounds rounded by backdropCornerRadius(), before the view draws.
    virtual double backdropBlurRadius() const { return 0; }
    virtual double backdropCornerRadius() const { return 0; }
    // Clips context (in this view's coordinates) to where the backdrop shows; by default
    // the bounds rounded by backdropCornerRadius().
    virtual void clipToBackdropShape(gfx::GraphicsContext& context) const;
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    int64_t tag() const { return m_tag; }
    void setTag(int64_t tag) { m_tag = tag; }
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(const std::string& identifier) { m_identifier = identifier; }
    // An opaque view promises to fill its bounds, so nothing below needs drawing there.
    virtual bool isOpaque() const { return false; }

    // --- Layers. A view that wants a layer gets one (makeBackingLayer) whose bounds follow
    // the view's bounds: the layer's own coordinates are the view's. The compositor draws
    // the layer's background under the view's drawing, its contents and sublayers over it,
    // its border over those, and the subviews on top. A layer given with setLayer makes
    // the view host that layer tree (its root follows the view's bounds the same way).
    // Views' own layers do not animate implicitly; hosted trees do.
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool wantsLayer);
    LayerPtr layer() const { return m_layer; }
    void setLayer(const LayerPtr& layer);
    virtual LayerPtr makeBackingLayer();

    // --- Drawing
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplay(bool needsDisplay);
    void setNeedsDisplayInRect(Rect rect);
    // The accumulated area to redraw, in the view's coordinates.
    Rect dirtyRect() const { return m_dirtyRect; }
    // Draws the view's own content for dirtyRect (own coordinates; the context is already
    // set up for them and clipped to the visible part).
    virtual void draw(const Rect& dirtyRect, gfx::GraphicsContext& context);
    // Draws the window now if anything is dirty.
    void displayIfNeeded();

    // --- Layout
    bool needsLayout() const { return m_needsLayout; }
    void setNeedsLayout(bool needsLayout);
    virtual void layout() {}
    // Solves the constraints of the whole tree (when anything changed), sets the frames,
    // then runs layout() where needed in this subtree. A window does this on the run loop
    // after a change and before it draws.
    void layoutSubtreeIfNeeded();

    // --- Constraints. A view that translates its autoresizing mask (the default) keeps the
    // frame it is given (autoresizing moves it); one that does not gets its frame from the
    // constraints.
    bool translatesAutoresizingMaskIntoConstraints() const { return m_translatesAutoresizingMask; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value);
    // The constraints this view holds (active constraints live in a view).
    const std::vector<LayoutConstraintPtr>& constraints() const { return m_constraints; }
    void addConstraint(const LayoutConstraintPtr& constraint);
    void addConstraints(const std::vector<LayoutConstraintPtr>& constraints);
    void removeConstraint(const LayoutConstraintPtr& constraint);
    void removeConstraints(const std::vector<LayoutConstraintPtr>& constraints);

    // The size the content wants; NoIntrinsicMetric in a dimension that has none.
    static constexpr double NoIntrinsicMetric = -1;
    virtual Size intrinsicContentSize() const { return { NoIntrinsicMetric, NoIntrinsicMetric }; }
    void invalidateIntrinsicContentSize();
    // How much the view resists growing beyond (hugging) or shrinking below (compression
    // resistance) its intrinsic size.
    LayoutPriority contentHuggingPriorityForOrientation(LayoutOrientation orientation) const;
    void setContentHuggingPriority(LayoutPriority priority, LayoutOrientation orientation);
    LayoutPriority contentCompressionResistancePriorityForOrientation(LayoutOrientation orientation) const;
    void setContentCompressionResistancePriority(LayoutPriority priority, LayoutOrientation orientation);

    bool needsUpdateConstraints() const { return m_needsUpdateConstraints; }
    void setNeedsUpdateConstraints(bool value);
    // Subclasses add or adjust their constraints here (called before solving when asked).
    virtual void updateConstraints() {}
    void updateConstraintsForSubtreeIfNeeded();

    // --- Animation: view->animator().setFrame(r) and setAlphaValue(a) change the view over
    // the current animation context's duration (constraint constants: constraint->animator()).
    ViewAnimator animator();

    // --- Tracking areas
    void addTrackingArea(const std::shared_ptr<TrackingArea>& area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return m_trackingAreas; }
    // Called when the view's geometry or window changed; subclasses rebuild their areas.
    virtual void updateTrackingAreas() {}

    // --- Cursor rectangles
    struct CursorRect {
        Rect rect; // own coordinates
        CursorPtr cursor;
    };
    // Called by the window when it rebuilds cursor rectangles; subclasses add theirs.
    virtual void resetCursorRects() {}
    void addCursorRect(Rect rect, const CursorPtr& cursor);
    void removeCursorRect(Rect rect, const CursorPtr& cursor);
    void discardCursorRects();
    const std::vector<CursorRect>& cursorRects() const { return m_cursorRects; }

    // --- Responder chain: an explicit next responder, else the controller that owns the
    // view, else the superview, else the window.
    ResponderPtr nextResponder() const override;
    // Offers the key equivalent to the subviews.
    bool performKeyEquivalent(const Event& event) override;

    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }

private:
    friend class ViewController;
    friend class Window;
    friend class Compositor;

    std::shared_ptr<const View> selfConst() const
    {
        return std::static_pointer_cast<const View>(shared_from_this());
    }
    void setWindowRecursively(const std::shared_ptr<Window>& window);
    void invalidateInSuperview(Rect frame);
    void geometryDidChange();
    Point convertPointToBase(Point point) const;
    Point convertPointFromBase(Point point) const;
    void clearNeedsDisplayRecursively();
    void syncLayerGeometry();
    friend class LayoutConstraint;
    // Something that constraints depend on changed: the tree solves again before its next
    // display.
    void constraintsDidChange();
    void layoutSubtreeRecursively();
    void removeConstraintsReferencing(const View& leaving);
    static void postNotification(const std::string& name, View& view);

    Rect m_frame;
    Rect m_bounds;
    std::weak_ptr<View> m_superview;
    std::vector<ViewPtr> m_subviews;
    std::weak_ptr<Window> m_window;
    std::weak_ptr<ViewController> m_viewController;
    bool m_hidden = false;
    double m_alpha = 1.0;
    int64_t m_tag = 0;
    std::string m_identifier;
    bool m_wantsLayer = false;
    LayerPtr m_layer;
    std::shared_ptr<LayerDelegate> m_layerDelegate;
    bool m_needsDisplay = false;
    Rect m_dirtyRect;
    bool m_needsLayout = false;
    bool m_translatesAutoresizingMask = true;
    std::vector<LayoutConstraintPtr> m_constraints;
    LayoutPriority m_hugging[2] = { LayoutPriorityDefaultLow, LayoutPriorityDefaultLow };
    LayoutPriority m_compression[2] = { LayoutPriorityDefaultHigh, LayoutPriorityDefaultHigh };
    bool m_needsUpdateConstraints = false;
    bool m_needsSolve = false; // on the root of a tree
    std::unique_ptr<LayoutEngine> m_layoutEngine;
    bool m_autoresizesSubviews = true;
    uint32_t m_autoresizingMask = AutoresizingMask::NotSizable;
    bool m_postsFrameChanged = true;
    bool m_postsBoundsChanged = true;
    std::vector<std::shared_ptr<TrackingArea>> m_trackingAreas;
    std::vector<CursorRect> m_cursorRects;
};

} // namespace ui
