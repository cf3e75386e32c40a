#pragma once

#include "Animation.h"
#include "AnimationDriver.h"
#include "Color.h"
#include "GraphicsContext.h"
#include "Image.h"
#include "LayerValue.h"
#include "Object.h"
#include "Observable.h"
#include "Path.h"
#include "Transaction.h"
#include "Transform3D.h"
#include "UIGeometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Layer;
class View;
using LayerPtr = std::shared_ptr<Layer>;

// Where the contents image goes in the bounds. "Top" is the edge at the larger y.
enum class ContentsGravity {
    Center, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight,
    Resize,           // stretched to fill the bounds
    ResizeAspect,     // scaled to fit inside, centred
    ResizeAspectFill, // scaled to cover, centred, cut by the bounds when masked
};

// How the contents image is sampled where it is shown larger than its pixels.
enum class LayerFilter {
    Linear,  // smooth
    Nearest, // each pixel a hard square
};

// Draws a layer's content and steers its implicit animations. Held weakly.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // Draws the layer's content into context (the layer's own coordinates).
    virtual void drawLayerInContext(Layer&, gfx::GraphicsContext&) {}
    // Sets the layer's contents directly instead of drawing (used when
    // respondsToDisplayLayer() says so).
    virtual void displayLayer(Layer&) {}
    virtual bool respondsToDisplayLayer() const { return false; }
    // Whether a change of key may animate implicitly (views' own layers say no).
    virtual bool allowsImplicitAnimation(Layer&, const std::string& /*key*/) { return true; }
};

// The animatable state of a layer. A layer keeps its model values here; its presentation
// is a copy with the running animations applied.
struct LayerProperties {
    Rect bounds;
    Point position;
    Point anchorPoint { 0.5, 0.5 };
    double zPosition = 0;
    Transform3D transform;
    Transform3D sublayerTransform;
    double opacity = 1;
    gfx::Color backgroundColor;
    double borderWidth = 0;
    gfx::Color borderColor = gfx::Color::black();
    double cornerRadius = 0;
    gfx::Color shadowColor = gfx::Color::black();
    Size shadowOffset { 0, -3 };
    double shadowRadius = 3;
    double shadowOpacity = 0;

    // Key paths: bounds, bounds.origin, bounds.size, bounds.size.width, bounds.size.height,
    // position, position.x, position.y, anchorPoint, zPosition, transform,
    // transform.translation.x/.y, transform.scale, transform.rotation.z, sublayerTransform,
    // opacity, backgroundColor, borderWidth, borderColor, cornerRadius, shadowColor,
    // shadowOffset, shadowRadius, shadowOpacity. Unknown keys read as empty and set nothing.
    LayerValue valueForKeyPath(const std::string& keyPath) const;
    bool setValueForKeyPath(const std::string& keyPath, const LayerValue& value);
    static bool isAnimatableKeyPath(const std::string& keyPath);
};

// Changing an animatable property of a layer in a tree hosted by a view animates it
// implicitly (see Transaction); layers not on show change at once.
//
// A rectangle of the layer tree: geometry (bounds, position, anchor point, transforms),
// contents (an image, or drawing by the delegate or a subclass), decoration (background,
// border, rounded corners, shadow), and sublayers. Layers are plain data; the compositor
// draws a tree hosted by a view. Coordinates are y-up like views. Hold layers with
// std::shared_ptr (Layer::create() or std::make_shared).
class Layer : public base::Object, public AnimationClient {
public:
    Layer();
    ~Layer() override;
    static LayerPtr create() { return std::make_shared<Layer>(); }

