#include "VXImageProtocol.h"

#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"

#include <cmath>

VXImage::VXImage(gfx::Image image)
    : m_image(std::move(image))
{
}

std::shared_ptr<VXImage> VXImage::create(gfx::Image image)
{
    if (image.isEmpty())
        return nullptr;
    return std::make_shared<VXImage>(std::move(image));
}

gfx::Size VXImage::size() const
{
    return { double(m_image.pixelWidth()), double(m_image.pixelHeight()) };
}

gfx::Image VXImage::resize(const gfx::Size& size) const
{
    int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    if (w <= 0 || h <= 0 || m_image.isEmpty())
        return {};
    if (w == m_image.pixelWidth() && h == m_image.pixelHeight())
        return m_image;
    return m_image.scaled(w, h, gfx::Interpolation::High);
}

std::shared_ptr<VXImageProtocol> VXImage::imageWithCropRect(const gfx::Rect& cropRect, double cropAngle) const
{
    if (cropRect.isEmpty() || m_image.isEmpty())
        return nullptr;
    if (std::abs(cropAngle) < 1e-12 && cropRect == cropRect.integral()) {
        // Plain cut: y up to the top-down pixel space.
        gfx::IntRect r { int(cropRect.x()), int(m_image.pixelHeight() - cropRect.maxY()), int(cropRect.width()),
                         int(cropRect.height()) };
        gfx::Image part = m_image.cropped(r);
        if (part.pixelWidth() == r.width && part.pixelHeight() == r.height)
            return VXImage::create(std::move(part));
    }
    auto source = vxcore::SourceImage::create(m_image);
    vxcore::FrameGeometry frame;
    frame.cropRect = cropRect;
    frame.rotation = cropAngle;
    vxcore::OutputOptions options;
    options.format = m_image.format() == gfx::PixelFormat::RGBA16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8Premultiplied;
    int w = std::max(1, static_cast<int>(std::lround(cropRect.width())));
    int h = std::max(1, static_cast<int>(std::lround(cropRect.height())));
    return VXImage::create(vxcore::render(*source, frame, nullptr, {}, w, h, options));
}
