#include "VXLayerMask.h"

#include "Log.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "RunLoop.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXImageLayer.h"
#include "VXImageProtocol.h"
#include "VXKavoProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

using vxcore::MaskBuffer;

// A brush stroke: the mask before it and the coverage the stroke has laid so far (each
// pixel keeps the strongest dab that reached it, so spaced dabs do not pile up). Both are
// kept in tiles made when a dab first touches them, so a stroke costs what it covers.
struct VXLayerMask::Stroke {
    static constexpr int kTile = 128;
    struct Tile {
        std::vector<float> before;
        std::vector<float> coverage;
    };
    int width = 0, height = 0, tilesAcross = 0;
    std::unordered_map<int, Tile> tiles;
    bool hasLast = false;
    gfx::Point last; // pixels, from the top
    double carried = 0; // distance walked since the last dab
    // Lifted: the pen left the picture and everything painted is in a history step; the
    // mask as it was then is what a cancel goes back to.
    bool lifted = false;
    std::shared_ptr<MaskBuffer> atLift;

    Tile& tileAt(int tx, int ty, const MaskBuffer& buffer)
    {
        auto [it, made] = tiles.try_emplace(ty * tilesAcross + tx);
        if (made) {
            const int x0 = tx * kTile, y0 = ty * kTile;
            const int w = std::min(kTile, width - x0), h = std::min(kTile, height - y0);
            it->second.before.resize(static_cast<size_t>(w) * h);
            it->second.coverage.assign(static_cast<size_t>(w) * h, 0.0f);
            for (int y = 0; y < h; ++y)
                std::memcpy(it->second.before.data() + static_cast<size_t>(y) * w,
                            buffer.data() + static_cast<size_t>(y0 + y) * width + x0, sizeof(float) * w);
        }
        return it->second;
    }
    // Puts the mask before the stroke back.
    void restore(MaskBuffer& buffer) const
    {
        for (const auto& [index, tile] : tiles) {
            const int x0 = (index % tilesAcross) * kTile, y0 = (index / tilesAcross) * kTile;
            const int w = std::min(kTile, width - x0), h = std::min(kTile, height - y0);
            for (int y = 0; y < h; ++y)
                std::memcpy(buffer.data() + static_cast<size_t>(y0 + y) * width + x0,
                            tile.before.data() + static_cast<size_t>(y) * w, sizeof(float) * w);
        }
    }
};

std::shared_ptr<VXLayerMask> VXLayerMask::create(const gfx::Size& size)
{
    auto mask = std::shared_ptr<VXLayerMask>(new VXLayerMask());
    mask->m_size = size;
    return mask;
}

std::shared_ptr<VXLayerMask> VXLayerMask::createForLayer(const std::shared_ptr<VXImageLayer>& layer)
{
    auto mask = std::shared_ptr<VXLayerMask>(new VXLayerMask());
    mask->m_layer = layer;
    return mask;
}

std::shared_ptr<VXKavoProcessor> VXLayerMask::owningProcessor() const
{
    if (auto layer = m_layer.lock())
        return std::dynamic_pointer_cast<VXKavoProcessor>(layer->processor());
    return nullptr;
}

gfx::Size VXLayerMask::pictureSize() const
{
    std::lock_guard lock(m_lock);
    if (m_buffer)
        return { double(m_buffer->width()), double(m_buffer->height()) };
    if (auto p = owningProcessor())
        return p->pictureSize();
    return m_size;
}

gfx::Size VXLayerMask::size() const
{
    return pictureSize();
}

bool VXLayerMask::inverted() const
{
    std::lock_guard lock(m_lock);
    return m_inverted;
}

std::shared_ptr<const MaskBuffer> VXLayerMask::buffer() const
{
    std::lock_guard lock(m_lock);
    return m_buffer;
}

double VXLayerMask::density() const
{
    std::lock_guard lock(m_lock);
    return m_density;
}

double VXLayerMask::feather() const
{
    std::lock_guard lock(m_lock);
    return m_feather;
}

bool VXLayerMask::isMaskEmpty() const
{
    std::lock_guard lock(m_lock);
    return !m_buffer && !m_inverted;
}