    // --- Geometry. The frame is derived: the bounds placed by position, anchor point and
    // transform in the superlayer (with a transform, its bounding box).
    Rect bounds() const { return m_model.bounds; }
    void setBounds(Rect bounds);
    Point position() const { return m_model.position; }
    void setPosition(Point position);
    // The point of the bounds (as fractions, 0..1) that sits at the position and about
    // which the transform turns and scales.
    Point anchorPoint() const { return m_model.anchorPoint; }
    void setAnchorPoint(Point anchorPoint);
    double zPosition() const { return m_model.zPosition; }
    void setZPosition(double z);
    Transform3D transform() const { return m_model.transform; }
    void setTransform(const Transform3D& transform);
    gfx::AffineTransform affineTransform() const { return m_model.transform.affineTransform(); }
    void setAffineTransform(const gfx::AffineTransform& transform);
    // Applied to the sublayers, about this layer's anchor point.
    Transform3D sublayerTransform() const { return m_model.sublayerTransform; }
    void setSublayerTransform(const Transform3D& transform);
    Rect frame() const;
    void setFrame(Rect frame);

    // --- Contents
    const gfx::Image& contents() const { return m_contents; }
    void setContents(const gfx::Image& image);
    // The contents converted for drawing, made on first use and kept until they change.
    const gfx::DrawableImage& drawableContents() const;
    ContentsGravity contentsGravity() const { return m_gravity; }
    void setContentsGravity(ContentsGravity gravity);
    // Sampling of the contents where they are magnified on screen (default Linear).
    LayerFilter magnificationFilter() const { return m_magnificationFilter; }
    void setMagnificationFilter(LayerFilter filter);
    // Pixels per point of drawn content (display() draws at this scale).
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale);
    // The rectangle (own coordinates) the contents image fills, after gravity (in the
    // model bounds, or in the given bounds).
    Rect contentsRect() const { return contentsRect(m_model.bounds); }
    Rect contentsRect(Rect bounds) const;

    // --- Appearance
    gfx::Color backgroundColor() const { return m_model.backgroundColor; }
    void setBackgroundColor(const gfx::Color& color);
    double borderWidth() const { return m_model.borderWidth; }
    void setBorderWidth(double width);
    gfx::Color borderColor() const { return m_model.borderColor; }
    void setBorderColor(const gfx::Color& color);
    double cornerRadius() const { return m_model.cornerRadius; }
    void setCornerRadius(double radius);
    double opacity() const { return m_model.opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks);
    // The mask's alpha cuts this layer; the mask's geometry is in this layer's coordinates.
    LayerPtr mask() const { return m_mask; }
    void setMask(const LayerPtr& mask);

    gfx::Color shadowColor() const { return m_model.shadowColor; }
    void setShadowColor(const gfx::Color& color);
    Size shadowOffset() const { return m_model.shadowOffset; }
    void setShadowOffset(Size offset);
    double shadowRadius() const { return m_model.shadowRadius; }
    void setShadowRadius(double radius);
    double shadowOpacity() const { return m_model.shadowOpacity; }
    void setShadowOpacity(double opacity);
    // The shadow's outline (own coordinates); without one the (rounded) bounds cast it.
    const std::optional<gfx::Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<gfx::Path> path);

    std::string name;

    // --- Tree
    // Empty while the superlayer is still being constructed (the tree itself is intact).
    std::shared_ptr<Layer> superlayer() const;
    const std::vector<LayerPtr>& sublayers() const { return m_sublayers; }
    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, size_t index);
    // Siblings not among the sublayers put the layer at the bottom (below) or top (above).
    void insertSublayerBelow(const LayerPtr& layer, const LayerPtr& sibling);
    void insertSublayerAbove(const LayerPtr& layer, const LayerPtr& sibling);
    void replaceSublayer(const LayerPtr& oldLayer, const LayerPtr& newLayer);
    void removeFromSuperlayer();
    void setSublayers(const std::vector<LayerPtr>& layers);
    bool isDescendantOf(const Layer* layer) const;
    // The view whose layer tree this layer belongs to (held by the tree's root), if any.
    std::shared_ptr<View> hostingView() const;

    // --- Drawing
    std::shared_ptr<LayerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<LayerDelegate>& delegate) { m_delegate = delegate; }
    bool needsDisplay() const { return m_needsDisplay; }
    void setNeedsDisplay();
    void setNeedsDisplayInRect(Rect rect);
    bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
    void setNeedsDisplayOnBoundsChange(bool value) { m_needsDisplayOnBoundsChange = value; }
    void displayIfNeeded();
    // Makes the contents: the delegate's displayLayer when it has one, else an image of the
    // bounds at the contents scale drawn by drawInContext.
    virtual void display();
    // Draws the content; by default asks the delegate.
    virtual void drawInContext(gfx::GraphicsContext& context);

    // --- Conversion between layers' coordinates. A null layer means the space the root
    // of this layer's tree sits in (the hosting view's coordinates). Layers of different
    // trees meet in their roots' spaces.
    Point convertPointFromLayer(Point point, const Layer* layer) const;
    Point convertPointToLayer(Point point, const Layer* layer) const;
    Rect convertRectFromLayer(Rect rect, const Layer* layer) const;
    Rect convertRectToLayer(Rect rect, const Layer* layer) const;
    // Own coordinates to the superlayer's (the full step, sublayer transform included).
    Transform3D transformToSuperlayer() const;
    // The deepest visible layer at point (in the superlayer's coordinates), or null.
    LayerPtr hitTest(Point point);
    bool containsPoint(Point point) const { return m_model.bounds.contains(point); }

    // --- Animations
    // Adds a copy of animation under key (replacing and stopping one already there). A
    // begin time of 0 becomes now.
    void addAnimation(const AnimationPtr& animation, const std::string& key);
    AnimationPtr animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;

    // The model values and the values shown now (the model with the running animations
    // applied at the clock's current time).
    const LayerProperties& modelProperties() const { return m_model; }
    LayerProperties presentationProperties() const;
    // A detached copy of the layer (no sublayers) with the values shown now.
    LayerPtr presentationLayer() const;
    LayerValue valueForKeyPath(const std::string& keyPath) const { return m_model.valueForKeyPath(keyPath); }
    void setValueForKeyPath(const std::string& keyPath, const LayerValue& value);

    // Called after a property changes (key path, as above, or "contents", "hidden",
    // "sublayers", "animationKeys", ...).
    std::function<void(Layer&, const std::string& key)> onDidChange;
    // Calls observer after each change of key (for "bounds": also after a frame change)
    // until the returned observation ends.
    base::Observation observe(const std::string& key, std::function<void(Layer&)> observer);

    std::optional<double> animationTick(double now) override;

