#include "GraphicsContext.h"

#include "BlendFilter.h"
#include "CairoImage.h"
#include "Log.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {

namespace {

cairo_operator_t cairoOperator(CompositeOperator op)
{
    switch (op) {
    case CompositeOperator::SourceOver: return CAIRO_OPERATOR_OVER;
    case CompositeOperator::Copy: return CAIRO_OPERATOR_SOURCE;
    case CompositeOperator::Clear: return CAIRO_OPERATOR_CLEAR;
    case CompositeOperator::SourceIn: return CAIRO_OPERATOR_IN;
    case CompositeOperator::SourceOut: return CAIRO_OPERATOR_OUT;
    case CompositeOperator::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case CompositeOperator::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case CompositeOperator::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case CompositeOperator::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case CompositeOperator::Xor: return CAIRO_OPERATOR_XOR;
    case CompositeOperator::PlusLighter: return CAIRO_OPERATOR_ADD;
    case CompositeOperator::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case CompositeOperator::Screen: return CAIRO_OPERATOR_SCREEN;
    case CompositeOperator::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case CompositeOperator::Darken: return CAIRO_OPERATOR_DARKEN;
    case CompositeOperator::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case CompositeOperator::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case CompositeOperator::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case CompositeOperator::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case CompositeOperator::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case CompositeOperator::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case CompositeOperator::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case CompositeOperator::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case CompositeOperator::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case CompositeOperator::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case CompositeOperator::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case CompositeOperator::Subtract: return CAIRO_OPERATOR_OVER; // done by hand
    }
    return CAIRO_OPERATOR_OVER;
}

AffineTransform fromCairo(const cairo_matrix_t& m) { return { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 }; }

void setSourceColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha()); }

// Three box blurs in a row approximate a gaussian; radius is the half width of each box.
void boxBlur(std::vector<float>& data, int w, int h, int radius)
{
    std::vector<float> tmp(data.size());
    auto pass = [&](const std::vector<float>& in, std::vector<float>& out, bool horizontal) {
        const int lines = horizontal ? h : w, length = horizontal ? w : h;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) -> size_t {
                return horizontal ? static_cast<size_t>(line) * w + i : static_cast<size_t>(i) * w + line;
            };
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                if (i >= 0 && i < length) sum += in[at(i)];
            for (int i = 0; i < length; ++i) {
                out[at(i)] = static_cast<float>(sum / (2 * radius + 1));
                const int add = i + radius + 1, remove = i - radius;
                if (add < length) sum += in[at(add)];
                if (remove >= 0) sum -= in[at(remove)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(data, tmp, true);
        pass(tmp, data, false);
    }
}

} // namespace

GraphicsContext::GraphicsContext(Image& target, bool flipped)
    : GraphicsContext(target, flipped, false)
{
}

GraphicsContext::GraphicsContext(Image& target, Blank, bool flipped)
    : GraphicsContext(target, flipped, true)
{
}

GraphicsContext::GraphicsContext(Image& target, bool flipped, bool blank)
    : m_target(&target)
    , m_flipped(flipped)
    , m_scale(target.backingScale())
    , m_width(target.pixelWidth())
    , m_height(target.pixelHeight())
{
    if (target.isEmpty()) {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    } else if (blank) {
        // A new image surface is transparent black, as a blank target is.
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
        if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(m_surface);
            m_surface = nullptr;
            target.fill(Color(0, 0, 0, 0)); // never left with what the memory held
        }
    } else {
        m_surface = detail::createCairoSurface(target);
    }
    if (!m_surface) m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    m_cr = cairo_create(m_surface);
    cairo_matrix_t base;
    cairo_matrix_init(&base, m_scale, 0, 0, flipped ? m_scale : -m_scale, 0, flipped ? 0 : m_height);
    cairo_set_matrix(m_cr, &base);
    m_states.emplace_back();
}

GraphicsContext::GraphicsContext(cairo_surface_t* surface, double backingScale, bool flipped)
    : m_flipped(flipped)
    , m_scale(backingScale > 0 ? backingScale : 1.0)
{
    m_surface = surface ? cairo_surface_reference(surface) : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    m_width = cairo_image_surface_get_width(m_surface);
    m_height = cairo_image_surface_get_height(m_surface);
    m_cr = cairo_create(m_surface);
    cairo_matrix_t base;
    cairo_matrix_init(&base, m_scale, 0, 0, flipped ? m_scale : -m_scale, 0, flipped ? 0 : m_height);
    cairo_set_matrix(m_cr, &base);
    m_states.emplace_back();
}