std::shared_ptr<MaskBuffer> VXLayerMask::writableBuffer(float fill)
{
    std::lock_guard lock(m_lock);
    if (!m_buffer) {
        const gfx::Size s = pictureSize();
        const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
        if (w <= 0 || h <= 0)
            return nullptr;
        m_buffer = std::make_shared<MaskBuffer>(w, h, fill);
    } else {
        m_buffer = MaskBuffer::writable(m_buffer);
    }
    m_effectiveValid = false;
    return m_buffer;
}

void VXLayerMask::changed(bool recordStep, const std::string& actionName)
{
    {
        std::lock_guard lock(m_lock);
        m_effectiveValid = false;
    }
    if (m_deleted)
        return;
    auto layer = m_layer.lock();
    if (!layer)
        return;
    if (recordStep)
        layer->contentDidChange(kVXLayerMaskDidChangeNotification, "", actionName);
    else if (auto p = owningProcessor())
        p->renderStateDidChange();
    auto p = owningProcessor();
    if (!p || p->notify())
        vxcore::postNotification(kVXLayerMaskDidChangeNotification, self());
    schedulePreviews();
}

// --- Brush strokes

void VXLayerMask::beginStroke()
{
    if (m_stroke)
        endStroke();
    std::lock_guard lock(m_lock);
    m_stroke = std::make_unique<Stroke>();
    // An empty mask covers everything: painting starts from nothing, erasing from all.
    if (!m_buffer && !writableBuffer(m_eraseMode ? 1.0f : 0.0f)) {
        m_stroke.reset();
        return;
    }
    m_stroke->width = m_buffer->width();
    m_stroke->height = m_buffer->height();
    m_stroke->tilesAcross = (m_buffer->width() + Stroke::kTile - 1) / Stroke::kTile;
}

void VXLayerMask::updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                        double softness)
{
    if (!m_stroke)
        beginStroke();
    if (!m_stroke || relativeBrushRadius <= 0)
        return;
    {
    std::lock_guard lock(m_lock);
    m_stroke->lifted = false;
    auto buffer = writableBuffer(0.0f);
    if (!buffer)
        return;
    const int w = buffer->width(), h = buffer->height();
    const double radius = relativeBrushRadius * std::min(w, h);
    // The point is a fraction of the cropped picture as shown (upright, y up).
    gfx::Point target { point.x * w, (1.0 - point.y) * h };
    if (auto p = owningProcessor(); p && p->hasImage()) {
        const gfx::Point stored = p->croppedRelativeToStoredPixel(point);
        target = { stored.x, h - stored.y };
    }
    const double strength = std::clamp(opacity / 100.0, 0.0, 1.0);
    Stroke& stroke = *m_stroke;
    const bool erase = m_eraseMode;
    // Each dab raises the stroke's coverage to its own where it is stronger; the mask in
    // the dab's box is then the mask before the stroke with that coverage at the opacity.
    auto layDab = [&](gfx::Point c) {
        const int x0 = std::max(0, static_cast<int>(std::floor(c.x - radius)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(c.x + radius)));
        const int y0 = std::max(0, static_cast<int>(std::floor(c.y - radius)));
        const int y1 = std::min(h - 1, static_cast<int>(std::ceil(c.y + radius)));
        if (x0 > x1 || y0 > y1)
            return;
        const float s = static_cast<float>(strength);
        // Inside the solid core every pixel is fully covered; no root is needed there.
        const double band = std::max(radius * std::clamp(softness, 0.0, 100.0) / 100.0, std::min(1.0, radius));
        const double inner = std::max(0.0, radius - band);
        const double r2 = radius * radius, inner2 = inner * inner;
        for (int ty = y0 / Stroke::kTile; ty <= y1 / Stroke::kTile; ++ty) {
            for (int tx = x0 / Stroke::kTile; tx <= x1 / Stroke::kTile; ++tx) {
                Stroke::Tile& tile = stroke.tileAt(tx, ty, *buffer);
                const int ox = tx * Stroke::kTile, oy = ty * Stroke::kTile;
                const int tw = std::min(Stroke::kTile, w - ox);
                const int ya = std::max(y0, oy), yb = std::min(y1, oy + Stroke::kTile - 1);
                const int xa = std::max(x0, ox), xb = std::min(x1, ox + tw - 1);
                for (int y = ya; y <= yb; ++y) {
                    const double dy = y + 0.5 - c.y;
                    float* cov = tile.coverage.data() + static_cast<size_t>(y - oy) * tw;
                    const float* before = tile.before.data() + static_cast<size_t>(y - oy) * tw;
                    float* out = buffer->data() + static_cast<size_t>(y) * w;
                    for (int x = xa; x <= xb; ++x) {
                        const double dx = x + 0.5 - c.x;
                        const double d2 = dx * dx + dy * dy;
                        if (d2 >= r2)
                            continue; // outside the dab
                        const int i = x - ox;
                        const float d = d2 <= inner2 ? 1.0f : vxcore::dabCoverage(std::sqrt(d2), radius, softness);
                        if (d <= cov[i])
                            continue;
                        cov[i] = d;
                        const float a = d * s, b = before[i];
                        out[x] = erase ? b * (1.0f - a) : b + (1.0f - b) * a;
                    }
                }
            }
        }
    };

    if (!m_stroke->hasLast) {
        layDab(target);
        m_stroke->hasLast = true;
        m_stroke->last = target;
        m_stroke->carried = 0;
    } else {
        // Dabs are spaced evenly along the path, carrying the remainder to the next segment.
        const double spacing = vxcore::dabSpacing(radius);
        const double dx = target.x - m_stroke->last.x, dy = target.y - m_stroke->last.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        double along = spacing - m_stroke->carried;
        while (along <= length) {
            layDab({ m_stroke->last.x + dx * along / length, m_stroke->last.y + dy * along / length });
            along += spacing;
        }
        m_stroke->carried = length - (along - spacing);
        m_stroke->last = target;
    }
    }
    changed(false, {});
}

