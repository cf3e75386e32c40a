#include "QRRect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const gfx::Size VXAspectRatioFreeform { 0, 0 };
const gfx::Size VXAspectRatioOriginal { -1, -1 };
const gfx::Size VXAspectRatioTransposed { -2, -2 };
const gfx::Size VXAspectRatio1x1 { 1, 1 };
const gfx::Size VXAspectRatio2x3 { 2, 3 };
const gfx::Size VXAspectRatio3x2 { 3, 2 };
const gfx::Size VXAspectRatio3x4 { 3, 4 };
const gfx::Size VXAspectRatio4x3 { 4, 3 };
const gfx::Size VXAspectRatio4x5 { 4, 5 };
const gfx::Size VXAspectRatio5x4 { 5, 4 };
const gfx::Size VXAspectRatio5x7 { 5, 7 };
const gfx::Size VXAspectRatio7x5 { 7, 5 };
const gfx::Size VXAspectRatio8x11 { 8.5, 11 };
const gfx::Size VXAspectRatio11x8 { 11, 8.5 };
const gfx::Size VXAspectRatio9x16 { 9, 16 };
const gfx::Size VXAspectRatio16x9 { 16, 9 };
const gfx::Size VXAspectRatio10x16 { 10, 16 };
const gfx::Size VXAspectRatio16x10 { 16, 10 };
const gfx::Size VXAspectRatioFacebookCover { 820, 312 };
const gfx::Size VXAspectRatioFacebookFeed { 1200, 630 };
const gfx::Size QRAspectRatioFreeform { 0, 0 };
const gfx::Size QRAspectRatioOriginal { -1, -1 };
const gfx::Size QRAspectRatioTransposed { -2, -2 };

std::shared_ptr<QRRect> QRRect::rectWithCGRect(const gfx::Rect& rect, const gfx::Size& aspectRatio)
{
    auto r = std::make_shared<QRRect>();
    r->m_rect = rect.standardized();
    r->m_aspectRatio = aspectRatio;
    return r;
}

void QRRect::getCGRect(gfx::Rect& rect, double& rotation) const
{
    rect = m_rect;
    rotation = m_rotation;
}

bool QRRect::isLocked() const
{
    return m_aspectRatio.width > 0 && m_aspectRatio.height > 0;
}

gfx::Point QRRect::anchorOffset() const
{
    switch (m_anchor) {
    case 0: return { -1, -1 };
    case 1: return { -1, 1 };
    case 2: return { 1, 1 };
    case 3: return { 1, -1 };
    case 4: return { -1, 0 };
    case 5: return { 0, 1 };
    case 6: return { 1, 0 };
    case 7: return { 0, -1 };
    default: return { 0, 0 };
    }
}

void QRRect::addTranslation(const gfx::Point& delta)
{
    m_rect = m_rect.offsetBy(delta.x, delta.y);
}

void QRRect::addOffset(const gfx::Size& delta)
{
    double w = std::max(1.0, m_rect.width() + delta.width);
    double h = std::max(1.0, m_rect.height() + delta.height);
    if (isLocked()) {
        double ratio = m_aspectRatio.width / m_aspectRatio.height;
        double relW = std::abs(delta.width) / std::max(1.0, m_rect.width());
        double relH = std::abs(delta.height) / std::max(1.0, m_rect.height());
        if (relW >= relH)
            h = w / ratio;
        else
            w = h * ratio;
    }
    // The anchor keeps its place in the image: move the centre by the turned change.
    gfx::Point a = anchorOffset();
    double dcx = -a.x * (w - m_rect.width()) / 2;
    double dcy = -a.y * (h - m_rect.height()) / 2;
    double c = std::cos(m_rotation), s = std::sin(m_rotation);
    gfx::Point centre = m_rect.center();
    centre.x += dcx * c - dcy * s;
    centre.y += dcx * s + dcy * c;
    m_rect = gfx::Rect(centre.x - w / 2, centre.y - h / 2, w, h);
}

void QRRect::corners(gfx::Point out[4]) const
{
    double c = std::cos(m_rotation), s = std::sin(m_rotation);
    gfx::Point centre = m_rect.center();
    const double hw = m_rect.width() / 2, hh = m_rect.height() / 2;
    const double dx[4] = { -hw, hw, hw, -hw }, dy[4] = { -hh, -hh, hh, hh };
    for (int i = 0; i < 4; ++i)
        out[i] = { centre.x + dx[i] * c - dy[i] * s, centre.y + dx[i] * s + dy[i] * c };
}

