#include "Compositor.h"

#include "AffineTransform.h"
#include "Application.h"
#include "GraphicsContext.h"
#include "Layer.h"
#include "Path.h"
#include "View.h"
#include "Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

namespace {

// A view's own coordinates to its superview's (the window's for the content view).
gfx::AffineTransform transformToSuperview(const View& view)
{
    Rect f = view.frame();
    Rect b = view.bounds();
    double sx = b.width() != 0 ? f.width() / b.width() : 1.0;
    double sy = b.height() != 0 ? f.height() / b.height() : 1.0;
    auto parent = view.superview();
    bool flip = view.isFlipped() != (parent ? parent->isFlipped() : false);
    if (flip)
        return { sx, 0, 0, -sy, f.x() - b.x() * sx, f.y() + f.height() + b.y() * sy };
    return { sx, 0, 0, sy, f.x() - b.x() * sx, f.y() - b.y() * sy };
}

// The smallest rectangle of whole device pixels holding rect.
Rect pixelAligned(Rect rect, double scale)
{
    double x0 = std::floor(rect.minX() * scale) / scale;
    double y0 = std::floor(rect.minY() * scale) / scale;
    double x1 = std::ceil(rect.maxX() * scale) / scale;
    double y1 = std::ceil(rect.maxY() * scale) / scale;
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool isEmptyRect(const Rect& r)
{
    return r.isNull() || r.isEmpty();
}

// One horizontal then one vertical running-sum box pass over premultiplied RGBA8 pixels.
void boxBlurPass(gfx::Image& image, int radius)
{
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    if (radius <= 0 || w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> line;
    auto blurLine = [&](auto at, int count) {
        line.resize(static_cast<size_t>(count) * 4);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c)
                line[static_cast<size_t>(i) * 4 + c] = *at(i, c);
        const int window = 2 * radius + 1;
        for (int c = 0; c < 4; ++c) {
            // Edges repeat the outermost pixel.
            auto sample = [&](int i) { return static_cast<int>(line[static_cast<size_t>(std::clamp(i, 0, count - 1)) * 4 + c]); };
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += sample(i);
            for (int i = 0; i < count; ++i) {
                *at(i, c) = static_cast<uint8_t>((sum + window / 2) / window);
                sum += sample(i + radius + 1) - sample(i - radius);
            }
        }
    };
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.mutableRow(y);
        blurLine([row](int i, int c) { return row + i * 4 + c; }, w);
    }
    uint8_t* base = image.mutableBytes();
    const size_t stride = image.bytesPerRow();
    for (int x = 0; x < w; ++x)
        blurLine([base, stride, x](int i, int c) { return base + static_cast<size_t>(i) * stride + static_cast<size_t>(x) * 4 + c; }, h);
}

} // namespace

Compositor::Compositor(Window& window)
    : m_window(window)
{
}

Compositor::~Compositor()
{
    if (m_drawing)
        cairo_surface_destroy(m_drawing);
}

bool Compositor::isSurfaceCurrent() const
{
    double scale = m_window.backingScaleFactor();
    int w = static_cast<int>(std::lround(m_window.frame().width() * scale));
    int h = static_cast<int>(std::lround(m_window.frame().height() * scale));
    return !m_surface.isEmpty() && m_surface.pixelWidth() == w && m_surface.pixelHeight() == h
        && m_surface.backingScale() == scale;
}

const gfx::Image& Compositor::surface() const
{
    if (!m_drawing || m_staleX0 >= m_staleX1 || m_staleY0 >= m_staleY1)
        return m_surface;
    cairo_surface_flush(m_drawing);
    const uint8_t* data = cairo_image_surface_get_data(m_drawing);
    const int stride = cairo_image_surface_get_stride(m_drawing);
    const int x0 = std::max(0, m_staleX0), x1 = std::min(m_surface.pixelWidth(), m_staleX1);
    const int y0 = std::max(0, m_staleY0), y1 = std::min(m_surface.pixelHeight(), m_staleY1);
    for (int y = y0; y < y1; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * y);
        uint8_t* d = m_surface.mutableRow(y) + static_cast<size_t>(x0) * 4;
        for (int x = x0; x < x1; ++x, d += 4) {
            const uint32_t p = s[x];
            d[0] = static_cast<uint8_t>(p >> 16);
            d[1] = static_cast<uint8_t>(p >> 8);
            d[2] = static_cast<uint8_t>(p);
            d[3] = static_cast<uint8_t>(p >> 24);
        }
    }
    m_staleX0 = m_staleY0 = m_staleX1 = m_staleY1 = 0;
    return m_surface;
}