void VXLayerMask::endStroke()
{
    if (!m_stroke)
        return;
    const bool erased = m_eraseMode;
    bool recorded = false;
    {
        std::lock_guard lock(m_lock);
        recorded = m_stroke->lifted;
        m_stroke.reset();
        m_effectiveValid = false;
    }
    // A lifted stroke's paint is in its step already; renders already show it feathered.
    if (!recorded)
        changed(true, erased ? "Brush Erase" : "Brush Stroke");
}

void VXLayerMask::liftStroke()
{
    if (!m_stroke || m_stroke->lifted)
        return;
    {
        std::lock_guard lock(m_lock);
        m_stroke->lifted = true;
        m_stroke->hasLast = false;
        m_stroke->carried = 0;
        m_stroke->atLift = m_buffer;
        m_effectiveValid = false;
    }
    changed(true, m_eraseMode ? "Brush Erase" : "Brush Stroke");
}

void VXLayerMask::cancelStroke()
{
    std::unique_lock lock(m_lock);
    if (m_gradientStaged) {
        m_buffer = m_beforeGradient;
        m_beforeGradient.reset();
        m_gradientStaged = false;
        m_effectiveValid = false;
        lock.unlock();
        changed(false, {});
        lock.lock();
    }
    if (m_stroke) {
        // Back to the last lift: the presses before it are history steps of their own.
        if (m_stroke->atLift) {
            m_buffer = m_stroke->atLift;
            m_effectiveValid = false;
        } else if (auto buffer = writableBuffer(0.0f)) {
            m_stroke->restore(*buffer);
        }
        m_stroke.reset();
        lock.unlock();
        changed(false, {});
    }
}

void VXLayerMask::finishDrawing()
{
    if (m_stroke)
        endStroke();
    if (m_gradientStaged)
        applyGradient();
}

void VXLayerMask::applyFeatherAndDensity()
{
    std::unique_lock lock(m_lock);
    // Renders outside a stroke already use feather and density; this refreshes them.
    m_effectiveValid = false;
    lock.unlock();
    changed(false, {});
}

// --- Gradients