void QRRect::constrainByRect(const gfx::Rect& bounds, double minSide)
{
    double w = std::max(m_rect.width(), minSide), h = std::max(m_rect.height(), minSide);
    // A locked ratio is kept by shrinking the longer side about the centre.
    double ratio = 0;
    if (isLocked())
        ratio = m_aspectRatio.width / m_aspectRatio.height;
    else if ((m_aspectRatio == QRAspectRatioOriginal || m_aspectRatio == QRAspectRatioTransposed) && !bounds.isEmpty()) {
        // The image's own ratio, upright or turned, whichever the rectangle is closer to.
        double longer = std::max(bounds.width(), bounds.height()), shorter = std::min(bounds.width(), bounds.height());
        ratio = w >= h ? longer / shorter : shorter / longer;
    }
    if (ratio > 0 && std::isfinite(ratio)) {
        if (w / h > ratio)
            w = std::max(h * ratio, minSide);
        else
            h = std::max(w / ratio, minSide);
        if (std::abs(w / h - ratio) > 1e-9) {
            // The minimum side won: grow the other one instead.
            if (w / h > ratio)
                h = w / ratio;
            else
                w = h * ratio;
        }
    }
    gfx::Point centre = m_rect.center();
    m_rect = gfx::Rect(centre.x - w / 2, centre.y - h / 2, w, h);
    // Unturned and resized from an edge or corner: the edges away from the anchor stop at
    // the bounds, so the anchored side stays where the user holds it.
    gfx::Point a = anchorOffset();
    if (std::abs(std::remainder(m_rotation, 2 * std::numbers::pi)) < 1e-12 && (a.x != 0 || a.y != 0)) {
        double x0 = m_rect.minX(), x1 = m_rect.maxX(), y0 = m_rect.minY(), y1 = m_rect.maxY();
        if (a.x < 0) x1 = std::min(x1, bounds.maxX());
        if (a.x > 0) x0 = std::max(x0, bounds.minX());
        if (a.y < 0) y1 = std::min(y1, bounds.maxY());
        if (a.y > 0) y0 = std::max(y0, bounds.minY());
        double nw = std::max(x1 - x0, minSide), nh = std::max(y1 - y0, minSide);
        if (ratio > 0 && std::isfinite(ratio)) {
            if (nw / nh > ratio)
                nw = nh * ratio;
            else
                nh = nw / ratio;
        }
        double nx = a.x < 0 ? x0 : a.x > 0 ? x1 - nw : (x0 + x1 - nw) / 2;
        double ny = a.y < 0 ? y0 : a.y > 0 ? y1 - nh : (y0 + y1 - nh) / 2;
        m_rect = gfx::Rect(nx, ny, nw, nh);
    }
    // Move the centre in so the turned box fits, then shrink if it still does not.
    for (int pass = 0; pass < 2; ++pass) {
        gfx::Point p[4];
        corners(p);
        double minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (auto& q : p) {
            minX = std::min(minX, q.x); maxX = std::max(maxX, q.x);
            minY = std::min(minY, q.y); maxY = std::max(maxY, q.y);
        }
        double bw = maxX - minX, bh = maxY - minY;
        if (bw > bounds.width() || bh > bounds.height()) {
            double k = std::min(bounds.width() / bw, bounds.height() / bh);
            double nw = std::max(minSide, m_rect.width() * k), nh = std::max(minSide, m_rect.height() * k);
            if (ratio > 0 && std::isfinite(ratio)) {
                if (nw / nh > ratio)
                    nw = nh * ratio;
                else
                    nh = nw / ratio;
            }
            gfx::Point c = m_rect.center();
            m_rect = gfx::Rect(c.x - nw / 2, c.y - nh / 2, nw, nh);
            continue;
        }
        double dx = 0, dy = 0;
        if (minX < bounds.minX()) dx = bounds.minX() - minX;
        if (maxX > bounds.maxX()) dx = bounds.maxX() - maxX;
        if (minY < bounds.minY()) dy = bounds.minY() - minY;
        if (maxY > bounds.maxY()) dy = bounds.maxY() - maxY;
        m_rect = m_rect.offsetBy(dx, dy);
        break;
    }
}
