#include "Layer.h"

#include "Clock.h"
#include "GraphicsContext.h"
#include "Log.h"
#include "View.h"

#include <algorithm>
#include <cmath>

namespace ui {

Layer::Layer() = default;

Layer::~Layer()
{
    for (auto& sub : m_sublayers)
        sub->m_superlayer = nullptr;
    if (m_mask)
        m_mask->m_superlayer = nullptr;
    // Completion blocks waiting on these animations must not wait for ever.
    for (auto& entry : m_animations)
        entry.pending.reset();
}

// --- Property changes

void Layer::changeProperty(const std::string& key, const LayerValue& value)
{
    LayerValue old = m_model.valueForKeyPath(key);
    if (valuesEqual(old, value, 0))
        return;
    bool animate = Transaction::shouldAnimateImplicitly() && hostingView() != nullptr;
    if (animate) {
        auto d = delegate();
        if (d && !d->allowsImplicitAnimation(*this, key))
            animate = false;
    }
    LayerValue shown = animate ? presentationProperties().valueForKeyPath(key) : LayerValue {};
    m_model.setValueForKeyPath(key, value);
    if (animate) {
        auto animation = BasicAnimation::animationWithKeyPath(key);
        animation->setFromValue(shown);
        animation->setDuration(Transaction::animationDuration());
        animation->setTimingFunction(Transaction::animationTimingFunction());
        addAnimation(animation, key);
    }
    didChange(key);
}

void Layer::didChange(const std::string& key)
{
    // New contents change only the layer's own rectangle on screen; while nothing on the
    // way to the root moves (no animation), only that rectangle is redrawn.
    bool contentsOnly = (key == "contents" || key == "magnificationFilter") && m_gravity == ContentsGravity::Resize;
    if (contentsOnly) {
        for (const Layer* l = this; l; l = l->m_superlayer) {
            if (!l->m_animations.empty()) {
                contentsOnly = false;
                break;
            }
        }
    }
    auto view = contentsOnly ? hostingView() : nullptr;
    if (view)
        view->setNeedsDisplayInRect(convertRectToLayer(m_model.bounds, nullptr));
    else
        invalidateComposite();
    if (onDidChange)
        onDidChange(*this, key);
    if (m_observers.empty())
        return;
    auto observers = m_observers; // an observer may stop observing while called
    for (auto& o : observers) {
        if (o.key == key)
            o.call(*this);
    }
}

base::Observation Layer::observe(const std::string& key, std::function<void(Layer&)> observer)
{
    if (!observer)
        return {};
    uint64_t id = m_nextObserverId++;
    m_observers.push_back({ id, key, std::move(observer) });
    std::weak_ptr<Layer> weak = std::dynamic_pointer_cast<Layer>(weak_from_this().lock());
    return base::Observation([weak, id] {
        if (auto layer = weak.lock()) {
            auto& list = layer->m_observers;
            list.erase(std::remove_if(list.begin(), list.end(), [id](const Observer& o) { return o.id == id; }), list.end());
        }
    });
}

void Layer::setValueForKeyPath(const std::string& keyPath, const LayerValue& value)
{
    if (!LayerProperties::isAnimatableKeyPath(keyPath)) {
        VXLogWarning("no layer property at key path ", keyPath);
        return;
    }
    changeProperty(keyPath, value);
}

void Layer::setBounds(Rect bounds)
{
    bool resized = bounds.size != m_model.bounds.size;
    changeProperty("bounds", bounds);
    if (resized && m_needsDisplayOnBoundsChange)
        setNeedsDisplay();
}

void Layer::setPosition(Point position)
{
    changeProperty("position", position);
}

void Layer::setAnchorPoint(Point anchorPoint)
{
    changeProperty("anchorPoint", anchorPoint);
}

void Layer::setZPosition(double z)
{
    changeProperty("zPosition", z);
}

void Layer::setTransform(const Transform3D& transform)
{
    changeProperty("transform", transform);
}

void Layer::setAffineTransform(const gfx::AffineTransform& transform)
{
    changeProperty("transform", Transform3D::fromAffine(transform));
}

void Layer::setSublayerTransform(const Transform3D& transform)
{
    changeProperty("sublayerTransform", transform);
}

Rect Layer::frame() const
{
    Transform3D t = Transform3D::translation(-m_model.bounds.x() - m_model.anchorPoint.x * m_model.bounds.width(),
                                             -m_model.bounds.y() - m_model.anchorPoint.y * m_model.bounds.height())
                        .concatenated(m_model.transform)
                        .concatenated(Transform3D::translation(m_model.position.x, m_model.position.y));
    return t.affineTransform().apply(Rect(m_model.bounds.origin, m_model.bounds.size));
}

void Layer::setFrame(Rect frame)
{
    frame = frame.standardized();
    setBounds(Rect(m_model.bounds.origin, frame.size));
    setPosition({ frame.x() + m_model.anchorPoint.x * frame.width(), frame.y() + m_model.anchorPoint.y * frame.height() });
}

// --- Contents

void Layer::setContents(const gfx::Image& image)
{
    m_contents = image;
    m_drawableContents = {};
    didChange("contents");
}

const gfx::DrawableImage& Layer::drawableContents() const
{
    if (m_drawableContents.isEmpty() && !m_contents.isEmpty())
        m_drawableContents = gfx::DrawableImage(m_contents);
    return m_drawableContents;
}

void Layer::setContentsGravity(ContentsGravity gravity)
{
    m_gravity = gravity;
    didChange("contentsGravity");
}

void Layer::setMagnificationFilter(LayerFilter filter)
{
    if (filter == m_magnificationFilter)
        return;
    m_magnificationFilter = filter;
    didChange("magnificationFilter");
}

void Layer::setContentsScale(double scale)
{
    if (!(scale > 0))
        scale = 1;
    m_contentsScale = scale;
    didChange("contentsScale");
}

Rect Layer::contentsRect(Rect b) const
{
    if (m_contents.isEmpty())
        return b;
    Size image { m_contents.pixelWidth() / m_contentsScale, m_contents.pixelHeight() / m_contentsScale };
    auto place = [&](Size s, double fx, double fy) {
        return Rect(b.x() + (b.width() - s.width) * fx, b.y() + (b.height() - s.height) * fy, s.width, s.height);
    };
    switch (m_gravity) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (image.width <= 0 || image.height <= 0)
            return b;
        double sx = b.width() / image.width, sy = b.height() / image.height;
        double s = m_gravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        return place({ image.width * s, image.height * s }, 0.5, 0.5);
    }
    case ContentsGravity::Center:
        return place(image, 0.5, 0.5);
    case ContentsGravity::Top:
        return place(image, 0.5, 1);
    case ContentsGravity::Bottom:
        return place(image, 0.5, 0);
    case ContentsGravity::Left:
        return place(image, 0, 0.5);
    case ContentsGravity::Right:
        return place(image, 1, 0.5);
    case ContentsGravity::TopLeft:
        return place(image, 0, 1);
    case ContentsGravity::TopRight:
        return place(image, 1, 1);
    case ContentsGravity::BottomLeft:
        return place(image, 0, 0);
    case ContentsGravity::BottomRight:
        return place(image, 1, 0);
    }
    return b;
}