GraphicsContext::~GraphicsContext()
{
    flush();
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void GraphicsContext::flush()
{
    if (!m_target) {
        cairo_surface_flush(m_surface);
        return;
    }
    if (m_target->isEmpty() || m_target->pixelWidth() != m_width || m_target->pixelHeight() != m_height) return;
    if (m_target->format() == PixelFormat::RGBA8Premultiplied) {
        detail::copyCairoSurface(m_surface, *m_target);
        return;
    }
    Image drawn(m_width, m_height, PixelFormat::RGBA8Premultiplied, m_scale);
    detail::copyCairoSurface(m_surface, drawn);
    *m_target = drawn.converted(m_target->format());
}

Size GraphicsContext::size() const { return { m_width / m_scale, m_height / m_scale }; }

void GraphicsContext::saveGState()
{
    cairo_save(m_cr);
    m_states.push_back(m_states.back());
}

void GraphicsContext::restoreGState()
{
    if (m_states.size() <= 1) {
        VXLogError("restoreGState without a matching saveGState");
        return;
    }
    cairo_restore(m_cr);
    m_states.pop_back();
}

AffineTransform GraphicsContext::ctm() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    const AffineTransform base(m_scale, 0, 0, m_flipped ? m_scale : -m_scale, 0, m_flipped ? 0 : m_height);
    return fromCairo(m).concatenated(base.inverted());
}

void GraphicsContext::concatCTM(const AffineTransform& t)
{
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(m_cr, &m);
}

void GraphicsContext::translate(double tx, double ty) { cairo_translate(m_cr, tx, ty); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(m_cr, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(m_cr, radians); }

void GraphicsContext::clipToRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_clip(m_cr);
}

void GraphicsContext::clipToPath(const Path& path)
{
    applyPath(path);
    cairo_set_fill_rule(m_cr, path.windingRule() == WindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                         : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x1, y1, x2, y2;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    return Rect(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1));
}

void GraphicsContext::setFillColor(const Color& color) { m_states.back().fill = color; }
void GraphicsContext::setStrokeColor(const Color& color) { m_states.back().stroke = color; }
void GraphicsContext::setCompositeOperator(CompositeOperator op) { m_states.back().op = op; }
CompositeOperator GraphicsContext::compositeOperator() const { return m_states.back().op; }
void GraphicsContext::setAlpha(double alpha) { m_states.back().alpha = std::clamp(alpha, 0.0, 1.0); }

