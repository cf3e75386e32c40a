#include "VXImageProtocol.h"

#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"

#include <cmath>
#include <cstring>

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

std::shared_ptr<VXImageProtocol> VXImage::imageByApplyingOrientation(int orientation) const
{
    auto me = std::make_shared<VXImage>(m_image);
    if (orientation <= 1 || orientation > 8 || m_image.isEmpty())
        return me;
    auto source = vxcore::SourceImage::create(m_image);
    vxcore::FrameGeometry frame;
    frame.orientation = orientation;
    const gfx::Size canvas = vxcore::canvasSizeFor(m_image.pixelWidth(), m_image.pixelHeight(), orientation);
    vxcore::OutputOptions options;
    options.format = m_image.format() == gfx::PixelFormat::RGBA16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8Premultiplied;
    return VXImage::create(vxcore::render(*source, frame, nullptr, {}, static_cast<int>(canvas.width),
                                          static_cast<int>(canvas.height), options));
}

std::shared_ptr<VXImageProtocol> VXImage::tileForRect(const gfx::Rect& rect, const gfx::Size& size) const
{
    const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    if (rect.isEmpty() || w <= 0 || h <= 0 || m_image.isEmpty())
        return nullptr;
    auto part = imageWithCropRect(rect, 0);
    if (!part)
        return nullptr;
    return VXImage::create(std::static_pointer_cast<VXImage>(part)->resize({ double(w), double(h) }));
}

std::shared_ptr<VXImageProtocol> VXImage::updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                                const gfx::Rect& rect) const
{
    if (m_image.isEmpty())
        return image;
    gfx::Image out = m_image.converted(gfx::PixelFormat::RGBA8Premultiplied);
    if (!image || rect.isEmpty())
        return VXImage::create(std::move(out));
    const gfx::IntRect r { static_cast<int>(std::lround(rect.x())),
                           static_cast<int>(std::lround(m_image.pixelHeight() - rect.maxY())),
                           static_cast<int>(std::lround(rect.width())), static_cast<int>(std::lround(rect.height())) };
    if (r.width <= 0 || r.height <= 0)
        return VXImage::create(std::move(out));
    gfx::Image patch = image->CGImage();
    if (patch.pixelWidth() != r.width || patch.pixelHeight() != r.height)
        patch = patch.scaled(r.width, r.height, gfx::Interpolation::High);
    patch = patch.converted(gfx::PixelFormat::RGBA8Premultiplied);
    for (int y = 0; y < r.height; ++y) {
        const int oy = r.y + y;
        if (oy < 0 || oy >= out.pixelHeight())
            continue;
        const uint8_t* src = patch.row(y);
        uint8_t* dst = out.mutableRow(oy);
        for (int x = 0; x < r.width; ++x) {
            const int ox = r.x + x;
            if (ox < 0 || ox >= out.pixelWidth())
                continue;
            std::memcpy(dst + ox * 4, src + x * 4, 4);
        }
    }
    return VXImage::create(std::move(out));
}