// --- Appearance

void Layer::setBackgroundColor(const gfx::Color& color)
{
    changeProperty("backgroundColor", color);
}

void Layer::setBorderWidth(double width)
{
    changeProperty("borderWidth", std::max(width, 0.0));
}

void Layer::setBorderColor(const gfx::Color& color)
{
    changeProperty("borderColor", color);
}

void Layer::setCornerRadius(double radius)
{
    changeProperty("cornerRadius", std::max(radius, 0.0));
}

void Layer::setOpacity(double opacity)
{
    changeProperty("opacity", std::clamp(opacity, 0.0, 1.0));
}

void Layer::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    didChange("hidden");
}

void Layer::setMasksToBounds(bool masks)
{
    if (masks == m_masksToBounds)
        return;
    m_masksToBounds = masks;
    didChange("masksToBounds");
}

void Layer::setMask(const LayerPtr& mask)
{
    if (mask.get() == this)
        return;
    if (mask)
        mask->removeFromSuperlayer();
    m_mask = mask;
    didChange("mask");
}

void Layer::setShadowColor(const gfx::Color& color)
{
    changeProperty("shadowColor", color);
}

void Layer::setShadowOffset(Size offset)
{
    changeProperty("shadowOffset", offset);
}

void Layer::setShadowRadius(double radius)
{
    changeProperty("shadowRadius", std::max(radius, 0.0));
}