protected:
    // Sets a property, animating from the shown value when the transaction allows.
    void changeProperty(const std::string& key, const LayerValue& value);
    void didChange(const std::string& key);

private:
    friend class View;
    friend class Compositor;

    struct RunningAnimation {
        std::string key;
        AnimationPtr animation;
        bool started = false;
        bool stopped = false; // ended and reported, kept on (not removed on completion)
        std::shared_ptr<Transaction::Pending> pending;
    };

    void invalidateComposite();
    void stopAnimation(RunningAnimation entry, bool finished);
    Transform3D transformToRoot() const;
    void insertAt(const LayerPtr& layer, size_t index);

    LayerProperties m_model;
    gfx::Image m_contents;
    mutable gfx::DrawableImage m_drawableContents;
    ContentsGravity m_gravity = ContentsGravity::Resize;
    LayerFilter m_magnificationFilter = LayerFilter::Linear;
    double m_contentsScale = 1;
    bool m_hidden = false;
    bool m_masksToBounds = false;
    LayerPtr m_mask;
    std::optional<gfx::Path> m_shadowPath;
    Layer* m_superlayer = nullptr; // the superlayer owns this layer; it clears this as it goes
    std::vector<LayerPtr> m_sublayers;
    std::weak_ptr<LayerDelegate> m_delegate;
    std::weak_ptr<View> m_hostingView;
    bool m_needsDisplay = false;
    bool m_needsDisplayOnBoundsChange = false;
    std::vector<RunningAnimation> m_animations;
    struct Observer {
        uint64_t id;
        std::string key;
        std::function<void(Layer&)> call;
    };
    std::vector<Observer> m_observers;
    uint64_t m_nextObserverId = 1;
};

} // namespace ui
