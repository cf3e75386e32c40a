#include "VXLayerMask.h"

#include "ImageIO/ImageProperties.h"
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

#include <zlib.h>

using vxcore::MaskBuffer;

// A brush stroke: the mask before it (a copy sharing its tiles) and the coverage the stroke
// has laid so far (each pixel keeps the strongest dab that reached it, so spaced dabs do not
// pile up), kept in the mask's tiles made when a dab first touches them, so a stroke costs
// what it covers.
struct VXLayerMask::Stroke {
    static constexpr int kTile = MaskBuffer::kTileSize;
    std::shared_ptr<const MaskBuffer> before;
    std::unordered_map<int, std::vector<float>> coverage;
    bool hasLast = false;
    gfx::Point last; // pixels, from the top
    double carried = 0; // distance walked since the last dab
    // Lifted: the pen left the picture and everything painted is in a history step; the
    // mask as it was then is what a cancel goes back to.
    bool lifted = false;
    std::shared_ptr<MaskBuffer> atLift;

    std::vector<float>& coverageAt(int index)
    {
        auto [it, made] = coverage.try_emplace(index);
        if (made)
            it->second.assign(MaskBuffer::kTilePixels, 0.0f);
        return it->second;
    }
    // Tiles the stroke has touched that became one value throughout are kept as that value.
    void compact(MaskBuffer& buffer) const
    {
        for (const auto& entry : coverage)
            buffer.compactTile(entry.first);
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
    m_stroke->before = m_buffer->copy();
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
        const int across = buffer->tilesAcross();
        for (int ty = y0 / Stroke::kTile; ty <= y1 / Stroke::kTile; ++ty) {
            for (int tx = x0 / Stroke::kTile; tx <= x1 / Stroke::kTile; ++tx) {
                const int index = ty * across + tx;
                std::vector<float>& cov = stroke.coverageAt(index);
                const MaskBuffer::Tile& before = stroke.before->tileAt(index);
                uint16_t* out = buffer->writableTile(index);
                const int ox = tx * Stroke::kTile, oy = ty * Stroke::kTile;
                const int ya = std::max(y0, oy), yb = std::min(y1, oy + Stroke::kTile - 1);
                const int xa = std::max(x0, ox), xb = std::min(x1, ox + Stroke::kTile - 1);
                for (int y = ya; y <= yb; ++y) {
                    const double dy = y + 0.5 - c.y;
                    const size_t row = static_cast<size_t>(y - oy) * Stroke::kTile;
                    for (int x = xa; x <= xb; ++x) {
                        const double dx = x + 0.5 - c.x;
                        const double d2 = dx * dx + dy * dy;
                        if (d2 >= r2)
                            continue; // outside the dab
                        const size_t i = row + static_cast<size_t>(x - ox);
                        const float d = d2 <= inner2 ? 1.0f : vxcore::dabCoverage(std::sqrt(d2), radius, softness);
                        if (d <= cov[i])
                            continue;
                        cov[i] = d;
                        const float a = d * s, b = MaskBuffer::decode(before.at(x - ox, y - oy));
                        out[i] = MaskBuffer::encode(erase ? b * (1.0f - a) : b + (1.0f - b) * a);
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
        if (auto b = m_buffer && !recorded ? writableBuffer(0.0f) : nullptr)
            m_stroke->compact(*b);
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
        if (auto b = m_buffer ? writableBuffer(0.0f) : nullptr)
            m_stroke->compact(*b);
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
        } else if (m_stroke->before) {
            m_buffer = m_stroke->before->copy();
            m_effectiveValid = false;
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
    std::vector<float> row(static_cast<size_t>(w)), before(static_cast<size_t>(w), 0.0f);
    for (int y = 0; y < h; ++y) {
        if (base)
            base->readRow(y, 0, w, before.data());
        const double py = h - (y + 0.5); // pixels, y up
        for (int x = 0; x < w; ++x) {
            const float g = coverage(x + 0.5, py);
            const float b = before[static_cast<size_t>(x)];
            row[static_cast<size_t>(x)] = subtract ? b * (1.0f - g) : b + (1.0f - b) * g;
        }
        out->writeRow(y, 0, w, row.data());
    }
    out->compact();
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
            std::vector<float> row(static_cast<size_t>(w));
            for (int y = 0; y < h; ++y) {
                buffer->readRow(y, 0, w, row.data());
                for (int x = 0; x < w; ++x) {
                    gfx::Point ip { (x + 0.5) / fx, imageSize.height - (y + 0.5) / fy };
                    if (!polygonRect.contains(ip))
                        row[static_cast<size_t>(x)] = 0;
                }
                buffer->writeRow(y, 0, w, row.data());
            }
            buffer->compact();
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
        b->fill(1.0f);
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
        // A copy sharing the mask's tiles; only tiles the settings change get values of
        // their own.
        out = m_buffer->copy();
        if (feather > 0)
            vxcore::blurMask(*out, feather / 1000.0 * 0.1 * std::min(out->width(), out->height()));
    } else {
        out = std::make_shared<MaskBuffer>(1, 1, 1.0f);
    }
    if (m_inverted || m_density < 100) {
        const float d = static_cast<float>(m_density / 100.0);
        auto apply = [&](uint16_t v) {
            const float c = MaskBuffer::decode(v);
            return MaskBuffer::encode((m_inverted ? 1.0f - c : c) * d);
        };
        for (int i = 0; i < out->tileCount(); ++i) {
            auto tile = out->tile(i);
            auto changed = std::make_shared<MaskBuffer::Tile>();
            if (tile->isUniform()) {
                changed->uniform = apply(tile->uniform);
            } else {
                changed->values.resize(tile->values.size());
                std::transform(tile->values.begin(), tile->values.end(), changed->values.begin(), apply);
            }
            tile.reset();
            out->setTile(i, changed);
        }
    }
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
    std::vector<float> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        out->readRow(y, 0, w, row.data());
        for (int x = 0; x < w; ++x) {
            const float b = theirs->sample((x + 0.5) / w, (y + 0.5) / h);
            float& a = row[static_cast<size_t>(x)];
            a = a + (1.0f - a) * b;
        }
        out->writeRow(y, 0, w, row.data());
    }
    out->compact();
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
const char kTiledMaskMagic[8] = { 'V', 'X', 'M', 'A', 'S', 'K', '2', '\0' };
// Tile entries of the tiled form.
enum : uint8_t { kUniformTile = 0, kPackedTile = 1, kBaseTile = 2 };
// Sides above this are refused (a mask is the size of a picture).
constexpr int32_t kMaximumSide = 1 << 18;
constexpr size_t kTileBytes = MaskBuffer::kTilePixels * sizeof(uint16_t);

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

// A tile's values as stored: each row as differences from the value to its left (masks
// are smooth, so these are mostly zero), deflated.
bool packTile(const MaskBuffer::Tile& tile, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> raw(kTileBytes);
    for (int y = 0; y < MaskBuffer::kTileSize; ++y) {
        uint16_t left = 0;
        for (int x = 0; x < MaskBuffer::kTileSize; ++x) {
            const uint16_t v = tile.values[static_cast<size_t>(y) * MaskBuffer::kTileSize + x];
            const uint16_t d = static_cast<uint16_t>(v - left);
            left = v;
            const size_t i = (static_cast<size_t>(y) * MaskBuffer::kTileSize + x) * 2;
            raw[i] = static_cast<uint8_t>(d & 0xff);
            raw[i + 1] = static_cast<uint8_t>(d >> 8);
        }
    }
    uLongf length = compressBound(kTileBytes);
    std::vector<uint8_t> packed(length);
    if (compress2(packed.data(), &length, raw.data(), kTileBytes, Z_BEST_SPEED) != Z_OK)
        return false;
    put(out, kPackedTile);
    put(out, static_cast<uint32_t>(length));
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

// The reverse of packTile; refuses a stream that does not inflate to exactly one tile or
// holds values above full coverage. Values outside the picture are taken as zero.
std::shared_ptr<MaskBuffer::Tile> unpackTile(const uint8_t* packed, size_t length, int width, int height)
{
    std::vector<uint8_t> raw(kTileBytes);
    uLongf produced = kTileBytes;
    if (uncompress(raw.data(), &produced, packed, static_cast<uLong>(length)) != Z_OK || produced != kTileBytes)
        return nullptr;
    auto tile = std::make_shared<MaskBuffer::Tile>();
    tile->values.resize(MaskBuffer::kTilePixels);
    for (int y = 0; y < MaskBuffer::kTileSize; ++y) {
        uint16_t left = 0;
        for (int x = 0; x < MaskBuffer::kTileSize; ++x) {
            const size_t i = static_cast<size_t>(y) * MaskBuffer::kTileSize + x;
            const uint16_t v = static_cast<uint16_t>(left + (raw[i * 2] | (raw[i * 2 + 1] << 8)));
            left = v;
            if (v > MaskBuffer::kFull)
                return nullptr;
            tile->values[i] = x < width && y < height ? v : 0;
        }
    }
    return tile;
}

std::shared_ptr<VXLayerMask> readFlatMask(const std::vector<uint8_t>& bytes, size_t offset, int32_t w, int32_t h,
                                          std::shared_ptr<MaskBuffer>& buffer)
{
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (bytes.size() - offset != count * sizeof(float))
        return nullptr;
    if (count == 0)
        return VXLayerMask::create({ double(w), double(h) });
    buffer = std::make_shared<MaskBuffer>(w, h, 0.0f);
    std::vector<float> row(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(row.data(), bytes.data() + offset + static_cast<size_t>(y) * w * sizeof(float), w * sizeof(float));
        // Coverage is 0..1: a value that is not a number refuses the mask, others are clamped.
        for (float& v : row) {
            if (!std::isfinite(v))
                return nullptr;
            v = std::clamp(v, 0.0f, 1.0f);
        }
        buffer->writeRow(y, 0, w, row.data());
    }
    buffer->compact();
    return VXLayerMask::create({ double(w), double(h) });
}

} // namespace

std::vector<uint8_t> VXLayerMask::serializedBytes(const vxcore::MaskBuffer* base, const std::string& baseName) const
{
    std::lock_guard lock(m_lock);
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), kTiledMaskMagic, 8);
    const int32_t w = m_buffer ? m_buffer->width() : 0, h = m_buffer ? m_buffer->height() : 0;
    put(out, w);
    put(out, h);
    put(out, static_cast<uint8_t>(m_inverted ? 1 : 0));
    put(out, m_density);
    put(out, m_feather);
    put(out, static_cast<uint16_t>(MaskBuffer::kTileSize));
    if (!base || baseName.empty() || baseName.size() > 255 || !m_buffer || base->width() != w || base->height() != h)
        base = nullptr;
    put(out, static_cast<uint8_t>(base ? baseName.size() : 0));
    if (base)
        out.insert(out.end(), baseName.begin(), baseName.end());
    if (!m_buffer)
        return out;
    for (int i = 0; i < m_buffer->tileCount(); ++i) {
        auto tile = m_buffer->tile(i);
        const MaskBuffer::Tile* theirs = base ? &base->tileAt(i) : nullptr;
        if (theirs && (theirs == tile.get() || (theirs->isUniform() && tile->isUniform() && theirs->uniform == tile->uniform))) {
            put(out, kBaseTile);
        } else if (tile->isUniform()) {
            put(out, kUniformTile);
            put(out, tile->uniform);
        } else if (!packTile(*tile, out)) {
            return {};
        }
    }
    return out;
}

std::string VXLayerMask::serializedBaseName(const std::vector<uint8_t>& bytes)
{
    // Magic, size, flags, density, feather and tile size come before the base's name.
    const size_t at = 8 + 4 + 4 + 1 + 8 + 8 + 2;
    if (bytes.size() <= at || std::memcmp(bytes.data(), kTiledMaskMagic, 8) != 0)
        return {};
    const size_t length = bytes[at];
    if (bytes.size() < at + 1 + length)
        return {};
    return std::string(reinterpret_cast<const char*>(bytes.data()) + at + 1, length);
}

namespace {

// The header of a serialized form, read and checked; offset is where the pixels start.
struct Header {
    bool tiled = false;
    int32_t width = 0, height = 0;
    uint8_t inverted = 0;
    double density = 100, feather = 0;
    std::string baseName;
    size_t offset = 0;
};

std::optional<Header> readHeader(const std::vector<uint8_t>& bytes, const gfx::Size& picture)
{
    const bool flat = bytes.size() >= 8 && std::memcmp(bytes.data(), kMaskMagic, 8) == 0;
    const bool tiled = bytes.size() >= 8 && std::memcmp(bytes.data(), kTiledMaskMagic, 8) == 0;
    if (!flat && !tiled)
        return std::nullopt;
    Header header;
    header.tiled = tiled;
    size_t offset = 8;
    int32_t& w = header.width;
    int32_t& h = header.height;
    if (!take(bytes, offset, w) || !take(bytes, offset, h) || !take(bytes, offset, header.inverted)
        || !take(bytes, offset, header.density) || !take(bytes, offset, header.feather))
        return std::nullopt;
    if (w < 0 || h < 0 || (w == 0) != (h == 0) || !std::isfinite(header.density) || !std::isfinite(header.feather))
        return std::nullopt;
    // A mask is the size of its picture: one claiming more would cost memory and time for
    // pixels no picture has. Without the picture at hand (the clipboard), no picture the
    // engine opens has more pixels than the image readers take.
    if (!picture.isEmpty() && (double(w) > picture.width || double(h) > picture.height))
        return std::nullopt;
    if (uint64_t(w) * uint64_t(h) > gfx::DecodeLimits {}.maxPixels)
        return std::nullopt;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (flat) {
        if (bytes.size() - offset != pixels * sizeof(float))
            return std::nullopt;
    } else {
        uint16_t tileSize = 0;
        uint8_t nameLength = 0;
        if (w > kMaximumSide || h > kMaximumSide || !take(bytes, offset, tileSize) || tileSize != MaskBuffer::kTileSize
            || !take(bytes, offset, nameLength) || bytes.size() - offset < nameLength)
            return std::nullopt;
        header.baseName.assign(reinterpret_cast<const char*>(bytes.data()) + offset, nameLength);
        offset += nameLength;
        // Every tile takes at least one byte: a count the bytes cannot hold is refused
        // before anything is made for it.
        const size_t tiles = static_cast<size_t>((w + MaskBuffer::kTileSize - 1) / MaskBuffer::kTileSize)
                           * static_cast<size_t>((h + MaskBuffer::kTileSize - 1) / MaskBuffer::kTileSize);
        if (tiles > bytes.size() - offset)
            return std::nullopt;
    }
    header.offset = offset;
    return header;
}

} // namespace

std::optional<VXLayerMask::SerializedHeader> VXLayerMask::serializedHeader(const std::vector<uint8_t>& bytes,
                                                                           const gfx::Size& picture)
{
    auto header = readHeader(bytes, picture);
    if (!header)
        return std::nullopt;
    return SerializedHeader { { double(header->width), double(header->height) }, header->baseName };
}

std::shared_ptr<VXLayerMask> VXLayerMask::fromSerializedBytes(const std::vector<uint8_t>& bytes, const BaseLookup& lookup,
                                                              const gfx::Size& picture)
{
    auto header = readHeader(bytes, picture);
    if (!header)
        return nullptr;
    size_t offset = header->offset;
    const int32_t w = header->width, h = header->height;
    std::shared_ptr<MaskBuffer> buffer;
    std::shared_ptr<VXLayerMask> mask;
    if (!header->tiled) {
        mask = readFlatMask(bytes, offset, w, h, buffer);
    } else {
        const std::string& baseName = header->baseName;
        std::shared_ptr<const MaskBuffer> base;
        if (!baseName.empty()) {
            base = lookup ? lookup(baseName) : nullptr;
            if (!base || base->width() != w || base->height() != h)
                return nullptr;
        }
        if (w > 0) {
            buffer = std::make_shared<MaskBuffer>(w, h, 0.0f);
            for (int i = 0; i < buffer->tileCount(); ++i) {
                uint8_t kind = 0;
                if (!take(bytes, offset, kind))
                    return nullptr;
                const int tw = std::min(MaskBuffer::kTileSize, w - (i % buffer->tilesAcross()) * MaskBuffer::kTileSize);
                const int th = std::min(MaskBuffer::kTileSize, h - (i / buffer->tilesAcross()) * MaskBuffer::kTileSize);
                if (kind == kUniformTile) {
                    uint16_t value = 0;
                    if (!take(bytes, offset, value) || value > MaskBuffer::kFull)
                        return nullptr;
                    auto tile = std::make_shared<MaskBuffer::Tile>();
                    tile->uniform = value;
                    buffer->setTile(i, tile);
                } else if (kind == kPackedTile) {
                    uint32_t length = 0;
                    if (!take(bytes, offset, length) || length > bytes.size() - offset || length > compressBound(kTileBytes))
                        return nullptr;
                    auto tile = unpackTile(bytes.data() + offset, length, tw, th);
                    if (!tile)
                        return nullptr;
                    offset += length;
                    buffer->setTile(i, tile);
                } else if (kind == kBaseTile && base) {
                    buffer->setTile(i, base->tile(i));
                } else {
                    return nullptr;
                }
            }
        }
        if (offset != bytes.size())
            return nullptr;
        mask = create({ double(w), double(h) });
    }
    if (!mask)
        return nullptr;
    mask->m_buffer = buffer;
    mask->m_inverted = header->inverted != 0;
    mask->m_density = std::clamp(header->density, 0.0, 100.0);
    mask->m_feather = std::clamp(header->feather, 0.0, 1000.0);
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
    std::vector<float> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const uint16_t* src = rendered.row16(y);
        for (int x = 0; x < w; ++x, src += 4) {
            float px[3];
            for (int c = 0; c < 3; ++c)
                px[c] = vxcore::color::srgbToLinear(src[c] / 65535.0f);
            const float lum = 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            // Perceived lightness, so mid-grey covers about half.
            row[static_cast<size_t>(x)] = std::pow(std::clamp(lum, 0.0f, 1.0f), 1.0f / 2.2f);
        }
        buffer->writeRow(y, 0, w, row.data());
    }
    buffer->compact();
    mask->m_buffer = buffer;
    return mask;
}