void Layer::setShadowOpacity(double opacity)
{
    changeProperty("shadowOpacity", std::clamp(opacity, 0.0, 1.0));
}

void Layer::setShadowPath(std::optional<gfx::Path> path)
{
    m_shadowPath = std::move(path);
    didChange("shadowPath");
}

// --- Tree

std::shared_ptr<Layer> Layer::superlayer() const
{
    if (!m_superlayer)
        return nullptr;
    return std::dynamic_pointer_cast<Layer>(m_superlayer->weak_from_this().lock());
}

bool Layer::isDescendantOf(const Layer* layer) const
{
    for (const Layer* l = this; l; l = l->m_superlayer) {
        if (l == layer)
            return true;
    }
    return false;
}

void Layer::insertAt(const LayerPtr& layer, size_t index)
{
    if (!layer || layer.get() == this || isDescendantOf(layer.get())) {
        if (layer)
            VXLogError("refusing to add a layer inside itself");
        return;
    }
    auto keep = layer; // removing from the old superlayer may drop the last owner
    if (layer->m_superlayer == this) {
        auto it = std::find(m_sublayers.begin(), m_sublayers.end(), layer);
        size_t old = size_t(it - m_sublayers.begin());
        m_sublayers.erase(it);
        if (old < index)
            --index;
    } else {
        layer->removeFromSuperlayer();
    }
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + long(index), layer);
    layer->m_superlayer = this;
    didChange("sublayers");
}

void Layer::addSublayer(const LayerPtr& layer)
{
    insertAt(layer, m_sublayers.size() + (layer && layer->m_superlayer == this ? 1 : 0));
}

void Layer::insertSublayer(const LayerPtr& layer, size_t index)
{
    insertAt(layer, index);
}

void Layer::insertSublayerBelow(const LayerPtr& layer, const LayerPtr& sibling)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    insertAt(layer, it == m_sublayers.end() ? 0 : size_t(it - m_sublayers.begin()));
}

void Layer::insertSublayerAbove(const LayerPtr& layer, const LayerPtr& sibling)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    size_t end = m_sublayers.size() + (layer && layer->m_superlayer == this ? 1 : 0);
    insertAt(layer, it == m_sublayers.end() ? end : size_t(it - m_sublayers.begin()) + 1);
}

void Layer::replaceSublayer(const LayerPtr& oldLayer, const LayerPtr& newLayer)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), oldLayer);
    if (it == m_sublayers.end() || !newLayer || oldLayer == newLayer)
        return;
    size_t index = size_t(it - m_sublayers.begin());
    oldLayer->removeFromSuperlayer();
    insertAt(newLayer, index);
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    auto& siblings = parent->m_sublayers;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const LayerPtr& l) { return l.get() == this; });
    LayerPtr keep; // this layer stays alive until the end
    if (it != siblings.end()) {
        keep = *it;
        siblings.erase(it);
    }
    m_superlayer = nullptr;
    parent->didChange("sublayers");
}

void Layer::setSublayers(const std::vector<LayerPtr>& layers)
{
    auto current = m_sublayers;
    for (auto& l : current)
        l->removeFromSuperlayer();
    for (auto& l : layers)
        addSublayer(l);
}

std::shared_ptr<View> Layer::hostingView() const
{
    const Layer* root = this;
    while (root->m_superlayer)
        root = root->m_superlayer;
    return root->m_hostingView.lock();
}

void Layer::invalidateComposite()
{
    if (auto view = hostingView())
        view->setNeedsDisplay(true);
}

// --- Drawing

void Layer::setNeedsDisplay()
{
    m_needsDisplay = true;
    invalidateComposite();
}

void Layer::setNeedsDisplayInRect(Rect)
{
    setNeedsDisplay();
}

void Layer::displayIfNeeded()
{
    if (!m_needsDisplay)
        return;
    m_needsDisplay = false;
    display();
}