void Compositor::draw(Rect dirtyRect)
{
    m_viewsDrawn = 0;
    double scale = m_window.backingScaleFactor();
    Size size = m_window.frame().size;
    Rect windowBounds(0, 0, size.width, size.height);
    if (!isSurfaceCurrent()) {
        int w = static_cast<int>(std::lround(size.width * scale));
        int h = static_cast<int>(std::lround(size.height * scale));
        m_surface = gfx::Image(w, h, gfx::PixelFormat::RGBA8Premultiplied, scale);
        if (m_drawing)
            cairo_surface_destroy(m_drawing);
        m_drawing = nullptr;
        if (!m_surface.isEmpty()) {
            m_drawing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            if (cairo_surface_status(m_drawing) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(m_drawing);
                m_drawing = nullptr;
                m_surface = {};
            }
        }
        m_staleX0 = m_staleY0 = m_staleX1 = m_staleY1 = 0;
        dirtyRect = windowBounds;
    }
    if (m_surface.isEmpty() || !m_drawing)
        return;
    Rect dirty = dirtyRect.standardized().intersection(windowBounds);
    if (isEmptyRect(dirty))
        return;
    dirty = pixelAligned(dirty, scale).intersection(windowBounds);

    // The redrawn pixels (rows top-down) join those the image has not taken yet; again
    // once drawing ends, since a backdrop read midway takes what was drawn so far.
    const int px0 = static_cast<int>(std::floor(dirty.minX() * scale));
    const int px1 = static_cast<int>(std::ceil(dirty.maxX() * scale));
    const int py0 = static_cast<int>(std::floor((size.height - dirty.maxY()) * scale));
    const int py1 = static_cast<int>(std::ceil((size.height - dirty.minY()) * scale));
    auto markStale = [&] {
        if (m_staleX0 >= m_staleX1 || m_staleY0 >= m_staleY1) {
            m_staleX0 = px0, m_staleX1 = px1, m_staleY0 = py0, m_staleY1 = py1;
        } else {
            m_staleX0 = std::min(m_staleX0, px0), m_staleX1 = std::max(m_staleX1, px1);
            m_staleY0 = std::min(m_staleY0, py0), m_staleY1 = std::max(m_staleY1, py1);
        }
    };
    markStale();
    m_drawnSinceTaken = m_drawnSinceTaken.unionWith(dirty);

    // The surface's space has its origin at the top left and y going down; the window's
    // y-up space maps onto it by one flip about the window's height.
    gfx::GraphicsContext context(m_drawing, scale, /*flipped=*/true);
    context.concatCTM({ 1, 0, 0, -1, 0, size.height });

    context.clearRect(dirty);
    context.saveGState();
    context.clipToRect(dirty);
    if (m_window.isOpaque() || m_window.backgroundColor().alpha() > 0) {
        context.setFillColor(m_window.backgroundColor());
        context.fillRect(dirty);
    }
    if (auto content = m_window.contentView())
        drawView(*content, context, dirty, windowBounds);
    if (auto tabBar = m_window.tabBarView())
        drawView(*tabBar, context, dirty, windowBounds);
    context.restoreGState();
    context.flush();
    markStale();
}

Rect Compositor::takeDrawnRect()
{
    return std::exchange(m_drawnSinceTaken, Rect::null());
}

void Compositor::drawView(View& view, gfx::GraphicsContext& context, Rect dirtyInWindow, Rect clipInWindow)
{
    if (view.isHidden() || view.alphaValue() <= 0)
        return;
    Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
    Rect visible = inWindow.intersection(clipInWindow);
    if (isEmptyRect(visible))
        return;
    Rect dirtyHere = visible.intersection(dirtyInWindow);
    if (isEmptyRect(dirtyHere))
        return;

    context.saveGState();
    context.concatCTM(transformToSuperview(view));
    Rect dirtyLocal = view.convertRectFromView(dirtyHere, nullptr).intersection(view.bounds().standardized());
    context.clipToRect(dirtyLocal);

    bool group = view.alphaValue() < 1.0;
    if (group)
        context.beginTransparencyLayer();

    if (double radius = view.backdropBlurRadius(); radius > 0 && std::isfinite(radius)) {
        context.flush(); // the backdrop is read from the surface
        gfx::Image backdrop = blurredBackdrop(inWindow, radius);
        if (!backdrop.isEmpty()) {
            context.saveGState();
            view.clipToBackdropShape(context);
            // The backdrop is in window space; draw it back where it was taken.
            const Rect local = view.convertRectFromView(inWindow, nullptr);
            context.drawImage(backdrop, local);
            context.restoreGState();
        }
    }

    auto drawContent = [&] {
        context.saveGState();
        view.draw(dirtyLocal, context);
        context.restoreGState();
        ++m_viewsDrawn;
    };
    if (view.m_layer)
        drawLayer(*view.m_layer, context, Transform3D {}, drawContent);
    else
        drawContent();

    auto subviews = view.subviews();
    for (auto& sub : subviews)
        drawView(*sub, context, dirtyHere, visible);

    if (group)
        context.endTransparencyLayer(view.alphaValue());
    context.restoreGState();
}