void VXLayerMask::stageGradient(const std::function<float(double, double)>& coverage, bool subtract)
{
    // A stroke kept open would later paint from the mask before the gradient.
    if (m_stroke)
        endStroke();
    std::unique_lock lock(m_lock);
    if (!m_gradientStaged) {
        m_beforeGradient = m_buffer ? m_buffer->copy() : nullptr;
        m_gradientStaged = true;
    }
    const gfx::Size s = pictureSize();
    const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
    if (w <= 0 || h <= 0)
        return;
    auto out = std::make_shared<MaskBuffer>(w, h, 0.0f);
    const MaskBuffer* base = m_beforeGradient.get();
    for (int y = 0; y < h; ++y) {
        float* row = out->data() + static_cast<size_t>(y) * w;
        const double py = h - (y + 0.5); // pixels, y up
        for (int x = 0; x < w; ++x) {
            const float g = coverage(x + 0.5, py);
            const float b = base ? base->data()[static_cast<size_t>(y) * w + x] : 0.0f;
            row[x] = subtract ? b * (1.0f - g) : b + (1.0f - b) * g;
        }
    }
    m_buffer = out;
    m_effectiveValid = false;
    lock.unlock();
    changed(false, {});
}

namespace {

// The gradient controls turn their values into the stored picture's orientation before
// they send them; this undoes that, giving fractions of the picture as shown.
gfx::Point uprightFromOriented(const gfx::Point& p, int orientation)
{
    switch (orientation) {
    case 2: return { 1 - p.x, p.y };
    case 3: return { 1 - p.x, 1 - p.y };
    case 4: return { p.x, 1 - p.y };
    case 5: return { 1 - p.y, 1 - p.x };
    case 6: return { p.y, 1 - p.x };
    case 7: return { p.y, p.x };
    case 8: return { 1 - p.y, p.x };
    default: return p;
    }
}

} // namespace

VXLayerMask::GradientPlacement VXLayerMask::placeGradient(const gfx::Point& point, bool applyToPreview) const
{
    const gfx::Size s = pictureSize();
    GradientPlacement placed;
    placed.centre = { point.x * s.width, point.y * s.height };
    auto p = owningProcessor();
    if (!p || !p->hasImage()) {
        placed.height = s.height;
        placed.side = std::min(s.width, s.height);
        return placed;
    }
    const vxcore::FrameGeometry frame = p->frameGeometry();
    const gfx::Size canvas = p->canvasSize();
    placed.side = std::min(canvas.width, canvas.height);
    if (frame.cropRect.isEmpty()) {
        // No crop: the values are fractions of the whole picture, already in its orientation.
        placed.height = canvas.height;
        return placed;
    }
    if (applyToPreview) {
        // While dragging: fractions of the cropped picture; the crop's turn is taken out
        // here as the final values take it out.
        placed.centre = p->croppedRelativeToStoredPixel(uprightFromOriented(point, p->orientation()));
        placed.height = frame.cropRect.height();
        placed.side = std::min(frame.cropRect.width(), frame.cropRect.height());
        placed.cropRotation = frame.rotation;
    } else {
        // Final: canvas pixels over the original's width and height.
        placed.centre = p->canvasPixelToStoredPixel({ point.x * s.width, point.y * s.height });
        placed.height = s.height;
    }
    return placed;
}

void VXLayerMask::generateGradientWithBlend(double blend, const gfx::Point& point, double rotation, bool applyToPreview,
                                            bool subtract)
{
    if (!std::isfinite(blend) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(rotation))
        return;
    const GradientPlacement placed = placeGradient(point, applyToPreview);
    const double cx = placed.centre.x, cy = placed.centre.y;
    const double band = std::max(1.0, std::abs(blend) * placed.height);
    rotation -= placed.cropRotation;
    // Covered below the line through the point, turned clockwise by the rotation (the
    // controls' sense, y up); the band is centred on the line.
    const double nx = std::sin(rotation), ny = std::cos(rotation);
    stageGradient([=](double x, double y) {
        const double d = (x - cx) * nx + (y - cy) * ny;
        const double t = std::clamp(0.5 - d / band, 0.0, 1.0);
        return static_cast<float>(t * t * (3 - 2 * t));
    }, subtract);
}