void Layer::display()
{
    auto d = delegate();
    if (d && d->respondsToDisplayLayer()) {
        d->displayLayer(*this);
        return;
    }
    Rect b = m_model.bounds.standardized();
    int w = int(std::ceil(b.width() * m_contentsScale - 1e-9));
    int h = int(std::ceil(b.height() * m_contentsScale - 1e-9));
    if (w <= 0 || h <= 0) {
        setContents({});
        return;
    }
    // Written whole by the drawing's flush: no clearing first, and nothing to read in.
    gfx::Image image = gfx::Image::uninitialized(w, h, gfx::PixelFormat::RGBA8Premultiplied, m_contentsScale);
    {
        gfx::GraphicsContext context(image, gfx::GraphicsContext::Blank {});
        context.translate(-b.x(), -b.y());
        drawInContext(context);
        context.flush();
    }
    setContents(image);
}

void Layer::drawInContext(gfx::GraphicsContext& context)
{
    if (auto d = delegate())
        d->drawLayerInContext(*this, context);
}

// --- Conversion

namespace {

Transform3D geometryTransform(const LayerProperties& p)
{
    return Transform3D::translation(-p.bounds.x() - p.anchorPoint.x * p.bounds.width(),
                                    -p.bounds.y() - p.anchorPoint.y * p.bounds.height())
        .concatenated(p.transform)
        .concatenated(Transform3D::translation(p.position.x, p.position.y));
}

// The superlayer's sublayer transform, applied about its anchor point.
Transform3D sublayerStep(const LayerProperties& parent)
{
    if (parent.sublayerTransform.isIdentity())
        return {};
    double ax = parent.bounds.x() + parent.anchorPoint.x * parent.bounds.width();
    double ay = parent.bounds.y() + parent.anchorPoint.y * parent.bounds.height();
    return Transform3D::translation(-ax, -ay)
        .concatenated(parent.sublayerTransform)
        .concatenated(Transform3D::translation(ax, ay));
}

} // namespace

Transform3D Layer::transformToSuperlayer() const
{
    Transform3D t = geometryTransform(m_model);
    if (m_superlayer)
        t = t.concatenated(sublayerStep(m_superlayer->m_model));
    return t;
}

Transform3D Layer::transformToRoot() const
{
    Transform3D t = transformToSuperlayer();
    for (const Layer* l = m_superlayer; l; l = l->m_superlayer)
        t = t.concatenated(l->transformToSuperlayer());
    return t;
}

Point Layer::convertPointToLayer(Point point, const Layer* layer) const
{
    Point inRoot = transformToRoot().apply(point);
    if (!layer)
        return inRoot;
    return layer->transformToRoot().inverted().apply(inRoot);
}

Point Layer::convertPointFromLayer(Point point, const Layer* layer) const
{
    Point inRoot = layer ? layer->transformToRoot().apply(point) : point;
    return transformToRoot().inverted().apply(inRoot);
}

Rect Layer::convertRectToLayer(Rect rect, const Layer* layer) const
{
    Transform3D t = transformToRoot();
    if (layer)
        t = t.concatenated(layer->transformToRoot().inverted());
    return t.affineTransform().apply(rect.standardized());
}

Rect Layer::convertRectFromLayer(Rect rect, const Layer* layer) const
{
    Transform3D t = layer ? layer->transformToRoot() : Transform3D {};
    t = t.concatenated(transformToRoot().inverted());
    return t.affineTransform().apply(rect.standardized());
}

LayerPtr Layer::hitTest(Point point)
{
    if (m_hidden)
        return nullptr;
    bool ok = false;
    Point local = transformToSuperlayer().inverted(&ok).apply(point);
    if (!ok)
        return nullptr;
    if (m_masksToBounds && !containsPoint(local))
        return nullptr;
    auto ordered = m_sublayers;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const LayerPtr& a, const LayerPtr& b) { return a->zPosition() < b->zPosition(); });
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        if (auto hit = (*it)->hitTest(local))
            return hit;
    }
    return containsPoint(local) ? self<Layer>() : nullptr;
}

// --- Animations

void Layer::addAnimation(const AnimationPtr& animation, const std::string& key)
{
    if (!animation)
        return;
    auto copy = animation->copy();
    if (copy->beginTime() == 0)
        copy->setBeginTime(base::Clock::shared()->now());
    removeAnimationForKey(key);
    m_animations.push_back({ key, copy, false, false, Transaction::retainPending() });
    // A layer still being constructed has no owner to tick; its values still follow time.
    if (auto owner = weak_from_this().lock())
        AnimationDriver::shared().add(std::dynamic_pointer_cast<Layer>(owner));
    didChange("animationKeys");
}

