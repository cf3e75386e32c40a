#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

#include "Path.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kQuarterPi = std::numbers::pi / 4;

// A rectangle given in fractions of a (b) turned into one inside a.
ui::Rect MultiplyRect(ui::Rect a, ui::Rect b)
{
    return { a.x() + a.width() * b.x(), a.y() + a.height() * b.y(), a.width() * b.width(), a.height() * b.height() };
}

bool isSentinelRatio(ui::Size ratio)
{
    return ratio == QRAspectRatioOriginal || ratio == QRAspectRatioTransposed || ratio == QRAspectRatioFreeform;
}

ui::Rect divided(ui::Rect r, ui::Size size)
{
    if (!(size.width > 0 && size.height > 0))
        return { 0, 0, 1, 1 };
    return { r.x() / size.width, r.y() / size.height, r.width() / size.width, r.height() / size.height };
}

void strokeLine(gfx::GraphicsContext& c, double x0, double y0, double x1, double y1, const gfx::Color& color)
{
    gfx::Path path;
    path.setLineWidth(1);
    path.moveTo({ x0, y0 });
    path.lineTo({ x1, y1 });
    c.setStrokeColor(color);
    c.strokePath(path);
}

} // namespace

gfx::Color VXCropLayer::activeHandleColor()
{
    return gfx::Color::from255(255, 137, 24);
}

// --- Session

std::shared_ptr<QRRect> VXCropLayer::sessionRectWithBounds(ui::Rect bounds) const
{
    auto r = QRRect::rectWithCGRect(MultiplyRect(bounds, m_savedRelativeRect), m_aspectRatio);
    r->setRotation(m_savedRotation);
    return r;
}

void VXCropLayer::updateSessionRect(const QRRect& rect, ui::Size imageSize, ui::Size maxSize)
{
    ui::Rect r;
    double rotation = 0;
    rect.getCGRect(r, rotation);
    if (!(maxSize == ui::Size())) {
        r.size.width = std::min(r.width(), maxSize.width);
        r.size.height = std::min(r.height(), maxSize.height);
    }
    m_rotation = rotation;
    m_relativeRect = divided(r, imageSize);
    if (!isSentinelRatio(m_aspectRatio))
        m_aspectRatio = rect.aspectRatio();
}

void VXCropLayer::applyCurrentDescription()
{
    if (m_sessionRect)
        updateSessionRect(*m_sessionRect, m_originalSize);
}

std::optional<ui::Rect> VXCropLayer::chosenRelativeRect(ui::Size imageSize) const
{
    if (!m_chosenRelativeRect || !(m_chosenImageSize == imageSize))
        return std::nullopt;
    return m_chosenRelativeRect;
}

void VXCropLayer::setChosenRelativeRect(ui::Rect rect, ui::Size imageSize)
{
    m_chosenRelativeRect = rect;
    m_chosenImageSize = imageSize;
}

void VXCropLayer::saveRotationAndRelativeRect()
{
    m_savedRotation = m_rotation;
    m_savedRelativeRect = m_relativeRect;
}

// --- Geometry and drags

ui::Rect VXCropLayer::boundsInOriginalImageLayer(const VXOriginalImageLayer& o) const
{
    double s = o.fitScale();
    ui::Rect image = o.oBounds();
    auto rotating = o.rotatingLayer();
    ui::Rect rb = rotating ? rotating->bounds() : ui::Rect();
    double w = m_relativeRect.width() * image.width() * s;
    double h = m_relativeRect.height() * image.height() * s;
    return { std::round((rb.width() - w) / 2), std::round((rb.height() - h) / 2), w, h };
}