void VXLayerMask::generateRadialGradientWithPoint(const gfx::Point& point, double rotation, double innerRadius,
                                                  double outerRadius, double aspectRatio, bool invert,
                                                  bool applyToPreview)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(rotation) || !std::isfinite(innerRadius)
        || !std::isfinite(outerRadius) || !std::isfinite(aspectRatio))
        return;
    const GradientPlacement placed = placeGradient(point, applyToPreview);
    const double side = placed.side;
    const double cx = placed.centre.x, cy = placed.centre.y;
    rotation += placed.cropRotation;
    const double inner = std::max(0.0, innerRadius * side);
    const double outer = std::max(inner + 1.0, outerRadius * side);
    const double q = aspectRatio > 0 ? std::clamp(aspectRatio, 1e-3, 1e3) : 1.0;
    const double c = std::cos(rotation), sn = std::sin(rotation);
    stageGradient([=](double x, double y) {
        const double dx = x - cx, dy = y - cy;
        // Into the ellipse's own axes, as the on-canvas control draws it: turned
        // anticlockwise by the rotation (y up), the radius is the horizontal semi-axis and
        // the aspect ratio is the vertical semi-axis over the horizontal one.
        const double ex = dx * c + dy * sn, ey = (dy * c - dx * sn) / q;
        const double r = std::sqrt(ex * ex + ey * ey);
        double t = std::clamp((outer - r) / (outer - inner), 0.0, 1.0);
        t = t * t * (3 - 2 * t);
        return static_cast<float>(invert ? 1.0 - t : t);
    }, false);
}

void VXLayerMask::applyGradient()
{
    {
        std::lock_guard lock(m_lock);
        if (!m_gradientStaged)
            return;
        m_gradientStaged = false;
        m_beforeGradient.reset();
        m_effectiveValid = false;
    }
    changed(true, "Gradient");
}

void VXLayerMask::generatePolygon(const std::vector<gfx::Point>& polygon, const gfx::Size& imageSize,
                                  const gfx::Rect& polygonRect, std::function<bool(std::shared_ptr<VXMaskProtocol>)> callback)
{
    const gfx::Size s = pictureSize();
    const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
    auto result = create(s);
    if (w > 0 && h > 0 && imageSize.width > 0 && imageSize.height > 0) {
        const double fx = w / imageSize.width, fy = h / imageSize.height;
        std::vector<gfx::Point> points;
        for (const auto& p : polygon)
            points.push_back({ p.x * fx, (imageSize.height - p.y) * fy });
        auto buffer = vxcore::rasterizePolygon(points, w, h);
        if (!polygonRect.isEmpty()) {
            // Keep only what lies inside the rectangle (image pixels, y up).
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    gfx::Point ip { (x + 0.5) / fx, imageSize.height - (y + 0.5) / fy };
                    if (!polygonRect.contains(ip))
                        buffer->data()[static_cast<size_t>(y) * w + x] = 0;
                }
        }
        result->m_buffer = buffer;
    }
    if (callback)
        vxcore::runOnMain([callback, result] { callback(result); });
}

// --- Whole-mask operations

void VXLayerMask::invertMask()
{
    setInverted(!m_inverted, false);
}

void VXLayerMask::setInverted(bool inverted, bool silent)
{
    {
        std::lock_guard lock(m_lock);
        if (inverted == m_inverted)
            return;
        m_inverted = inverted;
        m_effectiveValid = false;
    }
    if (silent) {
        // Not announced and not a step of its own, but renders must see it.
        if (auto p = owningProcessor())
            p->renderStateDidChange();
        return;
    }
    if (auto layer = m_layer.lock()) {
        auto p = owningProcessor();
        if (!p || p->notify())
            vxcore::postNotification(kVXLayerMaskDidInvert, self());
    }
    changed(true, "Invert Mask");
}

void VXLayerMask::fillMask()
{
    if (m_stroke)
        endStroke();
    {
        std::lock_guard lock(m_lock);
        auto b = writableBuffer(1.0f);
        if (!b)
            return;
        std::fill(b->data(), b->data() + static_cast<size_t>(b->width()) * b->height(), 1.0f);
        m_inverted = false;
        m_effectiveValid = false;
    }
    changed(true, "Fill Mask");
}

void VXLayerMask::prepareMaskPixels()
{
    {
        std::lock_guard lock(m_lock);
        if (m_buffer || m_inverted || !writableBuffer(0.0f))
            return;
    }
    changed(false, {});
}

void VXLayerMask::clearMaskWithNextDelete(bool nextDelete)
{
    {
        std::lock_guard lock(m_lock);
        m_stroke.reset();
        m_gradientStaged = false;
        m_beforeGradient.reset();
        m_buffer.reset();
        m_inverted = false;
        m_effectiveValid = false;
    }
    changed(!nextDelete, "Clear Mask");
}

