#include "VXKavoProcessor.h"

#include "Log.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "RunLoop.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

// Clone and stamp: a processor over a rasterized copy whose pixels strokes change. A stroke
// copies the picture as it was when the stroke began, from the source offset (clone point
// minus stamp point), under soft dabs; each pixel keeps the strongest dab that reached it,
// so spaced dabs do not pile up. Erase mode brings back the copy's starting pixels.

struct VXKavoProcessor::CloneCanvas {
    gfx::Image start;   // the rasterized copy as it began (RGBA16, canvas layout, rows top-down)
    gfx::Image current; // with the strokes so far
    gfx::Image before;  // at the start of the running stroke
    std::vector<float> coverage; // of the running stroke
    bool inStroke = false;
    bool changed = false;
    bool hasLast = false;
    gfx::Point last; // pixels, top-down
    double carried = 0;
    // What the canvas shows of the region it set, and the callbacks it is delivered to.
    gfx::Size size;
    CloneResultHandler result;
    CloneOriginalHandler original;
    ClonePreviewHandler preview;
    bool regionRenderScheduled = false;
    // The picture (the processor's render version) of the latest render given to the canvas.
    uint64_t shownVersion = 0;
    // The hover preview: the dab asked for (none: cancelled), whether that request still
    // waits for its render, whether a render of it is running, and the part of the region
    // (cropped pixels, y up) that may show a preview dab on the canvas.
    struct HoverDab {
        gfx::Point point; // relative to the canvas size
        double radius = 0, opacity = 0, softness = 0;
    };
    std::optional<HoverDab> hover;
    bool hoverPending = false;
    // A source was chosen after the target (or there is no target yet): the next press
    // chooses the target.
    bool awaitingTarget = true;
    bool hoverBusy = false;
    gfx::Rect hoverShown;
    gfx::Rect hoverShownAfter; // what the running render leaves showing a dab
};

namespace {

// One dab of the clone brush: its centre (canvas pixels, top-down), size and softness, the
// source offset (canvas pixels, top-down) and its strength (0-1).
struct CloneDab {
    gfx::Point centre;
    double radius = 0, softness = 0, dx = 0, dy = 0;
    float strength = 0;
    bool erase = false;
};

// The pixels a dab can reach in a w x h picture (top-down), inclusive: x0..x1, y0..y1;
// x1 < x0 or y1 < y0 when it reaches none.
struct DabBox {
    int x0, y0, x1, y1;
};

DabBox dabBox(const CloneDab& dab, int w, int h)
{
    return { std::max(0, static_cast<int>(std::floor(dab.centre.x - dab.radius))),
             std::max(0, static_cast<int>(std::floor(dab.centre.y - dab.radius))),
             std::min(w - 1, static_cast<int>(std::ceil(dab.centre.x + dab.radius))),
             std::min(h - 1, static_cast<int>(std::ceil(dab.centre.y + dab.radius))) };
}

// Lays a dab: the pixels of `out` go from `before` towards the copy from `from` at the
// dab's offset (from `start` in erase mode) by the dab's coverage times its strength. With a
// stroke's coverage, a pixel keeps the strongest dab that reached it; without, each pixel the
// dab covers changes once. Grows the box [x0, x1] x [y0, y1] by the pixels reached.
void layCloneDab(gfx::Image& out, const gfx::Image& before, const gfx::Image& from, const gfx::Image& start,
                 float* coverage, const CloneDab& dab, int& dirtyX0, int& dirtyY0, int& dirtyX1, int& dirtyY1)
{
    const int w = out.pixelWidth(), h = out.pixelHeight();
    const auto [x0, y0, x1, y1] = dabBox(dab, w, h);
    if (x1 < x0 || y1 < y0)
        return;
    dirtyX0 = std::min(dirtyX0, x0);
    dirtyY0 = std::min(dirtyY0, y0);
    dirtyX1 = std::max(dirtyX1, x1);
    dirtyY1 = std::max(dirtyY1, y1);
    for (int y = y0; y <= y1; ++y) {
        uint16_t* row = out.mutableRow16(y);
        const uint16_t* base = before.row16(y);
        const uint16_t* original = start.row16(y);
        const int sy = std::clamp(static_cast<int>(std::lround(y + dab.dy)), 0, h - 1);
        const uint16_t* copied = from.row16(sy);
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - dab.centre.x, y + 0.5 - dab.centre.y);
            const float k = vxcore::dabCoverage(d, dab.radius, dab.softness);
            if (coverage) {
                float& cov = coverage[static_cast<size_t>(y) * w + x];
                if (k <= cov)
                    continue;
                cov = k;
            } else if (k <= 0) {
                continue;
            }
            const float a = k * dab.strength;
            const int sx = std::clamp(static_cast<int>(std::lround(x + dab.dx)), 0, w - 1);
            const uint16_t* src = dab.erase ? original + x * 4 : copied + sx * 4;
            for (int ch = 0; ch < 4; ++ch) {
                const float b = base[x * 4 + ch];
                row[x * 4 + ch] = static_cast<uint16_t>(std::lround(b + (src[ch] - b) * a));
            }
        }
    }
}