std::shared_ptr<VXNCropDescription> VXCropLayer::dragForLocation(ui::Point point, const VXOriginalImageLayer& o)
{
    ui::Point p = point;
    auto rotating = o.rotatingLayer();
    auto view = o.viewLayer();
    if (rotating && view)
        p = rotating->convertPointFromLayer(point, view.get());
    ui::Point d = m_startDragLocation - p;
    ui::Rect bounds = o.oBounds();
    auto r = sessionRectWithBounds(bounds);
    double f = o.fitScale();
    if (!(f > 0))
        f = 1;
    unsigned side = m_activeSide;

    if (side & SideMove) {
        r->addTranslation({ d.x / f, d.y / f });
        r->setAnchorPoint(10);
    } else if (side == SideRotate) {
        // The rotation zone far from the frame does nothing.
    } else if (side & SideRotate) {
        m_isAdjustingRotation = true;
        // A turn pulls in the frame the user chose, not the one an earlier angle left.
        if (auto chosen = chosenRelativeRect(bounds.size)) {
            r = QRRect::rectWithCGRect(MultiplyRect(bounds, *chosen), m_aspectRatio);
            r->setRotation(m_savedRotation);
        }
        ui::Rect frame = boundsInOriginalImageLayer(o);
        ui::Point c = frame.center();
        // Angles from the upward axis towards the right, in single precision as the pointer's.
        float a0 = std::atan2(float(m_prevDragLocation.x - c.x), float(m_prevDragLocation.y - c.y));
        float a1 = std::atan2(float(p.x - c.x), float(p.y - c.y));
        // The frame turns at half the pointer's speed.
        double rotation = m_savedRotation + double(a1 - a0) * 0.5;
        while (rotation < 0)
            rotation += kTwoPi;
        while (rotation > kTwoPi)
            rotation -= kTwoPi;
        // Never more than 45 degrees either way: a step that would leave the range is dropped.
        if ((rotation >= 7 * kQuarterPi && rotation <= kTwoPi) || (rotation >= 0 && rotation <= kQuarterPi)) {
            m_savedRotation = rotation;
            m_rotation = rotation;
            r->setRotation(rotation);
        }
    } else {
        double wTerm = d.x, hTerm = d.y;
        auto both = [side](unsigned a, unsigned b) { return (side & a) && (side & b); };
        if (both(SideTop, SideRight)) {
            r->setAnchorPoint(0);
            wTerm = -d.x;
            hTerm = -d.y;
        } else if (both(SideTop, SideLeft)) {
            r->setAnchorPoint(3);
            wTerm = d.x;
            hTerm = -d.y;
        } else if (both(SideBottom, SideLeft)) {
            r->setAnchorPoint(2);
            wTerm = d.x;
            hTerm = d.y;
        } else if (both(SideBottom, SideRight)) {
            r->setAnchorPoint(1);
            wTerm = -d.x;
            hTerm = d.y;
        } else if (side & SideTop) {
            r->setAnchorPoint(7);
            wTerm = 0;
            hTerm = -d.y;
        } else if (side & SideBottom) {
            r->setAnchorPoint(5);
            wTerm = 0;
            hTerm = d.y;
        } else if (side & SideLeft) {
            r->setAnchorPoint(6);
            wTerm = d.x;
            hTerm = 0;
        } else if (side & SideRight) {
            r->setAnchorPoint(4);
            wTerm = -d.x;
            hTerm = 0;
        }
        double w = 2 * wTerm / f, h = 2 * hTerm / f;
        ui::Size start = sessionRectWithBounds(bounds)->rect().size;
        ui::Size minimum = o.minCropSize();
        if (start.width + w < minimum.width)
            w = minimum.width - start.width;
        if (start.height + h < minimum.height)
            h = minimum.height - start.height;
        r->addOffset({ w, h });
    }

    r->constrainByRect(bounds, o.minCropSize().width);
    ui::Rect rect;
    double rotation = 0;
    r->getCGRect(rect, rotation);
    ui::Rect rel = divided(rect, bounds.size);
    ui::Size ratio = isSentinelRatio(m_aspectRatio) ? m_aspectRatio : r->aspectRatio();

    auto description = std::make_shared<VXNCropDescription>();
    description->setGuidesType(m_guidesType);
    description->setRotation(rotation);
    description->setCropRect(rel);
    description->setImageSize(bounds.size);
    description->setAspectRatio(ratio);
    ui::Rect a = MultiplyRect(bounds, rel);
    description->setCropRect({ std::ceil(a.x()), std::ceil(a.y()), std::floor(a.width()), std::floor(a.height()) });
    if (ratio == VXAspectRatioOriginal || ratio == VXAspectRatioTransposed) {
        ui::Size image = description->imageSize();
        bool same = (image.width >= image.height) == (a.width() >= a.height());
        description->setAspectRatio(same ? VXAspectRatioOriginal : VXAspectRatioTransposed);
    }
    m_sessionRect = r;
    m_originalSize = bounds.size;
    return description;
}

// --- Drawing