void VXLayerMask::setDensity(double density)
{
    density = std::isfinite(density) ? std::clamp(density, 0.0, 100.0) : 100.0;
    {
        std::lock_guard lock(m_lock);
        if (density == m_density)
            return;
        m_density = density;
        m_effectiveValid = false;
    }
    changed(true, "Mask Density");
}

void VXLayerMask::setFeather(double feather)
{
    feather = std::isfinite(feather) ? std::clamp(feather, 0.0, 1000.0) : 0.0;
    {
        std::lock_guard lock(m_lock);
        if (feather == m_feather)
            return;
        m_feather = feather;
        m_effectiveValid = false;
    }
    changed(true, "Mask Feather");
}

std::shared_ptr<const MaskBuffer> VXLayerMask::effectiveBuffer() const
{
    std::lock_guard lock(m_lock);
    if (!m_buffer && !m_inverted && m_density >= 100)
        return nullptr;
    const bool inStroke = (m_stroke && !m_stroke->lifted) || m_gradientStaged;
    const double feather = inStroke ? 0.0 : m_feather;
    const double key[3] = { m_inverted ? 1.0 : 0.0, m_density, feather };
    if (m_effectiveValid && m_effectiveSource == m_buffer.get() && std::equal(key, key + 3, m_effectiveKey))
        return m_effective;
    std::shared_ptr<MaskBuffer> out;
    if (m_buffer) {
        out = m_buffer->copy();
        if (feather > 0)
            vxcore::blurMask(*out, feather / 1000.0 * 0.1 * std::min(out->width(), out->height()));
    } else {
        out = std::make_shared<MaskBuffer>(1, 1, 1.0f);
    }
    const float d = static_cast<float>(m_density / 100.0);
    float* p = out->data();
    const size_t n = static_cast<size_t>(out->width()) * out->height();
    for (size_t i = 0; i < n; ++i)
        p[i] = (m_inverted ? 1.0f - p[i] : p[i]) * d;
    m_effective = out;
    m_effectiveSource = m_buffer.get();
    std::copy(key, key + 3, m_effectiveKey);
    m_effectiveValid = true;
    return m_effective;
}

void VXLayerMask::dropCaches()
{
    std::lock_guard lock(m_lock);
    m_effective.reset();
    m_effectiveValid = false;
}

std::shared_ptr<VXMaskProtocol> VXLayerMask::getMask() const
{
    auto copy = create(pictureSize());
    copy->assign(*this);
    return copy;
}

void VXLayerMask::assign(const VXMaskProtocol& other)
{
    std::lock_guard lock(m_lock);
    m_stroke.reset();
    m_gradientStaged = false;
    m_beforeGradient.reset();
    auto b = other.buffer();
    m_buffer = b ? std::const_pointer_cast<MaskBuffer>(b) : nullptr;
    m_inverted = other.inverted();
    if (auto mask = dynamic_cast<const VXLayerMask*>(&other)) {
        m_density = mask->m_density;
        m_feather = mask->m_feather;
    }
    m_effectiveValid = false;
}

std::shared_ptr<VXMaskProtocol> VXLayerMask::unionMask(const std::shared_ptr<VXMaskProtocol>& other) const
{
    auto result = std::static_pointer_cast<VXLayerMask>(getMask());
    auto theirs = other ? other->buffer() : nullptr;
    if (!theirs)
        return result;
    auto mine = buffer();
    if (!mine) {
        result->m_buffer = theirs->copy();
        return result;
    }
    auto out = mine->copy();
    const int w = out->width(), h = out->height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float b = theirs->sample((x + 0.5) / w, (y + 0.5) / h);
            float& a = out->data()[static_cast<size_t>(y) * w + x];
            a = a + (1.0f - a) * b;
        }
    result->m_buffer = out;
    return result;
}

// --- Images and previews