void View::clipToBackdropShape(gfx::GraphicsContext& context) const
{
    const double corner = std::clamp(backdropCornerRadius(), 0.0, std::min(bounds().width(), bounds().height()) / 2);
    context.clipToPath(corner > 0 ? gfx::Path::roundedRect(bounds(), corner, corner) : gfx::Path::rect(bounds()));
}

gfx::Image Compositor::blurredBackdrop(Rect rect, double radius)
{
    const double scale = m_window.backingScaleFactor();
    const Size windowSize = m_window.frame().size;
    Rect area = pixelAligned(rect, scale).intersection(Rect(0, 0, windowSize.width, windowSize.height));
    if (isEmptyRect(area) || m_surface.isEmpty())
        return {};
    const int w = static_cast<int>(std::lround(area.width() * scale));
    const int h = static_cast<int>(std::lround(area.height() * scale));
    gfx::Image backdrop(w, h, gfx::PixelFormat::RGBA8Premultiplied, scale);
    {
        // Top-left based pixels, like the surface.
        gfx::GraphicsContext context(backdrop, /*flipped=*/true);
        context.concatCTM({ 1, 0, 0, -1, 0, area.height() });
        if (!m_window.isOpaque()) {
            // The windows below this one on screen, back to front, where they lie under it.
            const Rect onScreen = m_window.convertRectToScreen(area);
            auto windows = Application::shared()->windows(); // front to back
            auto self = std::find_if(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == &m_window; });
            if (self != windows.end()) {
                for (auto it = windows.rbegin(); it != std::make_reverse_iterator(self + 1); ++it) {
                    Window& below = **it;
                    const Rect overlap = below.frame().intersection(onScreen);
                    if (isEmptyRect(overlap))
                        continue;
                    // What the window below last drew: drawing it here would take its
                    // pending drawing away from the display, which presents only windows
                    // with something left to draw (one never drawn is drawn now).
                    gfx::Image shot = below.compositor().surface();
                    if (shot.isEmpty())
                        shot = below.snapshot();
                    const Rect place(below.frame().x() - onScreen.x(), below.frame().y() - onScreen.y(),
                                     below.frame().width(), below.frame().height());
                    context.drawImage(shot, place);
                }
            }
        }
        // This window's own drawing so far, at its place.
        context.drawImage(surface(), Rect(-area.x(), -area.y(), windowSize.width, windowSize.height));
        context.flush();
    }
    // Three box passes approximate a Gaussian of the radius.
    const int box = std::max(1, static_cast<int>(std::lround(radius * scale / 3)));
    for (int pass = 0; pass < 3; ++pass)
        boxBlurPass(backdrop, box);
    return backdrop;
}

namespace {

Transform3D geometryOf(const LayerProperties& p)
{
    return Transform3D::translation(-p.bounds.x() - p.anchorPoint.x * p.bounds.width(),
                                    -p.bounds.y() - p.anchorPoint.y * p.bounds.height())
        .concatenated(p.transform)
        .concatenated(Transform3D::translation(p.position.x, p.position.y));
}

Transform3D sublayerStepOf(const LayerProperties& p)
{
    if (p.sublayerTransform.isIdentity())
        return {};
    double ax = p.bounds.x() + p.anchorPoint.x * p.bounds.width();
    double ay = p.bounds.y() + p.anchorPoint.y * p.bounds.height();
    return Transform3D::translation(-ax, -ay)
        .concatenated(p.sublayerTransform)
        .concatenated(Transform3D::translation(ax, ay));
}

// The rectangle a path outlines when it is one upright rectangle (as Path::rect makes it).
std::optional<Rect> rectangleOf(const gfx::Path& path)
{
    const auto& e = path.elements();
    if (e.size() != 5 || e[0].verb != gfx::Path::Verb::Move || e[4].verb != gfx::Path::Verb::Close)
        return std::nullopt;
    for (int i = 1; i < 4; ++i) {
        if (e[i].verb != gfx::Path::Verb::Line)
            return std::nullopt;
    }
    // Each side runs along one axis.
    for (int i = 0; i < 4; ++i) {
        Point a = e[i].points[0], b = e[(i + 1) % 4].points[0];
        if (a.x != b.x && a.y != b.y)
            return std::nullopt;
    }
    Rect r = path.bounds();
    if (r.isNull())
        return std::nullopt;
    return r;
}

// Whether image, drawn into place (user space), covers more device pixels than it has.
bool isMagnified(const gfx::GraphicsContext& context, Rect place, const gfx::Image& image)
{
    gfx::AffineTransform t = context.ctm();
    double scale = context.backingScale();
    double sx = std::hypot(t.a, t.b) * scale * std::abs(place.width()) / image.pixelWidth();
    double sy = std::hypot(t.c, t.d) * scale * std::abs(place.height()) / image.pixelHeight();
    return sx > 1.0 + 1e-6 || sy > 1.0 + 1e-6;
}

gfx::Path outline(const LayerProperties& p, double inset = 0)
{
    Rect r = p.bounds.standardized().insetBy(inset, inset);
    double radius = std::max(p.cornerRadius - inset, 0.0);
    return radius > 0 ? gfx::Path::roundedRect(r, radius, radius) : gfx::Path::rect(r);
}

} // namespace