void VXCropLayer::drawGrid(gfx::GraphicsContext& c, const VXOriginalImageLayer& o) const
{
    c.saveGState();
    ui::Rect frame = boundsInOriginalImageLayer(o);

    // The surroundings darkened, the crop region fully transparent.
    c.setCompositeOperator(gfx::CompositeOperator::Copy);
    c.setFillColor(gfx::Color::black().withAlpha(0.75));
    c.fillRect(bounds());
    c.setFillColor(gfx::Color::clear());
    c.fillRect(frame);
    c.setCompositeOperator(gfx::CompositeOperator::SourceOver);

    const double minX = std::round(float(frame.minX())), maxX = std::round(float(frame.maxX()));
    const double minY = std::round(float(frame.minY())), maxY = std::round(float(frame.maxY()));
    const double midX = std::round(float(frame.midX())), midY = std::round(float(frame.midY()));
    c.setAntialiasing(false);

    const gfx::Color light = m_activeSide == SideRotate ? gfx::Color::white(2.0 / 3) : gfx::Color::whiteColor();
    const gfx::Color dark = gfx::Color::black();
    const gfx::Color guide = light.withAlpha(0.75);
    const gfx::Color shade = gfx::Color::black().withAlpha(0.55);

    strokeLine(c, minX, minY, maxX, minY, light);
    strokeLine(c, minX, minY + 1, maxX, minY + 1, dark);
    strokeLine(c, minX, maxY, maxX, maxY, light);
    strokeLine(c, minX, maxY - 1, maxX, maxY - 1, dark);
    strokeLine(c, minX, minY, minX, maxY, light);
    strokeLine(c, minX + 1, minY + 1, minX + 1, maxY - 1, dark);
    strokeLine(c, maxX, minY, maxX, maxY + 1, light);
    strokeLine(c, maxX - 1, minY + 1, maxX - 1, maxY - 1, dark);

    if (m_isAdjustingRotation) {
        // A 40-point grid with the frame's centre in the middle of a cell.
        const gfx::Color grid = gfx::Color::whiteColor().withAlpha(0.7);
        constexpr double cell = 40;
        int nx = 2 * int(std::ceil((midX + cell / 2 - minX) / cell));
        for (int i = 0; i < nx; ++i) {
            double x = midX - cell / 2 - (nx / 2) * cell + cell * i;
            if (minX < x && x < maxX)
                strokeLine(c, x, minY, x, maxY, grid);
        }
        int ny = 2 * int(std::ceil((midY + cell / 2 - minY) / cell));
        for (int i = 0; i < ny; ++i) {
            double y = midY - cell / 2 - (ny / 2) * cell + cell * i;
            if (minY < y && y < maxY)
                strokeLine(c, minX, y, maxX, y, grid);
        }
    } else {
        double a = 1.0 / 3, b = 2.0 / 3;
        if (m_guidesType == 1) {
            a = 0.375;
            b = 0.625;
        }
        double xa = minX + (maxX - minX) * a, xb = minX + (maxX - minX) * b;
        double ya = minY + (maxY - minY) * a, yb = minY + (maxY - minY) * b;
        for (double x : { xa - 1, xa + 1, xb - 1, xb + 1 })
            strokeLine(c, x, minY + 1, x, maxY - 1, shade);
        for (double y : { ya - 1, ya + 1, yb - 1, yb + 1 })
            strokeLine(c, minX + 1, y, maxX - 1, y, shade);
        strokeLine(c, xa, minY, xa, maxY, guide);
        strokeLine(c, xb, minY, xb, maxY, guide);
        strokeLine(c, minX + 1, ya, maxX - 1, ya, guide);
        strokeLine(c, minX + 1, yb, maxX - 1, yb, guide);
    }

    c.setAntialiasing(true);
    double s = contentsScale() > 0 ? contentsScale() : 1;
    const double left = minX - 5.5, right = maxX + 2 / s - 7.5, centreX = midX - 6;
    const double bottom = minY - 5.5, top = maxY + 2 / s - 7.5, centreY = midY - 6;
    struct Handle {
        double x, y;
        unsigned side;
    };
    const Handle handles[] = {
        { left, top, SideTop | SideLeft },        { left, bottom, SideBottom | SideLeft },
        { right, bottom, SideBottom | SideRight }, { right, top, SideTop | SideRight },
        { left, centreY, SideLeft },              { right, centreY, SideRight },
        { centreX, bottom, SideBottom },          { centreX, top, SideTop },
    };
    for (const auto& h : handles) {
        gfx::Path oval = gfx::Path::oval({ h.x, h.y, 12, 12 });
        oval.setLineWidth(1);
        c.setStrokeColor(gfx::Color::black());
        c.strokePath(oval);
        c.setFillColor(h.side == m_activeSide ? activeHandleColor() : gfx::Color::whiteColor());
        c.fillPath(oval);
    }
    c.restoreGState();
}