void GraphicsContext::setAntialiasing(bool enabled)
{
    cairo_set_antialias(m_cr, enabled ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setInterpolationQuality(Interpolation quality) { m_states.back().interpolation = quality; }

void GraphicsContext::setShadow(Size offset, double blurRadius, const Color& color)
{
    State& s = m_states.back();
    s.hasShadow = color.alpha() > 0;
    s.shadowOffset = offset;
    s.shadowBlur = std::max(0.0, blurRadius);
    s.shadowColor = color;
}

void GraphicsContext::clearShadow() { m_states.back().hasShadow = false; }

void GraphicsContext::beginTransparencyLayer() { cairo_push_group(m_cr); }

void GraphicsContext::endTransparencyLayer(double opacity)
{
    cairo_pop_group_to_source(m_cr);
    cairo_paint_with_alpha(m_cr, opacity);
}

void GraphicsContext::endTransparencyLayerMasked(const std::function<void()>& drawMask, double opacity)
{
    cairo_pattern_t* content = cairo_pop_group(m_cr);
    cairo_push_group(m_cr);
    drawMask();
    cairo_pattern_t* coverage = cairo_pop_group(m_cr);
    if (opacity < 1)
        cairo_push_group(m_cr);
    cairo_set_source(m_cr, content);
    cairo_mask(m_cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_pattern_destroy(content);
    if (opacity < 1)
        endTransparencyLayer(opacity);
}

void GraphicsContext::applyPath(const Path& path)
{
    cairo_new_path(m_cr);
    for (const Path::Element& e : path.elements()) {
        switch (e.verb) {
        case Path::Verb::Move:
            cairo_move_to(m_cr, e.points[0].x, e.points[0].y);
            break;
        case Path::Verb::Line:
            cairo_line_to(m_cr, e.points[0].x, e.points[0].y);
            break;
        case Path::Verb::Curve:
            cairo_curve_to(m_cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case Path::Verb::Close:
            cairo_close_path(m_cr);
            break;
        }
    }
}

void GraphicsContext::drawWithEffects(const std::function<void()>& draw)
{
    const State& s = m_states.back();
    const bool needsGroup = s.hasShadow || s.op == CompositeOperator::Subtract || s.alpha < 1;
    if (!needsGroup) {
        cairo_save(m_cr);
        cairo_set_operator(m_cr, cairoOperator(s.op));
        draw();
        cairo_restore(m_cr);
        return;
    }
    cairo_push_group(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    draw();
    cairo_pattern_t* pattern = cairo_pop_group(m_cr);
    cairo_surface_t* group = nullptr;
    if (cairo_pattern_get_surface(pattern, &group) == CAIRO_STATUS_SUCCESS
        && cairo_surface_get_type(group) == CAIRO_SURFACE_TYPE_IMAGE) {
        // The group surface covers the clip extents; its device offset says where.
        double ox = 0, oy = 0;
        cairo_surface_get_device_offset(group, &ox, &oy);
        if (s.hasShadow) paintShadow(group, -ox, -oy);
        if (s.op == CompositeOperator::Subtract) {
            subtractOnto(group, -ox, -oy, s.alpha);
        } else {
            cairo_save(m_cr);
            cairo_set_source(m_cr, pattern);
            cairo_set_operator(m_cr, cairoOperator(s.op));
            cairo_paint_with_alpha(m_cr, s.alpha);
            cairo_restore(m_cr);
        }
    }
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::paintShadow(cairo_surface_t* group, double groupX, double groupY)
{
    const State& s = m_states.back();
    cairo_surface_flush(group);
    const int gw = cairo_image_surface_get_width(group), gh = cairo_image_surface_get_height(group);
    if (gw <= 0 || gh <= 0) return;
    const int radius = static_cast<int>(std::ceil(s.shadowBlur * m_scale / 3));
    const int margin = 3 * radius;
    const int w = gw + 2 * margin, h = gh + 2 * margin;
    std::vector<float> alpha(static_cast<size_t>(w) * h, 0.0f);
    const uint8_t* data = cairo_image_surface_get_data(group);
    const int stride = cairo_image_surface_get_stride(group);
    for (int y = 0; y < gh; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(stride) * y);
        for (int x = 0; x < gw; ++x)
            alpha[static_cast<size_t>(y + margin) * w + x + margin] = (row[x] >> 24) / 255.0f;
    }
    if (radius > 0) boxBlur(alpha, w, h, radius);

    cairo_surface_t* shadow = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    uint8_t* out = cairo_image_surface_get_data(shadow);
    const int outStride = cairo_image_surface_get_stride(shadow);
    const Color& c = s.shadowColor;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(outStride) * y);
        for (int x = 0; x < w; ++x) {
            const double a = alpha[static_cast<size_t>(y) * w + x] * std::clamp(c.alpha(), 0.0, 1.0);
            auto channel = [a](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * a * 255)); };
            row[x] = (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (channel(c.red()) << 16)
                | (channel(c.green()) << 8) | channel(c.blue());
        }
    }
    cairo_surface_mark_dirty(shadow);

    // The offset is in base-space points; y-up unless the context is flipped.
    const double dx = s.shadowOffset.width * m_scale;
    const double dy = (m_flipped ? 1 : -1) * s.shadowOffset.height * m_scale;
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_source_surface(m_cr, shadow, groupX - margin + dx, groupY - margin + dy);
    cairo_set_operator(m_cr, s.op == CompositeOperator::Subtract ? CAIRO_OPERATOR_OVER : cairoOperator(s.op));
    cairo_paint_with_alpha(m_cr, s.alpha);
    cairo_restore(m_cr);
    cairo_surface_destroy(shadow);
}

namespace {

// How much of pixel i (the span i..i+1) lies in [lo, hi).
float spanCoverage(int i, double lo, double hi)
{
    return static_cast<float>(std::clamp(std::min(i + 1.0, hi) - std::max(double(i), lo), 0.0, 1.0));
}

// The shadow profile along one axis over pixels [from, to): the coverage of the span
// [lo, hi) blurred by three box passes of the given radius, as the general shadow does.
std::vector<float> shadowProfile(int from, int to, double lo, double hi, int radius)
{
    const int extra = 3 * radius;
    const int n = to - from + 2 * extra;
    std::vector<float> line(static_cast<size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        line[static_cast<size_t>(i)] = spanCoverage(from - extra + i, lo, hi);
    if (radius > 0 && n > 0) {
        std::vector<float> out(line.size());
        const float window = float(2 * radius + 1);
        for (int pass = 0; pass < 3; ++pass) {
            double sum = 0;
            for (int i = 0; i <= radius && i < n; ++i)
                sum += line[static_cast<size_t>(i)];
            for (int i = 0; i < n; ++i) {
                out[static_cast<size_t>(i)] = static_cast<float>(sum / window);
                const int add = i + radius + 1, remove = i - radius;
                if (add < n) sum += line[static_cast<size_t>(add)];
                if (remove >= 0) sum -= line[static_cast<size_t>(remove)];
            }
            line.swap(out);
        }
    }
    return std::vector<float>(line.begin() + std::min(extra, n), line.begin() + std::max(std::min(extra, n), n - extra));
}

} // namespace

bool GraphicsContext::drawShadowOutsideRect(const Rect& rect)
{
    const State& s = m_states.back();
    if (!s.hasShadow) return true;
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    const double eps = 1e-9;
    const bool upright = (std::fabs(m.xy) < eps && std::fabs(m.yx) < eps) || (std::fabs(m.xx) < eps && std::fabs(m.yy) < eps);
    if (!upright) return false;
    const Rect r = rect.standardized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return true;
    // The caster in device pixels.
    double xs[2] = { r.minX(), r.maxX() }, ys[2] = { r.minY(), r.maxY() };
    double dx0 = INFINITY, dx1 = -INFINITY, dy0 = INFINITY, dy1 = -INFINITY;
    for (double x : xs) {
        for (double y : ys) {
            double px = x, py = y;
            cairo_user_to_device(m_cr, &px, &py);
            dx0 = std::min(dx0, px), dx1 = std::max(dx1, px), dy0 = std::min(dy0, py), dy1 = std::max(dy1, py);
        }
    }
    // The clip in device pixels.
    double cx0, cy0, cx1, cy1;
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_clip_extents(m_cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(m_cr);
    const int clipX0 = int(std::floor(cx0)), clipY0 = int(std::floor(cy0));
    const int clipX1 = int(std::ceil(cx1)), clipY1 = int(std::ceil(cy1));

    const int radius = static_cast<int>(std::ceil(s.shadowBlur * m_scale / 3));
    const int reach = 3 * radius + 1;
    const double ox = s.shadowOffset.width * m_scale;
    const double oy = (m_flipped ? 1 : -1) * s.shadowOffset.height * m_scale;
    // The shadow's rectangle and the pixels it can reach inside the clip.
    const double sx0 = dx0 + ox, sx1 = dx1 + ox, sy0 = dy0 + oy, sy1 = dy1 + oy;
    const int x0 = std::max(clipX0, int(std::floor(sx0)) - reach), x1 = std::min(clipX1, int(std::ceil(sx1)) + reach);
    const int y0 = std::max(clipY0, int(std::floor(sy0)) - reach), y1 = std::min(clipY1, int(std::ceil(sy1)) + reach);
    if (x0 >= x1 || y0 >= y1) return true;
    // Rows and columns the caster covers whole: there the shadow is hidden.
    const int innerX0 = int(std::ceil(dx0)), innerX1 = int(std::floor(dx1));
    const int innerY0 = int(std::ceil(dy0)), innerY1 = int(std::floor(dy1));

    const std::vector<float> profileX = shadowProfile(x0, x1, sx0, sx1, radius);
    const std::vector<float> profileY = shadowProfile(y0, y1, sy0, sy1, radius);
    const Color& c = s.shadowColor;
    const double colorAlpha = std::clamp(c.alpha(), 0.0, 1.0);

    auto paintBand = [&](int bx0, int by0, int bx1, int by1) {
        bx0 = std::max(bx0, x0), bx1 = std::min(bx1, x1), by0 = std::max(by0, y0), by1 = std::min(by1, y1);
        if (bx0 >= bx1 || by0 >= by1) return;
        cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bx1 - bx0, by1 - by0);
        if (cairo_surface_status(band) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(band);
            return;
        }
        cairo_surface_flush(band);
        uint8_t* out = cairo_image_surface_get_data(band);
        const int stride = cairo_image_surface_get_stride(band);
        for (int y = by0; y < by1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(stride) * (y - by0));
            const float py = profileY[static_cast<size_t>(y - y0)];
            const float casterY = spanCoverage(y, dy0, dy1);
            for (int x = bx0; x < bx1; ++x) {
                // As filling the caster over its shadow and clearing the caster again
                // leaves it: where the caster covers part of a pixel (its edge), the
                // shadow is cut by that part and a trace of the black fill stays.
                const double shadow = double(profileX[static_cast<size_t>(x - x0)]) * py * colorAlpha;
                const double cover = double(spanCoverage(x, dx0, dx1)) * casterY;
                const double keep = 1.0 - cover;
                const double a = (cover + keep * shadow) * keep;
                const double tint = keep * keep * shadow;
                auto channel = [tint](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * tint * 255)); };
                row[x - bx0] = (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (channel(c.red()) << 16)
                    | (channel(c.green()) << 8) | channel(c.blue());
            }
        }
        cairo_surface_mark_dirty(band);
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_set_source_surface(m_cr, band, bx0, by0);
        cairo_set_operator(m_cr, s.op == CompositeOperator::Subtract ? CAIRO_OPERATOR_OVER : cairoOperator(s.op));
        cairo_paint_with_alpha(m_cr, s.alpha);
        cairo_restore(m_cr);
        cairo_surface_destroy(band);
    };
    if (innerX0 >= innerX1 || innerY0 >= innerY1) {
        paintBand(x0, y0, x1, y1);
        return true;
    }
    paintBand(x0, y0, x1, innerY0);          // above the caster's whole rows
    paintBand(x0, innerY1, x1, y1);          // below them
    paintBand(x0, innerY0, innerX0, innerY1); // left of its whole columns
    paintBand(innerX1, innerY0, x1, innerY1); // right of them
    return true;
}

void GraphicsContext::subtractOnto(cairo_surface_t* group, double groupX, double groupY, double alpha)
{
    cairo_surface_flush(group);
    cairo_surface_flush(m_surface);
    const int gw = cairo_image_surface_get_width(group), gh = cairo_image_surface_get_height(group);
    const uint8_t* src = cairo_image_surface_get_data(group);
    const int srcStride = cairo_image_surface_get_stride(group);
    uint8_t* dst = cairo_image_surface_get_data(m_surface);
    const int dstStride = cairo_image_surface_get_stride(m_surface);
    const int x0 = static_cast<int>(std::lround(groupX)), y0 = static_cast<int>(std::lround(groupY));
    const BlendFilter filter(BlendMode::Subtract, alpha);
    auto toStraight = [](uint32_t p, float out[4]) {
        const float a = (p >> 24) / 255.0f;
        const float c[3] = { ((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f };
        for (int i = 0; i < 3; ++i) out[i] = a > 0 ? std::min(1.0f, c[i] / a) : 0.0f;
        out[3] = a;
    };
    for (int y = 0; y < gh; ++y) {
        const int ty = y + y0;
        if (ty < 0 || ty >= m_height) continue;
        const auto* s = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(srcStride) * y);
        auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(dstStride) * ty);
        for (int x = 0; x < gw; ++x) {
            const int tx = x + x0;
            if (tx < 0 || tx >= m_width || (s[x] >> 24) == 0) continue;
            float top[4], bottom[4], result[4];
            toStraight(s[x], top);
            toStraight(d[tx], bottom);
            filter.apply(top, bottom, result, 1);
            auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            const float a = result[3];
            d[tx] = (byte(a) << 24) | (byte(result[0] * a) << 16) | (byte(result[1] * a) << 8) | byte(result[2] * a);
        }
    }
    cairo_surface_mark_dirty(m_surface);
}

void GraphicsContext::fillPath(const Path& path)
{
    const Color color = m_states.back().fill;
    drawWithEffects([&] {
        applyPath(path);
        cairo_set_fill_rule(m_cr, path.windingRule() == WindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                             : CAIRO_FILL_RULE_WINDING);
        setSourceColor(m_cr, color);
        cairo_fill(m_cr);
    });
}

void GraphicsContext::strokePath(const Path& path)
{
    const Color color = m_states.back().stroke;
    drawWithEffects([&] {
        applyPath(path);
        cairo_set_line_width(m_cr, path.lineWidth());
        cairo_set_line_cap(m_cr, path.lineCap() == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                                 : path.lineCap() == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                     : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(m_cr, path.lineJoin() == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                                  : path.lineJoin() == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                       : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(m_cr, path.miterLimit());
        const auto& dashes = path.dashPattern();
        cairo_set_dash(m_cr, dashes.empty() ? nullptr : dashes.data(), static_cast<int>(dashes.size()),
                       path.dashPhase());
        setSourceColor(m_cr, color);
        cairo_stroke(m_cr);
    });
}

void GraphicsContext::fillRect(const Rect& rect) { fillPath(Path::rect(rect)); }

void GraphicsContext::clearRect(const Rect& rect)
{
    const Rect r = rect.standardized();
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, r.minX(), r.minY(), r.width(), r.height());
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

namespace {

void addStops(cairo_pattern_t* pattern, const Gradient& gradient, bool extend)
{
    for (const Gradient::Stop& stop : gradient.stops)
        cairo_pattern_add_color_stop_rgba(pattern, std::clamp(stop.location, 0.0, 1.0), stop.color.red(),
                                          stop.color.green(), stop.color.blue(), stop.color.alpha());
    cairo_pattern_set_extend(pattern, extend ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
}

} // namespace

void GraphicsContext::drawLinearGradient(const Gradient& gradient, Point start, Point end, bool extend)
{
    if (gradient.stops.empty()) return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(pattern, gradient, extend);
    drawWithEffects([&] {
        cairo_set_source(m_cr, pattern);
        cairo_paint(m_cr);
    });
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
                                         Point endCenter, double endRadius, bool extend)
{
    if (gradient.stops.empty()) return;
    cairo_pattern_t* pattern = cairo_pattern_create_radial(startCenter.x, startCenter.y, std::max(0.0, startRadius),
                                                           endCenter.x, endCenter.y, std::max(0.0, endRadius));
    addStops(pattern, gradient, extend);
    drawWithEffects([&] {
        cairo_set_source(m_cr, pattern);
        cairo_paint(m_cr);
    });
    cairo_pattern_destroy(pattern);
}

DrawableImage::DrawableImage(const Image& image)
    : m_image(image)
{
    if (cairo_surface_t* surface = detail::createCairoSurface(image))
        m_surface = std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

void GraphicsContext::drawImage(const Image& image, const Rect& destination, double opacity,
                                std::optional<Interpolation> quality, std::optional<IntRect> sourcePixels)
{
    const Image source = sourcePixels ? image.cropped(*sourcePixels) : image;
    const Rect rect = destination.standardized();
    if (source.isEmpty() || rect.isEmpty() || opacity <= 0) return;
    cairo_surface_t* surface = detail::createCairoSurface(source);
    if (!surface) return;
    paintSurface(surface, source.pixelWidth(), source.pixelHeight(), rect, opacity,
                 quality.value_or(m_states.back().interpolation));
    cairo_surface_destroy(surface);
}

void GraphicsContext::drawImage(const DrawableImage& image, const Rect& destination, double opacity,
                                std::optional<Interpolation> quality)
{
    const Rect rect = destination.standardized();
    if (!image.m_surface || rect.isEmpty() || opacity <= 0) return;
    paintSurface(image.m_surface.get(), image.m_image.pixelWidth(), image.m_image.pixelHeight(), rect, opacity,
                 quality.value_or(m_states.back().interpolation));
}

void GraphicsContext::paintSurface(cairo_surface_t* surface, int pixelWidth, int pixelHeight, const Rect& rect,
                                   double opacity, Interpolation q)
{
    const double pw = pixelWidth, ph = pixelHeight;
    drawWithEffects([&] {
        cairo_save(m_cr);
        // Row 0 of the image goes to the top of the rect as it appears on the target.
        cairo_matrix_t m;
        cairo_get_matrix(m_cr, &m);
        const bool yUp = m.xx * m.yy - m.xy * m.yx < 0;
        cairo_translate(m_cr, rect.minX(), yUp ? rect.maxY() : rect.minY());
        cairo_scale(m_cr, rect.width() / pw, (yUp ? -1 : 1) * rect.height() / ph);
        cairo_set_source_surface(m_cr, surface, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(m_cr);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, q == Interpolation::None  ? CAIRO_FILTER_NEAREST
                                              : q == Interpolation::Low ? CAIRO_FILTER_BILINEAR
                                                                        : CAIRO_FILTER_GOOD);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, 0, 0, pw, ph);
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, std::min(1.0, opacity));
        cairo_restore(m_cr);
    });
}

} // namespace gfx