void Compositor::drawLayer(Layer& layer, gfx::GraphicsContext& context, const Transform3D& parentStep,
                           const std::function<void()>& hostContent)
{
    if (layer.isHidden())
        return;
    LayerProperties p = layer.presentationProperties();
    if (p.opacity <= 0)
        return;
    context.saveGState();
    context.concatCTM(geometryOf(p).concatenated(parentStep).affineTransform());

    LayerPtr mask = layer.mask();
    bool group = p.opacity < 1 || mask;
    if (group)
        context.beginTransparencyLayer();

    gfx::Path shape = outline(p);
    if (p.shadowOpacity > 0 && p.shadowColor.alpha() > 0) {
        // The shadow of the outline, without the outline itself.
        gfx::Path caster = layer.shadowPath() ? *layer.shadowPath() : shape;
        // The offset is y-up; the context measures shadows in its base space.
        Size offset { p.shadowOffset.width, context.isFlipped() ? -p.shadowOffset.height : p.shadowOffset.height };
        context.setShadow(offset, p.shadowRadius, p.shadowColor.withAlpha(p.shadowColor.alpha() * p.shadowOpacity));
        // A rectangle's shadow is painted in the thin band around it, and not at all where
        // the rectangle covers what is redrawn (a picture filling the canvas).
        std::optional<Rect> box = rectangleOf(caster);
        if (!box || !context.drawShadowOutsideRect(*box)) {
            context.beginTransparencyLayer();
            context.setFillColor(gfx::Color::black());
            context.fillPath(caster);
            context.clearShadow();
            context.setCompositeOperator(gfx::CompositeOperator::Clear);
            context.fillPath(caster);
            context.setCompositeOperator(gfx::CompositeOperator::SourceOver);
            context.endTransparencyLayer();
        }
        context.clearShadow();
    }
    if (p.backgroundColor.alpha() > 0) {
        context.setFillColor(p.backgroundColor);
        context.fillPath(shape);
    }

    context.saveGState();
    if (layer.masksToBounds())
        context.clipToPath(shape);
    layer.displayIfNeeded();
    if (const gfx::Image& contents = layer.contents(); !contents.isEmpty()) {
        Rect place = layer.contentsRect(p.bounds);
        std::optional<gfx::Interpolation> quality;
        if (layer.magnificationFilter() == LayerFilter::Nearest && isMagnified(context, place, contents))
            quality = gfx::Interpolation::None;
        context.drawImage(layer.drawableContents(), place, 1.0, quality);
    }
    if (hostContent)
        hostContent();
    auto sublayers = layer.sublayers();
    std::stable_sort(sublayers.begin(), sublayers.end(),
                     [](const LayerPtr& a, const LayerPtr& b) { return a->zPosition() < b->zPosition(); });
    Transform3D step = sublayerStepOf(p);
    for (auto& sub : sublayers)
        drawLayer(*sub, context, step, {});
    context.restoreGState();

    if (p.borderWidth > 0 && p.borderColor.alpha() > 0) {
        gfx::Path border = outline(p, p.borderWidth / 2);
        border.setLineWidth(p.borderWidth);
        context.setStrokeColor(p.borderColor);
        context.strokePath(border);
    }

    if (group) {
        if (mask)
            context.endTransparencyLayerMasked([&] { drawLayer(*mask, context, Transform3D {}, {}); }, p.opacity);
        else
            context.endTransparencyLayer(p.opacity);
    }
    context.restoreGState();
}

} // namespace ui