// The box around two boxes, either of which may be empty.
gfx::Rect unite(const gfx::Rect& a, const gfx::Rect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.unionWith(b);
}

} // namespace

void VXKavoProcessor::obtainCloneAndStampProcessor(CopyCompletion completion)
{
    obtainProcessorWithRasterizedImage([completion](ProcessorRef copy) {
        auto raster = std::static_pointer_cast<VXKavoProcessor>(copy);
        if (raster && raster->m_original) {
            auto canvas = std::make_shared<CloneCanvas>();
            canvas->start = raster->m_original->CGImage();
            canvas->current = canvas->start;
            raster->m_clone = canvas;
        }
        if (completion)
            completion(raster);
    });
}

void VXKavoProcessor::setClonePoint(const gfx::Point& point)
{
    if (point == m_clonePoint)
        return;
    m_clonePoint = point;
    if (m_clone) {
        m_clone->awaitingTarget = true;
        announce("VXCloneAndStampClonePointUpdated");
    }
}

void VXKavoProcessor::setStampPoint(const gfx::Point& point)
{
    if (point == m_stampPoint)
        return;
    m_stampPoint = point;
    if (m_clone) {
        m_clone->awaitingTarget = point == gfx::Point {};
        announce("VXCloneAndStampStampPointUpdated");
    }
}

void VXKavoProcessor::restoreClonePoints(const gfx::Point& clone, const gfx::Point& stamp)
{
    if (!m_clone)
        return;
    // Both are told even when one did not change: a source chosen since (not a step of the
    // history) left the canvas waiting for a new target. The canvas shows the marker of the
    // last point told; a target comes after its source.
    m_clonePoint = clone;
    m_stampPoint = stamp;
    m_clone->awaitingTarget = stamp == gfx::Point {};
    if (stamp == gfx::Point {}) {
        announce("VXCloneAndStampStampPointUpdated");
        announce("VXCloneAndStampClonePointUpdated");
    } else {
        announce("VXCloneAndStampClonePointUpdated");
        announce("VXCloneAndStampStampPointUpdated");
    }
    // A preview under the pointer copies as the points now say.
    if (m_clone->hover) {
        m_clone->hoverPending = true;
        renderHoverPreview();
    }
}

bool VXKavoProcessor::enoughChangesForApply() const
{
    return m_clone && m_clone->changed;
}

void VXKavoProcessor::previewAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                            double softness)
{
    if (!m_clone)
        return;
    // Not while painting: the stroke shows itself.
    if (m_clone->inStroke)
        return;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !(relativeBrushRadius > 0)
        || !std::isfinite(relativeBrushRadius) || !std::isfinite(opacity) || !std::isfinite(softness)) {
        cancelPreview();
        return;
    }
    m_clone->hover = CloneCanvas::HoverDab { point, relativeBrushRadius, opacity, softness };
    m_clone->hoverPending = true;
    renderHoverPreview();
}

