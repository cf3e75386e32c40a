#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"

#include "Event.h"
#include "GraphicsContext.h"
#include "Log.h"

#include <cmath>

VXPreviewLayer::VXPreviewLayer()
{
    setNeedsDisplayOnBoundsChange(true);
    // Zoomed in, the render's pixels show as hard squares.
    setMagnificationFilter(ui::LayerFilter::Nearest);
    m_pendingRect = ui::Rect::null();
}

void VXPreviewLayer::updateWithImage(const ImageRef& image, ui::Rect rect)
{
    if (rect == ui::Rect()) {
        m_cache = {};
        m_contentImage = image;
        if (ui::Event::pressedMouseButtons() != 0) {
            setContents(image ? image->CGImage() : gfx::Image());
        } else {
            displayRect(ui::Rect::null());
        }
        m_currentImage = image;
        return;
    }

    m_currentImage = nullptr;
    if (m_cache.isEmpty() && m_contentImage)
        createCGLayerWithCGImage(m_contentImage->CGImage());
    if (m_cache.isEmpty()) {
        VXLogError("cgLayer should be not NIL");
        return;
    }
    {
        gfx::GraphicsContext context(m_cache);
        context.clearRect(rect);
        if (image)
            context.drawImage(image->CGImage(), rect, 1.0, gfx::Interpolation::High);
        context.flush();
    }
    ui::Size b = bounds().size;
    ui::Size c { double(m_cache.pixelWidth()), double(m_cache.pixelHeight()) };
    ui::Rect redraw = rect;
    if (!(b == c)) {
        double sx = b.width / c.width, sy = b.height / c.height;
        redraw = ui::Rect(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
    }
    displayRect(redraw.offsetBy(bounds().x(), bounds().y()));
}

void VXPreviewLayer::displayRect(ui::Rect rect)
{
    m_pendingRect = rect;
    setNeedsDisplay();
    displayIfNeeded();
    m_pendingRect = ui::Rect::null();
}

VXPreviewLayer::ImageRef VXPreviewLayer::currentImage()
{
    if (!m_currentImage && !m_cache.isEmpty())
        m_currentImage = VXImage::create(m_cache);
    return m_currentImage;
}

void VXPreviewLayer::createCGLayerWithCGImage(const gfx::Image& image)
{
    if (image.isEmpty())
        return;
    // The cache shares the render's pixels until a partial render writes into it.
    gfx::Image cache = image.format() == gfx::PixelFormat::RGBA8Premultiplied ? image
                                                                              : image.converted(gfx::PixelFormat::RGBA8Premultiplied);
    if (cache.isEmpty()) {
        VXLogError("can't create CGLayer");
        return;
    }
    cache.setBackingScale(1.0);
    m_cache = cache;
}

void VXPreviewLayer::drawInContext(gfx::GraphicsContext& context)
{
    if (m_cache.isEmpty() && m_contentImage)
        createCGLayerWithCGImage(m_contentImage->CGImage());
    if (m_cache.isEmpty())
        return;
    context.setInterpolationQuality(gfx::Interpolation::None);
    context.setAntialiasing(false);
    context.drawImage(m_cache, bounds(), 1.0, gfx::Interpolation::None);
}

void VXPreviewLayer::display()
{
    ui::Rect b = bounds().standardized();
    double s = contentsScale();
    int w = int(std::ceil(b.width() * s - 1e-9));
    int h = int(std::ceil(b.height() * s - 1e-9));
    const gfx::Image& old = contents();
    bool partial = !m_pendingRect.isNull() && !old.isEmpty() && old.pixelWidth() == w && old.pixelHeight() == h;
    if (!partial && m_cache.isEmpty() && m_contentImage)
        createCGLayerWithCGImage(m_contentImage->CGImage());
    if (!partial && !m_cache.isEmpty() && m_cache.pixelWidth() == w && m_cache.pixelHeight() == h
        && b.origin == ui::Point()) {
        // Drawing the cache at its own size would copy it pixel for pixel: show it as it is.
        gfx::Image shown = m_cache;
        shown.setBackingScale(s);
        setContents(shown);
        return;
    }
    if (!partial) {
        ui::Layer::display();
        return;
    }
    // Keep the pixels outside the rectangle; draw only inside it.
    gfx::Image image = old;
    {
        gfx::GraphicsContext context(image);
        context.translate(-b.x(), -b.y());
        context.clipToRect(m_pendingRect);
        context.clearRect(m_pendingRect);
        drawInContext(context);
        context.flush();
    }
    setContents(image);
}