AnimationPtr Layer::animationForKey(const std::string& key) const
{
    for (auto& entry : m_animations) {
        if (entry.key == key)
            return entry.animation;
    }
    return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key)
{
    auto it = std::find_if(m_animations.begin(), m_animations.end(), [&](auto& e) { return e.key == key; });
    if (it == m_animations.end())
        return;
    RunningAnimation entry = std::move(*it);
    m_animations.erase(it);
    didChange("animationKeys");
    stopAnimation(std::move(entry), false);
}

void Layer::removeAllAnimations()
{
    auto entries = std::move(m_animations);
    m_animations.clear();
    if (!entries.empty())
        didChange("animationKeys");
    for (auto& entry : entries)
        stopAnimation(std::move(entry), false);
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& entry : m_animations)
        keys.push_back(entry.key);
    return keys;
}

void Layer::stopAnimation(RunningAnimation entry, bool finished)
{
    if (!entry.stopped) {
        auto& animation = *entry.animation;
        if (entry.started || finished) {
            if (auto d = animation.delegate())
                d->animationDidStop(animation, finished);
            if (animation.onStop)
                animation.onStop(animation, finished);
        }
    }
    entry.pending.reset();
}

LayerProperties Layer::presentationProperties() const
{
    LayerProperties shown = m_model;
    if (m_animations.empty())
        return shown;
    double now = base::Clock::shared()->now();
    for (auto& entry : m_animations) {
        auto basic = std::dynamic_pointer_cast<BasicAnimation>(entry.animation);
        if (!basic)
            continue;
        auto progress = basic->progressAt(now);
        if (!progress)
            continue;
        shown.setValueForKeyPath(basic->keyPath(), basic->valueAt(*progress, m_model.valueForKeyPath(basic->keyPath())));
    }
    return shown;
}

LayerPtr Layer::presentationLayer() const
{
    auto copy = std::make_shared<Layer>();
    copy->m_model = presentationProperties();
    copy->m_contents = m_contents;
    copy->m_gravity = m_gravity;
    copy->m_contentsScale = m_contentsScale;
    copy->m_hidden = m_hidden;
    copy->m_masksToBounds = m_masksToBounds;
    copy->m_shadowPath = m_shadowPath;
    copy->name = name;
    return copy;
}

std::optional<double> Layer::animationTick(double now)
{
    auto keep = weak_from_this().lock(); // callbacks may drop the last owner
    std::optional<double> next;
    auto consider = [&](double t) { next = next ? std::min(*next, t) : t; };
    bool active = false;
    // Callbacks may add or remove animations: work on a snapshot of the keys' animations.
    auto snapshot = m_animations;
    for (auto& entry : snapshot) {
        auto& animation = *entry.animation;
        auto isCurrent = [&] {
            auto it = std::find_if(m_animations.begin(), m_animations.end(),
                                   [&](auto& e) { return e.animation == entry.animation; });
            return it == m_animations.end() ? nullptr : &*it;
        };
        double begin = animation.beginTime();
        double end = begin + animation.activeDuration();
        if (now < begin) {
            consider(begin);
            continue;
        }
        if (auto current = isCurrent(); current && !current->started) {
            current->started = true;
            if (auto d = animation.delegate())
                d->animationDidStart(animation);
            if (animation.onStart)
                animation.onStart(animation);
        }
        if (now < end) {
            active = true;
            consider(end);
            continue;
        }
        auto current = isCurrent();
        if (!current || current->stopped)
            continue;
        if (animation.isRemovedOnCompletion()) {
            auto it = std::find_if(m_animations.begin(), m_animations.end(),
                                   [&](auto& e) { return e.animation == entry.animation; });
            RunningAnimation done = std::move(*it);
            m_animations.erase(it);
            didChange("animationKeys");
            stopAnimation(std::move(done), true);
        } else {
            RunningAnimation copy = *current;
            current->stopped = true;
            current->pending.reset();
            stopAnimation(std::move(copy), true);
        }
        active = true; // one more redraw shows the end state
    }
    if (active)
        invalidateComposite();
    if (!next && !active)
        return std::nullopt;
    return next ? next : std::optional<double>(now + AnimationDriver::kFrameInterval);
}

} // namespace ui