void VXKavoProcessor::cancelPreview()
{
    if (!m_clone)
        return;
    const bool had = m_clone->hover.has_value();
    m_clone->hover.reset();
    if (had || !m_clone->hoverShown.isEmpty()) {
        m_clone->hoverPending = true;
        renderHoverPreview();
    }
}

bool VXKavoProcessor::cloneRegionPart(const gfx::Rect& changedCropped, gfx::Rect& changed, gfx::Rect& partRoi) const
{
    const gfx::Rect roi = m_roi;
    const gfx::Size size = m_clone ? m_clone->size : gfx::Size();
    if (roi.isEmpty() || !(size.width >= 1 && size.height >= 1))
        return false;
    const gfx::Rect part = changedCropped.intersection(roi);
    if (part.isEmpty())
        return false;
    const double sx = size.width / roi.width(), sy = size.height / roi.height();
    const double x0 = std::max(0.0, std::floor((part.x() - roi.x()) * sx));
    const double y0 = std::max(0.0, std::floor((part.y() - roi.y()) * sy));
    const double x1 = std::min(size.width, std::ceil((part.maxX() - roi.x()) * sx));
    const double y1 = std::min(size.height, std::ceil((part.maxY() - roi.y()) * sy));
    if (!(x1 > x0 && y1 > y0))
        return false;
    changed = gfx::Rect(x0, y0, x1 - x0, y1 - y0);
    partRoi = gfx::Rect(roi.x() + x0 / sx, roi.y() + y0 / sy, (x1 - x0) / sx, (y1 - y0) / sy);
    return true;
}