namespace {

gfx::Image greyImage(const MaskBuffer* buffer, int width, int height, const gfx::Color& bg, const gfx::Color& fg)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.mutableRow(y);
        for (int x = 0; x < width; ++x) {
            const float c = buffer ? buffer->sample((x + 0.5) / width, (y + 0.5) / height) : 1.0f;
            const double comps[4] = { bg.red() + (fg.red() - bg.red()) * c, bg.green() + (fg.green() - bg.green()) * c,
                                      bg.blue() + (fg.blue() - bg.blue()) * c, bg.alpha() + (fg.alpha() - bg.alpha()) * c };
            for (int k = 0; k < 4; ++k)
                row[x * 4 + k] = static_cast<uint8_t>(std::clamp(comps[k], 0.0, 1.0) * 255.0 + 0.5);
        }
    }
    return image;
}

} // namespace

std::shared_ptr<VXImageProtocol> VXLayerMask::maskImage() const
{
    const gfx::Size s = pictureSize();
    if (s.width <= 0 || s.height <= 0)
        return nullptr;
    return getMaskImageWithBackgroundColor({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, s);
}

std::shared_ptr<VXImageProtocol> VXLayerMask::getMaskImageWithBackgroundColor(const gfx::Color& background,
                                                                              const gfx::Color& foreground,
                                                                              const gfx::Size& fittedToSize) const
{
    const gfx::Size s = pictureSize();
    if (s.width <= 0 || s.height <= 0 || fittedToSize.width <= 0 || fittedToSize.height <= 0)
        return nullptr;
    const double scale = std::min(fittedToSize.width / s.width, fittedToSize.height / s.height);
    const int w = std::max(1, static_cast<int>(std::lround(s.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(s.height * scale)));
    auto effective = effectiveBuffer();
    return VXImage::create(greyImage(effective.get(), w, h, background, foreground));
}

void VXLayerMask::schedulePreviews()
{
    if (m_previewScheduled || (!m_previewCallback && !m_maskPreviewCallback && !m_lowResCallback))
        return;
    m_previewScheduled = true;
    // One set of previews per turn of the main loop, however many dabs came in it.
    std::weak_ptr<VXLayerMask> weak = self<VXLayerMask>();
    base::RunLoop::main().post([weak] {
        if (auto me = weak.lock())
            me->deliverPreviews();
    });
}

void VXLayerMask::deliverPreviews()
{
    m_previewScheduled = false;
    auto p = owningProcessor();
    if (!p)
        return;
    const gfx::Rect roi = m_roi;
    const gfx::Size size = m_previewSize.width > 0 ? m_previewSize : p->imageSize();
    const gfx::Rect whole { 0, 0, size.width, size.height };
    if (auto callback = m_previewCallback)
        p->processImageRect(roi, size, true, [callback, roi, size, whole](auto image, auto, auto, auto, auto) {
            callback(image, roi, size, whole);
        });
    if (auto callback = m_maskPreviewCallback)
        p->obtainMaskPreviewAtRoi(roi, size, [callback, roi, size, whole](auto image) { callback(image, roi, size, whole); });
    if (auto callback = m_lowResCallback) {
        const gfx::Size low { 256, 256 };
        auto image = getMaskImageWithBackgroundColor({ 0, 0, 0, 1 }, { 1, 1, 1, 1 }, low);
        gfx::Size got = image ? image->size() : gfx::Size {};
        callback(image, {}, got, { 0, 0, got.width, got.height });
    }
}

// --- State

base::Value VXLayerMask::stateDictionary() const
{
    std::lock_guard lock(m_lock);
    base::Value state = base::Value::Dictionary();
    state.set("Inverted", m_inverted);
    state.set("Density", m_density);
    state.set("Feather", m_feather);
    if (m_buffer)
        state.set("Buffer", base::Value(std::static_pointer_cast<base::Object>(std::const_pointer_cast<MaskBuffer>(m_buffer))));
    return state;
}

void VXLayerMask::restoreState(const base::Value& state)
{
    std::lock_guard lock(m_lock);
    m_stroke.reset();
    m_gradientStaged = false;
    m_beforeGradient.reset();
    m_inverted = state["Inverted"].asBool();
    // Stored numbers are brought into their ranges; a value that is not a number is the
    // default.
    auto stored = [&](const char* key, double fallback, double lo, double hi) {
        const double v = state[key].asDouble(fallback);
        return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
    };
    m_density = stored("Density", 100, 0, 100);
    m_feather = stored("Feather", 0, 0, 1000);
    m_buffer = state["Buffer"].asObject<MaskBuffer>();
    m_effectiveValid = false;
}

namespace {
const char kMaskMagic[8] = { 'V', 'X', 'M', 'A', 'S', 'K', '1', '\0' };

template <typename T>
void put(std::vector<uint8_t>& out, T value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

template <typename T>
bool take(const std::vector<uint8_t>& in, size_t& offset, T& value)
{
    if (in.size() < offset + sizeof(T))
        return false;
    std::memcpy(&value, in.data() + offset, sizeof(T));
    offset += sizeof(T);
    return true;
}
} // namespace

std::vector<uint8_t> VXLayerMask::serializedBytes() const
{
    std::lock_guard lock(m_lock);
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), kMaskMagic, 8);
    const int32_t w = m_buffer ? m_buffer->width() : 0, h = m_buffer ? m_buffer->height() : 0;
    put(out, w);
    put(out, h);
    put(out, static_cast<uint8_t>(m_inverted ? 1 : 0));
    put(out, m_density);
    put(out, m_feather);
    if (m_buffer) {
        const size_t at = out.size(), bytes = static_cast<size_t>(w) * h * sizeof(float);
        out.resize(at + bytes);
        std::memcpy(out.data() + at, m_buffer->data(), bytes);
    }
    return out;
}

std::shared_ptr<VXLayerMask> VXLayerMask::fromSerializedBytes(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kMaskMagic, 8) != 0)
        return nullptr;
    size_t offset = 8;
    int32_t w = 0, h = 0;
    uint8_t inverted = 0;
    double density = 100, feather = 0;
    if (!take(bytes, offset, w) || !take(bytes, offset, h) || !take(bytes, offset, inverted)
        || !take(bytes, offset, density) || !take(bytes, offset, feather))
        return nullptr;
    if (w < 0 || h < 0 || (w == 0) != (h == 0) || !std::isfinite(density) || !std::isfinite(feather))
        return nullptr;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (bytes.size() - offset != count * sizeof(float))
        return nullptr;
    auto mask = create({ double(w), double(h) });
    if (count > 0) {
        auto buffer = std::make_shared<MaskBuffer>(w, h, 0.0f);
        std::memcpy(buffer->data(), bytes.data() + offset, count * sizeof(float));
        // Coverage is 0..1: a value that is not a number refuses the mask, others are clamped.
        for (size_t i = 0; i < count; ++i) {
            float& v = buffer->data()[i];
            if (!std::isfinite(v))
                return nullptr;
            v = std::clamp(v, 0.0f, 1.0f);
        }
        mask->m_buffer = buffer;
    }
    mask->m_inverted = inverted != 0;
    mask->m_density = std::clamp(density, 0.0, 100.0);
    mask->m_feather = std::clamp(feather, 0.0, 1000.0);
    return mask;
}

