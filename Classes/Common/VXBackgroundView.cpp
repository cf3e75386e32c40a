#include "VXBackgroundView.h"

#include "Event.h"
#include "GraphicsContext.h"
#include "VXSColor.h"

#include <algorithm>
#include <cmath>

namespace {

// Tiles the pattern over rect, rows and columns starting at the origin of the view.
void tilePattern(gfx::GraphicsContext& context, const gfx::Image& pattern, const ui::Rect& rect)
{
    ui::Size tile = pattern.size();
    if (tile.isEmpty() || rect.isEmpty())
        return;
    context.saveGState();
    context.clipToRect(rect);
    double startX = std::floor(rect.minX() / tile.width) * tile.width;
    double startY = std::floor(rect.minY() / tile.height) * tile.height;
    for (double y = startY; y < rect.maxY(); y += tile.height) {
        for (double x = startX; x < rect.maxX(); x += tile.width)
            context.drawImage(pattern, ui::Rect(x, y, tile.width, tile.height));
    }
    context.restoreGState();
}

bool sameImage(const gfx::Image& a, const gfx::Image& b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty();
    return a.bytes() == b.bytes() && a.pixelWidth() == b.pixelWidth() && a.pixelHeight() == b.pixelHeight()
        && a.format() == b.format() && a.backingScale() == b.backingScale();
}

} // namespace

VXBackgroundView::VXBackgroundView(ui::Rect frame)
    : ui::View(frame)
{
}

void VXBackgroundView::setBackgroundColor(const std::optional<gfx::Color>& color)
{
    m_backgroundColor = color;
    setNeedsDisplay(true);
}

void VXBackgroundView::setBackgroundImage(const gfx::Image& image)
{
    if (sameImage(image, m_backgroundImage))
        return;
    m_backgroundImage = image;
    setNeedsDisplay(true);
}

void VXBackgroundView::setPatternImageName(const std::string& name)
{
    if (name == m_patternImageName)
        return;
    m_patternImageName = name;
    setNeedsDisplay(true);
}

void VXBackgroundView::setContentMode(int32_t mode)
{
    if (mode == m_contentMode.get())
        return;
    m_contentMode.set(mode);
    if (!m_backgroundImage.isEmpty())
        setNeedsDisplay(true);
}

base::Observation VXBackgroundView::observeContentMode(base::Observable<int32_t>::Observer observer)
{
    return m_contentMode.observe(std::move(observer));
}

void VXBackgroundView::viewDidEndLiveResize()
{
    setNeedsDisplay(true);
}

gfx::Color VXBackgroundView::selectionFrameColor()
{
    return VXSColor::vxColorWithRed(201, 174, 110, 1);
}

void VXBackgroundView::mouseDown(const ui::Event& event)
{
    if (event.modifierFlags() & ui::ModifierFlags::Control)
        ui::View::rightMouseDown(event);
    else
        ui::View::mouseDown(event);
}

ui::Rect VXBackgroundView::backgroundImageRect(ui::Size boundsSize) const
{
    ui::Size natural = m_backgroundImage.size();
    if (m_backgroundImage.isEmpty() || natural.isEmpty())
        return {};
    double scale = 1;
    double widthRatio = boundsSize.width / natural.width;
    double heightRatio = boundsSize.height / natural.height;
    if (m_contentMode.get() == ContentModeAspectFit)
        scale = std::min(widthRatio, heightRatio);
    else if (m_contentMode.get() == ContentModeAspectFill)
        scale = std::max(widthRatio, heightRatio);
    double width = natural.width * scale;
    double height = natural.height * scale;
    return ui::Rect(std::round((boundsSize.width - width) * 0.5), std::round((boundsSize.height - height) * 0.5), width,
                    height);
}

void VXBackgroundView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    if (!m_backgroundColor && !m_patternImageName.empty()) {
        context.saveGState();
        gfx::Image pattern = gfx::Image::named(m_patternImageName, context.backingScale());
        if (m_drawPatternToImage) {
            double scale = context.backingScale();
            gfx::Image offscreen(static_cast<int>(std::ceil(bounds().size.width * scale)),
                                 static_cast<int>(std::ceil(bounds().size.height * scale)),
                                 gfx::PixelFormat::RGBA8Premultiplied, scale);
            {
                gfx::GraphicsContext offscreenContext(offscreen);
                tilePattern(offscreenContext, pattern, ui::Rect({ 0, 0 }, bounds().size));
            }
            context.setCompositeOperator(gfx::CompositeOperator::SourceOver);
            context.drawImage(offscreen, bounds(), 1.0);
        } else {
            tilePattern(context, pattern, dirtyRect);
        }
        context.restoreGState();
    }

    if (m_backgroundColor) {
        context.setFillColor(*m_backgroundColor);
        context.fillRect(dirtyRect);
    }

    if (m_drawsSelectionFrame) {
        gfx::Path frame = gfx::Path::rect(bounds().insetBy(0.5, 0.5));
        frame.setLineWidth(1);
        context.setStrokeColor(selectionFrameColor());
        context.strokePath(frame);
    }

    if (m_backgroundImage.isEmpty() && !m_backgroundImageName.empty())
        m_backgroundImage = gfx::Image::named(m_backgroundImageName, context.backingScale());

    ui::Rect imageRect = backgroundImageRect(bounds().size);
    if (imageRect.isEmpty())
        return;
    context.saveGState();
    context.setCompositeOperator(gfx::CompositeOperator::SourceOver);
    context.drawImage(m_backgroundImage, imageRect, 1.0);
    if (m_applyGradient) {
        // At 90 degrees: from the bottom edge of the picture to its top.
        context.clipToRect(imageRect);
        context.drawLinearGradient(gfx::Gradient(gfx::Color::black().withAlpha(0.65), gfx::Color::clear()),
                                   { imageRect.midX(), imageRect.minY() }, { imageRect.midX(), imageRect.maxY() });
    }
    context.restoreGState();
}