void VXKavoProcessor::renderHoverPreview()
{
    auto canvas = m_clone;
    if (!canvas || canvas->hoverBusy || !canvas->hoverPending)
        return;
    canvas->hoverPending = false;
    // No source (an undo went back before it): nothing to copy.
    if (m_clonePoint == gfx::Point {})
        canvas->hover.reset();
    if (!canvas->result || canvas->current.isEmpty()) {
        canvas->hoverShown = {};
        return;
    }
    const int w = canvas->current.pixelWidth(), h = canvas->current.pixelHeight();
    const gfx::Size whole = canvasSize();
    const CroppedFrame frame = croppedFrame();
    // The dab as a stroke would lay it there (same geometry as updateAtRelativePoint).
    CloneDab dab;
    gfx::Rect dabCropped;
    if (canvas->hover) {
        const auto& want = *canvas->hover;
        const gfx::Point onCanvas = frame.toCanvas({ want.point.x * whole.width, want.point.y * whole.height });
        dab.centre = { onCanvas.x, h - onCanvas.y };
        dab.radius = std::min(want.radius, 1.0) * std::min(whole.width, whole.height);
        dab.softness = want.softness;
        // Before the target is chosen, a press there would make it the target: the dab
        // copies the source itself.
        const gfx::Point target = m_clone->awaitingTarget
            ? gfx::Point { want.point.x * whole.width, want.point.y * whole.height }
            : m_stampPoint;
        const gfx::Point clone = frame.toCanvas(m_clonePoint), stamp = frame.toCanvas(target);
        dab.dx = clone.x - stamp.x;
        dab.dy = -(clone.y - stamp.y);
        dab.strength = static_cast<float>(std::clamp(want.opacity / 100.0, 0.0, 1.0));
        dab.erase = m_eraseMode;
        const auto [x0, y0, x1, y1] = dabBox(dab, w, h);
        if (x1 >= x0 && y1 >= y0)
            dabCropped = frame.canvasBoxToCropped(gfx::Rect(x0, h - 1 - y1, x1 - x0 + 1, y1 - y0 + 1)).intersection(m_roi);
    }
    // What to render: the dab's part, and the part an earlier preview may still show, from
    // the picture as it is. Near each other (as a moving pointer leaves them) they are one
    // render, so the old dab goes in the same frame the new one comes.
    gfx::Rect previewPart = dabCropped, restorePart = canvas->hoverShown;
    if (!previewPart.isEmpty() && !restorePart.isEmpty()) {
        const double reach = std::max(previewPart.width(), previewPart.height());
        if (previewPart.insetBy(-reach, -reach).intersects(restorePart)) {
            previewPart = unite(previewPart, restorePart);
            restorePart = {};
        }
    }
    gfx::Rect previewChanged, previewRoi, restoreChanged, restoreRoi;
    const bool withPreview = !previewPart.isEmpty() && cloneRegionPart(previewPart, previewChanged, previewRoi);
    const bool withRestore = !restorePart.isEmpty() && cloneRegionPart(restorePart, restoreChanged, restoreRoi);
    if (!withPreview && !withRestore) {
        canvas->hoverShown = {};
        return;
    }
    canvas->hoverBusy = true;
    const gfx::Rect roi = m_roi;
    const gfx::Size size = canvas->size;
    const uint64_t version = m_version.load();
    std::weak_ptr<VXKavoProcessor> weak = std::static_pointer_cast<VXKavoProcessor>(self());
    // Both renders report here; the last one ends the turn.
    auto remaining = std::make_shared<int>(int(withPreview) + int(withRestore));
    auto dropped = std::make_shared<bool>(false);
    auto deliver = [weak, roi, size, version, remaining, dropped](ImageRef image, const gfx::Rect& changed) {
        auto processor = weak.lock();
        auto canvas = processor ? processor->m_clone : nullptr;
        if (!canvas)
            return;
        // Of a region left since, or of a picture that changed since (a stroke, an undo):
        // the canvas has been or will be given the picture as it is.
        if (!image || !canvas->result || processor->m_roi != roi || canvas->size != size
            || processor->m_version.load() != version)
            *dropped = true;
        else
            canvas->result(image, size, roi, changed);
        if (--*remaining == 0)
            processor->hoverPreviewDidEnd(*dropped);
    };
    // Until the renders are on the canvas, both the old and the new dab may show.
    canvas->hoverShownAfter = withPreview ? dabCropped : gfx::Rect();
    canvas->hoverShown = unite(canvas->hoverShown, canvas->hoverShownAfter);
    if (withPreview) {
        // The picture with the dab, made on the render's thread; the strokes' pixels are in
        // the picture's colour space, as the processor's own are.
        const gfx::Image current = canvas->current, start = canvas->start;
        auto space = m_source ? m_source->colorSpace() : nullptr;
        auto fileSpace = m_source ? m_source->fileColorSpace() : nullptr;
        SourceMaker makeSource = [current, start, dab, space, fileSpace]() -> std::shared_ptr<const vxcore::SourceImage> {
            gfx::Image dabbed = current;
            int x0 = dabbed.pixelWidth(), y0 = dabbed.pixelHeight(), x1 = -1, y1 = -1;
            layCloneDab(dabbed, current, current, start, nullptr, dab, x0, y0, x1, y1);
            auto source = vxcore::SourceImage::create(dabbed, 96, false);
            source->setColorSpace(space);
            source->setFileColorSpace(fileSpace);
            return source;
        };
        renderRegion(previewRoi, previewChanged.size, false, true, false, true,
                     [deliver, previewChanged](ImageRef image, ImageRef, ImageRef, gfx::Rect, gfx::Size) {
                         deliver(image, previewChanged);
                     },
                     std::move(makeSource));
    }
    if (withRestore)
        renderRegion(restoreRoi, restoreChanged.size, false, true, false, true,
                     [deliver, restoreChanged](ImageRef image, ImageRef, ImageRef, gfx::Rect, gfx::Size) {
                         deliver(image, restoreChanged);
                     });
}