std::shared_ptr<VXLayerMask> VXLayerMask::luminosityMask(const VXKavoProcessor& processor)
{
    const vxcore::SourceImage* source = processor.source();
    if (!source || source->levelCount() == 0)
        return nullptr;
    // The processor's own render (a copy may have layers switched off), laid out as the
    // stored picture so the mask sits on it like every other mask.
    const int w = source->width(), h = source->height();
    auto recipe = processor.makeRecipe();
    vxcore::FrameGeometry stored;
    vxcore::OutputOptions options;
    options.format = gfx::PixelFormat::RGBA16;
    const gfx::Image rendered = vxcore::render(*source, stored, recipe.get(), {}, w, h, options);
    if (rendered.isEmpty())
        return nullptr;
    auto mask = create({ double(w), double(h) });
    auto buffer = std::make_shared<MaskBuffer>(w, h, 0.0f);
    for (int y = 0; y < h; ++y) {
        const uint16_t* src = rendered.row16(y);
        float* row = buffer->data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x, src += 4) {
            float px[3];
            for (int c = 0; c < 3; ++c)
                px[c] = vxcore::color::srgbToLinear(src[c] / 65535.0f);
            const float lum = 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            // Perceived lightness, so mid-grey covers about half.
            row[x] = std::pow(std::clamp(lum, 0.0f, 1.0f), 1.0f / 2.2f);
        }
    }
    mask->m_buffer = buffer;
    return mask;
}