void VXKavoProcessor::hoverPreviewDidEnd(bool dropped)
{
    if (!m_clone)
        return;
    m_clone->hoverBusy = false;
    if (dropped) {
        // Nothing certain of what the canvas shows there: the wanted state is rendered anew.
        m_clone->hoverPending = true;
    } else {
        m_clone->hoverShown = m_clone->hoverShownAfter;
    }
    renderHoverPreview();
}

void VXKavoProcessor::setResultCallback(CloneResultHandler handler)
{
    if (m_clone)
        m_clone->result = std::move(handler);
}

void VXKavoProcessor::setOriginalCallback(CloneOriginalHandler handler)
{
    if (m_clone)
        m_clone->original = std::move(handler);
}

void VXKavoProcessor::setPreviewCallback(ClonePreviewHandler handler)
{
    if (m_clone)
        m_clone->preview = std::move(handler);
}

void VXKavoProcessor::setSize(const gfx::Size& size)
{
    if (!m_clone)
        return;
    m_clone->size = size;
    scheduleCloneRegionRender();
}

void VXKavoProcessor::scheduleCloneRegionRender()
{
    if (!m_clone || m_clone->regionRenderScheduled)
        return;
    m_clone->regionRenderScheduled = true;
    std::weak_ptr<VXKavoProcessor> weak = std::static_pointer_cast<VXKavoProcessor>(self());
    // The region and the size usually change together: one render for both.
    base::RunLoop::main().post([weak] {
        auto processor = weak.lock();
        if (!processor || !processor->m_clone)
            return;
        processor->m_clone->regionRenderScheduled = false;
        processor->renderCloneRegion();
    });
}

void VXKavoProcessor::renderCloneRegion()
{
    if (!m_clone)
        return;
    auto canvas = m_clone;
    const gfx::Rect roi = m_roi;
    const gfx::Size size = canvas->size;
    if (roi.isEmpty() || !(size.width >= 1 && size.height >= 1) || (!canvas->result && !canvas->original))
        return;
    // The picture this render is made of: the strokes up to now.
    const uint64_t version = m_version.load();
    std::weak_ptr<VXKavoProcessor> weak = std::static_pointer_cast<VXKavoProcessor>(self());
    processImageRect(roi, size, true, true,
                     [weak, roi, size, version](ImageRef image, ImageRef, ImageRef original, gfx::Rect, gfx::Size) {
                         auto processor = weak.lock();
                         auto canvas = processor ? processor->m_clone : nullptr;
                         if (!canvas)
                             return;
                         // Finished after a render of later strokes was shown: showing it
                         // would take those strokes off the canvas. The region is rendered
                         // again from the picture as it is now (asked for before this
                         // render counts as done, so the processor stays busy until then).
                         if (version < canvas->shownVersion) {
                             processor->renderCloneRegion();
                             return;
                         }
                         canvas->shownVersion = version;
                         if (image && canvas->result) {
                             canvas->result(image, size, roi, gfx::Rect());
                             // No preview dab shows any more; one still wanted is laid again.
                             canvas->hoverShown = {};
                             if (canvas->hover) {
                                 canvas->hoverPending = true;
                                 processor->renderHoverPreview();
                             }
                         }
                         if (original && canvas->original)
                             canvas->original(original, size, roi);
                     });
}

void VXKavoProcessor::renderCloneRegionPart(const gfx::Rect& changedCropped)
{
    if (!m_clone || !m_clone->result)
        return;
    const gfx::Rect roi = m_roi;
    const gfx::Size size = m_clone->size;
    // The part in pixels of the region's image, grown to whole pixels, and back.
    gfx::Rect changed, partRoi;
    if (!cloneRegionPart(changedCropped, changed, partRoi))
        return;
    const uint64_t version = m_version.load();
    std::weak_ptr<VXKavoProcessor> weak = std::static_pointer_cast<VXKavoProcessor>(self());
    processImageRect(partRoi, changed.size, false, true,
                     [weak, roi, size, changed, version](ImageRef image, ImageRef, ImageRef, gfx::Rect, gfx::Size) {
                         auto processor = weak.lock();
                         auto canvas = processor ? processor->m_clone : nullptr;
                         // A region left in between: the part belongs to the old one.
                         if (!canvas || !image || !canvas->result || processor->m_roi != roi || canvas->size != size)
                             return;
                         // A part of fewer strokes than the canvas shows already: the whole
                         // region is rendered again rather than this part put over it.
                         if (version < canvas->shownVersion) {
                             processor->renderCloneRegion();
                             return;
                         }
                         canvas->shownVersion = version;
                         canvas->result(image, size, roi, changed);
                     });
}

void VXKavoProcessor::renderClonePreview()
{
    if (!m_clone || !m_clone->preview)
        return;
    std::weak_ptr<VXKavoProcessor> weak = std::static_pointer_cast<VXKavoProcessor>(self());
    processLowResWithCompletionHandler([weak](ImageRef image, ImageRef, ImageRef, gfx::Rect, gfx::Size) {
        auto processor = weak.lock();
        auto canvas = processor ? processor->m_clone : nullptr;
        if (canvas && image && canvas->preview)
            canvas->preview(image);
    });
}

void VXKavoProcessor::rebuildCloneSource()
{
    // The strokes' pixels are in the picture's colour space, as the copy was.
    auto source = vxcore::SourceImage::create(m_clone->current, 96, false);
    source->setColorSpace(m_source ? m_source->colorSpace() : nullptr);
    source->setFileColorSpace(m_source ? m_source->fileColorSpace() : nullptr);
    m_source = std::move(source);
    m_original = VXImage::create(m_clone->current);
    renderStateDidChange();
}

void VXKavoProcessor::cloneCanvasDidRestore()
{
    if (!m_clone || !m_original)
        return;
    m_clone->current = m_original->CGImage();
    m_clone->changed = m_editedPicture != nullptr;
    scheduleCloneRegionRender();
    renderClonePreview();
}

bool VXKavoProcessor::beginStroke()
{
    if (!m_clone) {
        VXLogError("beginStroke: not a clone and stamp processor");
        return false;
    }
    if (m_clone->inStroke)
        endStroke();
    // The preview under the pointer goes: the stroke paints there for real.
    cancelPreview();
    pictureWillChange();
    m_clone->before = m_clone->current;
    m_clone->coverage.assign(static_cast<size_t>(m_clone->current.pixelWidth()) * m_clone->current.pixelHeight(), 0.0f);
    m_clone->inStroke = true;
    m_clone->hasLast = false;
    m_clone->carried = 0;
    announce("VXCloneAndStampBeginDraw");
    return true;
}

bool VXKavoProcessor::updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                                            double softness)
{
    if (!m_clone)
        return false;
    if (!m_clone->inStroke && !beginStroke())
        return false;
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !(relativeBrushRadius > 0))
        return false;
    CloneCanvas& c = *m_clone;
    const int w = c.current.pixelWidth(), h = c.current.pixelHeight();
    const gfx::Size canvas = canvasSize();
    const CroppedFrame frame = croppedFrame();
    // The point: cropped-picture pixels over the canvas size; through the crop's corner and
    // turn to canvas pixels, top-down.
    const gfx::Point onCanvas = frame.toCanvas({ point.x * canvas.width, point.y * canvas.height });
    const gfx::Point target { onCanvas.x, h - onCanvas.y };
    const double radius = std::min(relativeBrushRadius, 1.0) * std::min(canvas.width, canvas.height);
    // The source offset on the canvas: the turn applies to it as to the points.
    const gfx::Point clone = frame.toCanvas(m_clonePoint), stamp = frame.toCanvas(m_stampPoint);
    const double dx = clone.x - stamp.x, dy = -(clone.y - stamp.y); // top-down
    CloneDab dab;
    dab.radius = radius;
    dab.softness = softness;
    dab.dx = dx;
    dab.dy = dy;
    dab.strength = static_cast<float>(std::clamp(opacity / 100.0, 0.0, 1.0));
    dab.erase = m_eraseMode;
    // The pixels the dabs of this step reached (canvas pixels, top-down, inclusive).
    int dirtyX0 = w, dirtyY0 = h, dirtyX1 = -1, dirtyY1 = -1;
    auto layDab = [&](gfx::Point centre) {
        dab.centre = centre;
        layCloneDab(c.current, c.before, c.before, c.start, c.coverage.data(), dab, dirtyX0, dirtyY0, dirtyX1, dirtyY1);
    };
    if (!c.hasLast) {
        layDab(target);
        c.hasLast = true;
    } else {
        const double spacing = vxcore::dabSpacing(radius);
        const double ddx = target.x - c.last.x, ddy = target.y - c.last.y;
        const double length = std::hypot(ddx, ddy);
        double along = spacing - c.carried;
        while (along <= length) {
            layDab({ c.last.x + ddx * along / length, c.last.y + ddy * along / length });
            along += spacing;
        }
        c.carried = length - (along - spacing);
    }
    c.last = target;
    c.changed = true;
    rebuildCloneSource();
    // What changed, in cropped picture pixels (y up), goes to the canvas: the box around the
    // changed canvas pixels as the turned frame sees them.
    if (dirtyX1 >= dirtyX0 && dirtyY1 >= dirtyY0)
        renderCloneRegionPart(frame.canvasBoxToCropped(
            gfx::Rect(dirtyX0, h - 1 - dirtyY1, dirtyX1 - dirtyX0 + 1, dirtyY1 - dirtyY0 + 1)));
    return true;
}

bool VXKavoProcessor::endStroke()
{
    if (!m_clone || !m_clone->inStroke)
        return false;
    m_clone->inStroke = false;
    m_clone->before = {};
    m_clone->coverage = {};
    pictureDidChange();
    stateDidChange("VXCloneAndStampHistoryUpdated", {}, "Clone Stamp");
    announce("VXCloneAndStampHistoryUpdated");
    renderClonePreview();
    return true;
}

void VXKavoProcessor::getFullResultWithCompletionHandler(FullSizeCompletion completionHandler, bool lowRes)
{
    // Clone and stamp: the whole canvas with the strokes (upright, uncropped), so a layer
    // made of it lies over the picture exactly whatever the crop is (a canvas-sized texture
    // is placed one to one, fill or fit alike).
    if (m_clone && !m_clone->current.isEmpty()) {
        gfx::Image whole = m_clone->current;
        const gfx::Size size { double(whole.pixelWidth()), double(whole.pixelHeight()) };
        vxcore::runOnMain([completionHandler, whole, size, lowRes] {
            if (!completionHandler)
                return;
            auto image = VXImage::create(whole);
            if (image && lowRes) {
                const double k = std::min(1.0, double(kLowResSide) / std::max(size.width, size.height));
                image = VXImage::create(image->resize({ std::max(1.0, std::round(size.width * k)),
                                                        std::max(1.0, std::round(size.height * k)) }));
            }
            completionHandler(image, gfx::Rect(0, 0, size.width, size.height), image ? image->size() : gfx::Size());
        });
        return;
    }
    // Any other processor likewise: the whole canvas with every layer, so a layer made of it
    // lies over the picture the same way.
    if (!m_source) {
        if (completionHandler)
            vxcore::runOnMain([completionHandler] { completionHandler(nullptr, {}, {}); });
        return;
    }
    const gfx::Size whole = canvasSize();
    gfx::Size size = whole;
    if (lowRes) {
        const double k = std::min(1.0, double(kLowResSide) / std::max(whole.width, whole.height));
        size = { std::max(1.0, std::round(whole.width * k)), std::max(1.0, std::round(whole.height * k)) };
    }
    processWholeCanvas(size, std::move(completionHandler));
}
